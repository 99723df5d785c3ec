/*
 * Keeps each assignment as a one-line text file and holds no state between calls, so the folder
 * itself is the record. AssignPort checks number, device and file name before it touches the disk,
 * then writes a temporary file and moves it into place. UnassignPort makes the same number and
 * name checks and deletes the file. Both report trouble by throwing AssignError, while Assigned
 * only answers yes or no.
 */
#include "port_assign.h"

// Assignments on Windows: the file <config>/ports/port-COMn.txt naming the
// port ("COM7"), so that an adapter Windows numbered 5 or higher is COM1 ... COM4
// for Sekvor without the Device Manager and without an administrator.

#include "base/system_message.h"
#include "base/wide_text.h"
#include "port_discovery.h"
#include "port_names_windows.h"

#include <filesystem>
#include <system_error>
#include <windows.h>

namespace sekvor {

namespace {

std::string File(const PortResolver& resolver, int portNum)
{
    return AssignmentFile(resolver.PortFolder(), portNum);
}

std::wstring Wide(const std::string& utf8)
{
    return WideFromUtf8(utf8).value_or(std::wstring());
}

void CheckNumber(const PortResolver& resolver, int portNum)
{
    if (!Listed(portNum))
        throw AssignError::NotListed(portNum);
    if (resolver.PortFolder().empty())
        throw AssignError("there is no folder for port assignments: %APPDATA% names none",
                          "Není složka pro přiřazení portů: %APPDATA% žádnou neuvádí.");
}

// Something of that name that is not an assignment file is not ours.
DWORD CheckOurs(const PortResolver& resolver, int portNum)
{
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be ruled out
    // first or a missing file would pass for a folder.
    const DWORD attributes = ::GetFileAttributesW(Wide(File(resolver, portNum)).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw AssignError(File(resolver, portNum) + " is a folder, not an assignment of Sekvor's; move it away first",
                          File(resolver, portNum) + " je složka, ne přiřazení Sekvoru. Nejprve ji odstraňte.");
    }
    // Handed back even when invalid: AssignPort needs no earlier file, UnassignPort takes it as
    // nothing to remove.
    return attributes;
}

[[noreturn]] void Failed(const std::string& what, const std::string& czech, DWORD error)
{
    const std::string reason = SystemMessage(static_cast<int>(error));
    throw AssignError(what + ": " + reason, czech + ": " + reason);
}

} // namespace

bool Assigned(const PortResolver& resolver, int portNum)
{
    // Does not go through CheckOurs, which throws on a folder; here that is a plain false. The
    // file's text is not read.
    if (!Listed(portNum) || resolver.PortFolder().empty())
        return false;
    const DWORD attributes = ::GetFileAttributesW(Wide(File(resolver, portNum)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string AssignPort(const PortResolver& resolver, int portNum, const std::string& device)
{
    CheckNumber(resolver, portNum);
    const std::optional<std::string> com = ComName(device);
    if (!com || !ComPortPresent(*com))
        throw AssignError("no such device: " + device, "Zařízení " + device + " neexistuje.");
    CheckOurs(resolver, portNum);
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(Wide(resolver.PortFolder())), made);
    if (made)
        throw AssignError::CannotMakeFolder(resolver.PortFolder(), made.message());
    // Written under a name of its own, then moved over the old one: COMn
    // is never missing or half written, whoever looks meanwhile.
    const std::wstring temporary = Wide(File(resolver, portNum) + ".new"); // port-COMn.txt.new: no device name
    // Share mode 0 keeps others out during the write, and CREATE_ALWAYS empties a leftover of the
    // same name.
    const HANDLE file =
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw AssignError::CannotWriteFolder(resolver.PortFolder(), SystemMessage(static_cast<int>(::GetLastError())));
    const std::string line = *com + "\r\n";
    DWORD written = 0;
    // For COM7 the line is 6 bytes, and a shorter write counts as failure. The flush comes before
    // the move, so the final name never gets unflushed text.
    const bool ok = ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                    written == line.size() && ::FlushFileBuffers(file);
    // Read before CloseHandle, which may change it.
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    // The handle must be closed by now: opened without sharing, it would block the move.
    if (!ok || !::MoveFileExW(temporary.c_str(), Wide(File(resolver, portNum)).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // With ok true it was the move that failed; otherwise the earlier write error counts.
        // Saved before DeleteFileW can overwrite it.
        const DWORD moveError = ok ? ::GetLastError() : error;
        ::DeleteFileW(temporary.c_str());
        throw AssignError::CannotWriteFolder(resolver.PortFolder(), SystemMessage(static_cast<int>(moveError)));
    }
    return *com;
}

void UnassignPort(const PortResolver& resolver, int portNum)
{
    CheckNumber(resolver, portNum);
    const std::string com = PortResolver::LinkName(portNum);
    if (CheckOurs(resolver, portNum) == INVALID_FILE_ATTRIBUTES)
        throw AssignError(com + " has no assignment", com + " nemá žádné přiřazení.");
    if (!::DeleteFileW(Wide(File(resolver, portNum)).c_str()))
        Failed("cannot remove " + File(resolver, portNum), "Nelze odstranit " + File(resolver, portNum),
               ::GetLastError());
}

} // namespace sekvor
