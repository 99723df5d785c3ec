#include "sheet_job.h"

#include <dlfcn.h>

#include <iostream>

namespace sekvor::tool {

int RunSheetJob(const SheetJob& job)
{
    // Found through the program's run path: beside the build's tools, or
    // in <prefix>/lib/.../sekvor once installed. Never unloaded: Qt keeps
    // things of its own alive until the program ends.
    void* module = ::dlopen("libsekvor-sheet.so", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::cerr << job.program << ": the sheet cannot be written: " << ::dlerror() << "\n";
        return ExitOutput;
    }
    using Entry = int (*)(const SheetJob*);
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "SekvorWriteSheet"));
    if (entry == nullptr) {
        std::cerr << job.program << ": the sheet cannot be written: " << ::dlerror() << "\n";
        return ExitOutput;
    }
    return entry(&job);
}

} // namespace sekvor::tool
