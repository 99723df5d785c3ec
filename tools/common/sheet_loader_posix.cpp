#include "sheet_job.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace sekvor::tool {

namespace {

// Where the module is, from the program's own folder: installed, in
// <prefix>/lib/.../sekvor; in a build tree, beside the shared tool code.
// A path, not a bare name: the sanitizers' dlopen looks at no run path, and
// nothing outside the program's own tree is ever loaded.
std::string ModulePath()
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    for (const char* relative : {SEKVOR_SHEET_INSTALLED, "../common"}) {
        const std::filesystem::path candidate = folder / relative / "libsekvor-sheet.so";
        struct stat st {};
        if (!ec && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate.string();
    }
    return "libsekvor-sheet.so"; // dlerror() then names it
}

} // namespace

int RunSheetJob(const SheetJob& job)
{
    // Never unloaded: Qt keeps things of its own alive until the program
    // ends.
    void* module = ::dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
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
