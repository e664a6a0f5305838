// Random driving of Form1: 2000 sequences of random button clicks, each in a new window, with
// random bank files to load and random places to save to (new and existing files, a folder in
// the way, a missing folder, a full file system). Nothing may crash, the window stays open,
// and a save leaves its target either whole with the result or exactly as it was.
#include "converter.hpp"
#include "form1.hpp"
#include "robustness_support.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

namespace heptapak {
namespace {

using testing::ScratchMount;
using testing::ScriptedDialogs;
using Bytes = std::vector<std::uint8_t>;

constexpr int kSequences = 2000;
constexpr int kLongestSequence = 12;
constexpr unsigned kSeed = 20261217;

std::optional<Bytes> Content(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

void WriteFile(const QString& path, const Bytes& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

class RandomBanks {
public:
    explicit RandomBanks(unsigned seed) : random_(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::uint8_t AnyByte() { return static_cast<std::uint8_t>(Below(256)); }

    // A file of one of several kinds: noise, an 8-bit bank, its 7-bit form, a bank whose
    // 7-bit form is too long, one byte too long to load.
    Bytes Next() {
        switch (Below(6)) {
        case 0: return Noise(Below(40));
        case 1: return Plain(Below(600));
        case 2: return Packed(Below(600));
        case 3: return WithTerminator(Bytes(2500, 0xFF));
        case 4: return Bytes(kMaxFileLength + 1, 0x01);
        default: return Noise(Below(3000));
        }
    }

private:
    Bytes Noise(int length) {
        Bytes bytes(static_cast<std::size_t>(length));
        for (auto& b : bytes) b = AnyByte();
        return bytes;
    }
    Bytes Body(int length) {
        Bytes body = Noise(length);
        for (auto& b : body) {
            if (b == kEndOfExclusive) b = 0x77;
        }
        return body;
    }
    static Bytes WithTerminator(const Bytes& body) {
        static const Bytes kHeader = {0xF0, 0x7D, 0x00, 0x7F, 0x00, 0x10, 0x20};
        static const Bytes kEnd = {0x11, 0x22, kEndOfExclusive};
        Bytes bank = kHeader;
        bank.insert(bank.end(), body.begin(), body.end());
        bank.insert(bank.end(), kEnd.begin(), kEnd.end());
        return bank;
    }
    Bytes Plain(int length) { return WithTerminator(Body(length)); }
    Bytes Packed(int length) {
        Bytes packed;
        for (const std::uint8_t v : Body(length)) {
            const Unit unit = EncodeUnit(v);
            packed.insert(packed.end(), unit.bytes, unit.bytes + unit.size);
        }
        Bytes bank = WithTerminator(packed);
        bank.resize(std::max<std::size_t>(bank.size(), kBankSize), 0);
        return bank;
    }

    std::mt19937 random_;
};

TEST(RandomDriving, ButtonSequencesNeverCrashAndNeverLeaveAPartialFile) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in"), out = dir.filePath("out"), full = dir.filePath("full");
    ASSERT_TRUE(QDir().mkpath(in) && QDir().mkpath(out + "/taken.syx") && QDir().mkpath(full));

    std::optional<ScratchMount> mount;
    mount.emplace(full, 64 * 1024);
    const bool haveFullPlace = mount->error().empty();
    if (haveFullPlace) {
        WriteFile(full + "/kept.syx", Bytes(1000, 0x5A));
        ASSERT_TRUE(testing::FillUp(full));
    } else {
        std::cout << "No full file system in this run (" << mount->error() << ")\n";
    }

    RandomBanks random(kSeed);
    QStringList loadPaths = {in + "/missing.syx", out + "/taken.syx"};
    for (int i = 0; i < 8; ++i) loadPaths << QString("%1/bank%2.syx").arg(in).arg(i);
    QStringList savePaths = {out + "/a.syx", out + "/b.syx", out + "/taken.syx", out + "/nowhere/x.syx",
                             in + "/bank0.syx"};
    if (haveFullPlace) savePaths << full + "/kept.syx";

    int savesDone = 0, savesRefused = 0, loadsDone = 0;
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        SCOPED_TRACE("sequence " + std::to_string(sequence) + " of seed " + std::to_string(kSeed));
        if (sequence % 50 == 0) {
            for (int i = 0; i < 8; ++i) WriteFile(QString("%1/bank%2.syx").arg(in).arg(i), random.Next());
        }
        ScriptedDialogs dialogs;
        Form1 window(dialogs);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const Converter& state = window.converter();

        const int steps = 1 + random.Below(kLongestSequence);
        for (int step = 0; step < steps; ++step) {
            const int errorsBefore = static_cast<int>(dialogs.errors.size());
            const bool loadedBefore = state.IsLoaded(), resultBefore = state.HasResult();
            const auto savedSpan = state.SavedBytes();
            const Bytes savedBefore(savedSpan.begin(), savedSpan.end());
            const auto click = [&](const char* name) {
                QTest::mouseClick(window.findChild<QPushButton*>(name), Qt::LeftButton);
            };
            switch (random.Below(4)) {
            case 0: {  // load, or cancel the Open dialog
                const bool cancel = random.Below(6) == 0;
                const QString path = loadPaths[random.Below(static_cast<int>(loadPaths.size()))];
                dialogs.openAnswers.push_back(cancel ? QString() : path);
                click("load");
                const QFileInfo file(path);
                const bool loads = !cancel && file.isFile() && file.size() <= kMaxFileLength;
                ASSERT_EQ(dialogs.errors.size(), errorsBefore + (cancel || loads ? 0 : 1));
                if (loads) {
                    ++loadsDone;
                    ASSERT_TRUE(state.IsLoaded() && !state.HasResult());
                    ASSERT_EQ(state.bankLength(), file.size());
                } else {
                    ASSERT_EQ(state.IsLoaded(), loadedBefore);
                    ASSERT_EQ(state.HasResult(), resultBefore);
                }
                break;
            }
            case 1:
                click("convert");
                ASSERT_LE(dialogs.errors.size(), errorsBefore + 1);
                break;
            case 2:
                click("Reconvert");
                ASSERT_LE(dialogs.errors.size(), errorsBefore + 1);
                break;
            default: {  // save, or cancel the Save dialog
                const bool cancel = random.Below(6) == 0;
                const QString path = savePaths[random.Below(static_cast<int>(savePaths.size()))];
                const std::optional<Bytes> targetBefore = Content(path);
                const int asked = dialogs.saveAsked;
                dialogs.saveAnswers.push_back(cancel ? QString() : path);
                click("save");
                if (!resultBefore) {
                    // Nothing to save: said so, and no Save dialog.
                    ASSERT_EQ(dialogs.saveAsked, asked);
                    ASSERT_EQ(dialogs.errors.size(), errorsBefore + 1);
                    dialogs.saveAnswers.clear();
                } else if (cancel) {
                    ASSERT_EQ(dialogs.errors.size(), errorsBefore);
                } else if (dialogs.errors.size() == errorsBefore) {
                    ++savesDone;
                    ASSERT_EQ(Content(path), savedBefore) << path.toStdString();
                } else {
                    ++savesRefused;
                    ASSERT_EQ(Content(path), targetBefore) << "a failed save changed " << path.toStdString();
                }
                break;
            }
            }
            ASSERT_TRUE(window.isVisible());
        }
        // No temporary file of a save is ever left behind.
        for (const QString& folder : {in, out, full}) {
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
                ASSERT_TRUE(name.endsWith(".syx") || name == "filler") << (folder + "/" + name).toStdString();
            }
        }
    }
    std::cout << kSequences << " sequences: " << loadsDone << " loads, " << savesDone << " saves written, "
              << savesRefused << " saves refused\n";
    // The run reached both outcomes of a save, and the loads that feed them.
    EXPECT_GT(loadsDone, 0);
    EXPECT_GT(savesDone, 0);
    EXPECT_GT(savesRefused, 0);
}

}  // namespace
}  // namespace heptapak
