#include "bank_file.hpp"
#include "converter.hpp"
#include "test_bytes.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace heptapak {
namespace {

using testing::Bytes;
using testing::Hex;

class BankFile : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    QString Write(const QString& name, const QByteArray& content) const {
        QFile file(PathOf(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    QByteArray Read(const QString& path) const {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    QStringList Entries() const { return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    QTemporaryDir dir_;
};

TEST_F(BankFile, WritesAndReadsEveryByteValue) {
    Bytes bytes;
    for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    ASSERT_EQ(WriteBankFile(PathOf("bank.syx"), bytes), QString());
    const ReadResult read = ReadBankFile(PathOf("bank.syx"));
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.bytes, bytes);
}

TEST_F(BankFile, ReadsAnEmptyFile) {
    const ReadResult read = ReadBankFile(Write("empty.syx", {}));
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.bytes.empty());
}

TEST_F(BankFile, ReadsTheLongestBankAndRefusesOneByteMore) {
    const ReadResult longest = ReadBankFile(Write("longest.syx", QByteArray(kMaxFileLength, '\x41')));
    ASSERT_TRUE(longest.ok());
    EXPECT_EQ(longest.bytes.size(), static_cast<std::size_t>(kMaxFileLength));

    const QString tooLong = Write("toolong.syx", QByteArray(kMaxFileLength + 1, '\x41'));
    const ReadResult refused = ReadBankFile(tooLong);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_TRUE(refused.error.contains(tooLong)) << refused.error.toStdString();
    EXPECT_TRUE(refused.error.contains("32766")) << refused.error.toStdString();
}

TEST_F(BankFile, NamesTheFileAndTheSystemsReasonWhenItCannotBeOpened) {
    const ReadResult missing = ReadBankFile(PathOf("missing.syx"));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.error, QString("Cannot open \"%1\": No such file or directory.").arg(PathOf("missing.syx")));

    const ReadResult folder = ReadBankFile(dir_.path());
    EXPECT_FALSE(folder.ok());
    EXPECT_TRUE(folder.error.startsWith(QString("Cannot open \"%1\": ").arg(dir_.path())))
        << folder.error.toStdString();
}

#ifndef _WIN32
// A named pipe would make the load wait for a writer for ever, and opening a device may act on
// it: both are refused, with a reason of their own, before anything is read.
TEST_F(BankFile, RefusesInputThatIsNotARegularFile) {
    const QString pipe = PathOf("pipe.syx");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        QString path;
        QString reason;
    } cases[] = {{pipe, "a named pipe, not a file"}, {"/dev/null", "not a regular file"}, {dir_.path(), "Is a directory"}};
    for (const auto& c : cases) {
        const ReadResult read = ReadBankFile(c.path);
        EXPECT_EQ(read.error, QString("Cannot open \"%1\": %2.").arg(c.path, c.reason));
        EXPECT_TRUE(read.bytes.empty()) << c.path.toStdString();
    }
}
#endif

TEST_F(BankFile, SaveReplacesTheWholeOldFile) {
    const QString path = Write("bank.syx", QByteArray(100, '\x55'));
    ASSERT_EQ(WriteBankFile(path, Hex("F0 01 F7")), QString());
    EXPECT_EQ(Read(path), QByteArray::fromHex("F001F7"));
    EXPECT_EQ(Entries(), QStringList{"bank.syx"});
}

TEST_F(BankFile, FailedSaveLeavesTheTargetAsItWasAndNoTemporaryFile) {
    // A folder in the way of the target.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("bank.syx"));
    const QString error = WriteBankFile(PathOf("bank.syx"), Hex("F0 01 F7"));
    EXPECT_TRUE(error.startsWith(QString("Cannot create \"%1\": ").arg(PathOf("bank.syx")))) << error.toStdString();
    EXPECT_TRUE(QFileInfo(PathOf("bank.syx")).isDir());
    EXPECT_EQ(Entries(), QStringList{"bank.syx"});

    const QString missingFolder = PathOf("nowhere/bank.syx");
    const QString noFolder = WriteBankFile(missingFolder, Hex("F0 01 F7"));
    EXPECT_TRUE(noFolder.startsWith(QString("Cannot create \"%1\": ").arg(missingFolder))) << noFolder.toStdString();
    EXPECT_EQ(Entries(), QStringList{"bank.syx"});
}

}  // namespace
}  // namespace heptapak
