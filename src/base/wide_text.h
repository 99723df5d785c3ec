#pragma once

// Windows only (wide_text_windows.cpp): the program's texts are UTF-8, the
// system's wide API speaks UTF-16. One place converts, for every name and
// message that crosses.

#include <optional>
#include <string>
#include <string_view>

namespace sekvor {

// Nothing when the bytes are not UTF-8 (no name the system can have).
std::optional<std::wstring> WideFromUtf8(std::string_view utf8);

std::string Utf8FromWide(std::wstring_view wide);

} // namespace sekvor
