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
    // FILE_APPEND_DATA alone: every write goes to the end, as O_APPEND does.
    const HANDLE file =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), FILE_APPEND_DATA,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Reason(::GetLastError());
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return NotRegularFileReason();
    }
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, data.constData(), static_cast<DWORD>(data.size()), &written, nullptr);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!ok)
        return Reason(error);
    if (written != static_cast<DWORD>(data.size()))
        return QStringLiteral("short write");
    return std::nullopt;
}

std::optional<QByteArray> ReadTail(const QString& path, qint64 maxBytes)
{
    // No FIFOs or terminals to fear here: a file name is a file.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (f.size() > maxBytes && !f.seek(f.size() - maxBytes))
        return std::nullopt;
    return f.readAll();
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
