#include "app_paths.h"

#include "wide_text.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>

namespace sekvor {

namespace {

// The variable's value, read wide: a profile folder may be named outside
// the code page. Unset or empty (a service, a trimmed environment): the
// shell's own answer for the folder.
std::string KnownFolder(const wchar_t* variable, const KNOWNFOLDERID& id)
{
    std::string folder;
    if (const wchar_t* set = ::_wgetenv(variable); set != nullptr && set[0] != L'\0') {
        folder = Utf8FromWide(set);
    } else {
        wchar_t* path = nullptr;
        if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK)
            folder = Utf8FromWide(path);
        ::CoTaskMemFree(path);
    }
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

// %APPDATA% roams with the user's profile (settings belong there);
// %LOCALAPPDATA% stays on this machine (restore points of what this
// machine's port sent).
std::string Roaming()
{
    return KnownFolder(L"APPDATA", FOLDERID_RoamingAppData);
}

std::string Local()
{
    return KnownFolder(L"LOCALAPPDATA", FOLDERID_LocalAppData);
}

std::string Below(const std::string& folder, const char* name)
{
    return folder.empty() ? std::string() : folder + name;
}

} // namespace

std::string ConfigFolder()
{
    return Below(Roaming(), "/sekvor");
}

std::string DataFolder()
{
    return Below(Local(), "/sekvor");
}

std::vector<std::string> FormerSettingsFiles()
{
    // The old 32-bit program without a manifest wrote c:\Program
    // files\Param.txt. Since Windows Vista a user without administrator
    // rights cannot write there, and Windows sent the write to the user's
    // VirtualStore instead, under Program Files or, on some systems,
    // Program Files (x86): the real file seldom exists.
    const std::string store = Below(Local(), "/VirtualStore");
    if (store.empty())
        return {"c:/Program files/Param.txt"};
    return {"c:/Program files/Param.txt", store + "/Program Files/Param.txt", store + "/Program Files (x86)/Param.txt"};
}

} // namespace sekvor
