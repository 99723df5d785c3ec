// The characteristic-file and settings-file readers: never crash, and what
// is written from what was read reads back the same.

#include "files/characteristic_file.h"
#include "files/settings_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);

    const sekvor::AdvanceBreakpoints texts = sekvor::ParseCharacteristicFile(content);
    for (const auto& t : texts) {
        // Line ends belong to the file format, so a reader that left one in a text would be caught
        // here before the round trips.
        if (t.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }
    // Keep must lose nothing: an empty text comes back empty, so the two sets compare without
    // exceptions.
    if (sekvor::ParseCharacteristicFile(sekvor::FormatCharacteristicFile(texts, sekvor::EmptyField::Keep)) != texts)
        std::abort();
    // WriteZero may change empty texts only: "12" comes back as "12", an empty text as "0".
    const auto zeroed =
        sekvor::ParseCharacteristicFile(sekvor::FormatCharacteristicFile(texts, sekvor::EmptyField::WriteZero));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (zeroed[i] != (texts[i].empty() ? "0" : texts[i]))
            std::abort();
    }

    const sekvor::SettingsFile settings = sekvor::ParseSettingsFile(content);
    // The index is optional and FormatSettingsFile needs a value, so without one there is no round
    // trip to try.
    if (settings.portIndex) {
        const sekvor::SettingsFile back =
            sekvor::ParseSettingsFile(sekvor::FormatSettingsFile(settings.lastFileName, *settings.portIndex));
        if (back.lastFileName != settings.lastFileName || back.portIndex != settings.portIndex)
            std::abort();
    }
    return 0;
}
