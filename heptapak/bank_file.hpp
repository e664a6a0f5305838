// Reading and writing bank files: whole-file byte I/O with the system's reason on failure.
// A save goes to a temporary file in the target's folder that is renamed over the target,
// so a failed save leaves the target as it was.
#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace heptapak {

struct [[nodiscard]] ReadResult {
    std::vector<std::uint8_t> bytes;
    QString error;  // empty when the file was read
    bool ok() const { return error.isEmpty(); }
};

// Reads a bank file of at most kMaxFileLength bytes. Anything but a regular file (a named
// pipe, a device, a folder) is refused before a byte is read.
ReadResult ReadBankFile(const QString& path);

// Whether both paths name one existing file: the same name written otherwise (./name, a full
// path), a hard link or a symbolic link to it. False when either does not exist.
bool IsSameFile(const QString& first, const QString& second);

// Returns an empty text on success, else the message for the user.
[[nodiscard]] QString WriteBankFile(const QString& path, std::span<const std::uint8_t> bytes);

}  // namespace heptapak
