// Opening a file of the images folder on Windows: the UTF-8 path (names from common.txt
// decoded from CP932 first) goes to the system's wide-character calls, so every name opens
// whatever the system's code page.
#include "model/images_folder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "model/windows_text.h"

namespace {

OpenedFile Failed(OpenedFile result, OpenStatus status, std::string reason) {
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

// A path that leads through a missing folder names nothing either.
OpenStatus StatusOfError(DWORD nError) {
    return nError == ERROR_FILE_NOT_FOUND || nError == ERROR_PATH_NOT_FOUND ? OpenStatus::NOT_FOUND
                                                                             : OpenStatus::OPEN_FAILED;
}

// The reasons of the common failures in the same words as on other systems (the C library's);
// the system's own words for the rest.
std::string DescribeOpenError(DWORD nError) {
    switch (nError) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
        default: return DescribeWindowsError(nError);
    }
}

}  // namespace

OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile result;
    result.path = path;
    const std::wstring widePath = Utf8ToWide(path);
    const DWORD nAttributes = GetFileAttributesW(widePath.c_str());
    if (nAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD nError = GetLastError();
        return Failed(std::move(result), StatusOfError(nError), DescribeOpenError(nError));
    }
    if (nAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Failed(std::move(result), OpenStatus::OPEN_FAILED, std::strerror(EISDIR));

    const HANDLE hFile = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        const DWORD nError = GetLastError();
        return Failed(std::move(result), StatusOfError(nError), DescribeOpenError(nError));
    }
    // Only a file on a disk: a device name (CON, NUL, COM1...) opens a device.
    if (GetFileType(hFile) != FILE_TYPE_DISK) {
        CloseHandle(hFile);
        return Failed(std::move(result), OpenStatus::OPEN_FAILED, "not a regular file");
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(hFile), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(hFile);
        return Failed(std::move(result), OpenStatus::OPEN_FAILED, std::strerror(EMFILE));
    }
    result.file.reset(_fdopen(fd, "rb"));
    if (!result.file) {
        const int nError = errno;
        _close(fd);
        return Failed(std::move(result), OpenStatus::OPEN_FAILED, std::strerror(nError));
    }
    result.status = OpenStatus::OPENED;
    return result;
}
