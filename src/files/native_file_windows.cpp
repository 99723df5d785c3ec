#include "native_file.h"

#include "base/system_message.h"

#include <QFile>

#include <io.h>
#include <windows.h>

namespace sekvor {

namespace {

QString Reason(DWORD error)
{
    return QString::fromStdString(SystemMessage(static_cast<int>(error)));
}

} // namespace

std::optional<QString> SyncToDisk(int fd, qint64* size)
{
    // The C runtime hands its handle out as an integer; there is no other way.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); // NOLINT(performance-no-int-to-ptr)
    if (handle == INVALID_HANDLE_VALUE)
        return Reason(ERROR_INVALID_HANDLE);
    if (!::FlushFileBuffers(handle))
        return Reason(::GetLastError());
    LARGE_INTEGER bytes{};
    if (!::GetFileSizeEx(handle, &bytes))
        return Reason(::GetLastError());
    *size = bytes.QuadPart;
    return std::nullopt;
}

std::optional<QString> AppendOnce(const QString& path, const QByteArray& data)
{
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end,
    // as O_APPEND does; reading is for the last byte below.
    const HANDLE file =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | FILE_APPEND_DATA,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Reason(::GetLastError());
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return NotRegularFileReason();
    }
    // Held while the end is read and written: another writer's line never
    // comes between the look at the last byte and this one.
    OVERLAPPED whole{};
    const bool locked = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    // A file whose last line a crash or another program left unfinished:
    // this piece starts a line of its own instead of being glued to it.
    LARGE_INTEGER size{};
    char last = '\n';
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        OVERLAPPED at{};
        const quint64 offset = static_cast<quint64>(size.QuadPart - 1);
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!::ReadFile(file, &last, 1, &got, &at) || got != 1)
            last = '\n';
    }
    const QByteArray piece = last == '\n' ? data : '\n' + data;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, piece.constData(), static_cast<DWORD>(piece.size()), &written, nullptr);
    const DWORD error = ::GetLastError();
    if (locked)
        ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(file);
    if (!ok)
        return Reason(error);
    if (written != static_cast<DWORD>(piece.size()))
        return QStringLiteral("short write");
    return std::nullopt;
}

std::optional<QString> MoveToFreeName(const QString& from, const QString& to, bool* taken)
{
    *taken = false;
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a name in use.
    if (::MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()), reinterpret_cast<const wchar_t*>(to.utf16()),
                      MOVEFILE_WRITE_THROUGH))
        return std::nullopt;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        *taken = true;
        return std::nullopt;
    }
    return Reason(error);
}

} // namespace sekvor
