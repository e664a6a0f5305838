#include "bank_file.hpp"

#include "converter.hpp"

#include "regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace heptapak {

namespace {

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

ReadResult ReadBankFile(const QString& path) {
    // Only a regular file is opened: a named pipe would keep the load waiting for a writer,
    // and opening a device may act on it.
    const toolkit::RegularFile regular = toolkit::OpenRegularFile(QFile::encodeName(path).toStdString());
    if (!regular.file) {
        return {{}, QStringLiteral("Cannot open \"%1\": %2.").arg(Shown(path), QString::fromLocal8Bit(regular.reason))};
    }
    QFile file;
    if (!file.open(regular.file.get(), QIODevice::ReadOnly)) {
        return {{}, QStringLiteral("Cannot open \"%1\": %2.").arg(Shown(path), file.errorString())};
    }
    // One byte more than allowed tells a file that is too long without reading all of it.
    const QByteArray data = file.read(kMaxFileLength + 1);
    if (file.error() != QFileDevice::NoError) {
        return {{}, QStringLiteral("Cannot read \"%1\": %2.").arg(Shown(path), file.errorString())};
    }
    if (data.size() > kMaxFileLength) {
        return {{}, QString::fromStdString(DescribeFileTooLong(Shown(path).toStdString()))};
    }
    return {{data.begin(), data.end()}, {}};
}

bool IsSameFile(const QString& first, const QString& second) {
    std::error_code error;
    return std::filesystem::equivalent(QFileInfo(first).filesystemFilePath(), QFileInfo(second).filesystemFilePath(),
                                       error);
}

QString WriteBankFile(const QString& path, std::span<const std::uint8_t> bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("Cannot create \"%1\": %2.").arg(Shown(path), file.errorString());
    }
    const auto size = static_cast<qint64>(bytes.size());
    // The flush is checked before the commit: Qt's commit() renames the temporary file over
    // the target even when its own last flush failed (a full disk), which would replace the
    // old bank with a cut-off one. Without a commit the temporary file is dropped.
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file.flush() ||
        !file.commit()) {
        return QStringLiteral("Cannot write \"%1\": %2.").arg(Shown(path), file.errorString());
    }
    return {};
}

}  // namespace heptapak
