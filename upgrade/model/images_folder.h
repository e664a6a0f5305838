// Opening the files of the images folder by the names common.txt gives them: common.txt
// itself, the upgrade data file and the pictures. Start-up and the command line both open
// through here, so they find the same file and fail with the same message.
//
// Images folders are made on systems whose file names ignore case, so a name that does not
// exist as written is looked up ignoring ASCII case, folder by folder. Only a regular file is
// ever opened: a named pipe, a device or a folder "cannot be opened", and nothing here waits
// for a writer or a device.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// The configuration file of the images folder, and the name its messages give it.
constexpr const char* CONFIG_FILE_NAME = "common.txt";
constexpr const char* CONFIG_FILE_SHOWN_NAME = "Common.txt";

struct FileCloser {
    void operator()(std::FILE* pFile) const { std::fclose(pFile); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

enum class OpenStatus { OPENED, NOT_FOUND, OPEN_FAILED };

struct OpenedFile {
    OpenStatus status = OpenStatus::NOT_FOUND;
    std::string path;    // the file opened, or the path that was tried
    std::string reason;  // why it was not opened, for the user; empty when it was
    FilePtr file;        // open for reading (binary) when status is OPENED
};

// The path of a name written in common.txt (CP932 bytes, a backslash between folders) inside
// folder. At every level the entry of exactly that name is taken; when there is none, the
// one entry whose name equals it ignoring ASCII case. With no such entry, or two or more, the
// name stays as written (and so is not found).
std::string ResolveImagesFileName(const std::string& folder, std::string_view cp932Name);

// Opens path for reading if it is a regular file, without ever blocking.
OpenedFile OpenRegularFile(const std::string& path);

// ResolveImagesFileName, then OpenRegularFile.
OpenedFile OpenImagesFile(const std::string& folder, std::string_view cp932Name);

// The message of the error catalogue for a file that was not opened: ERR_FILE_NOT_FOUND or
// ERR_OPEN_FAILED.
std::int32_t GetOpenErrorID(OpenStatus status);
