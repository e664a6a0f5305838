// The wizard with its real MIDI side (the check message and the transmitter) over a recording
// output: what pages 5 and 9 send is what common.txt and the loaded upgrade data say.
#include <cstdio>
#include <filesystem>
#include <mutex>

#include <QProgressBar>
#include <QTemporaryDir>

#include "midi/midi_device_list.h"
#include "midi/sysex_sender.h"
#include "app/midi_services.h"
#include "setup/upgrade_config.h"
#include "transmit_data_maker.h"
#include "wizard_test_support.h"

namespace {

using transmit_data::Bytes;

// One output that records the bytes of each open-to-close session; sends come from page 9's
// worker while the test reads on the GUI thread, hence the lock.
class SessionRecorder final : public MidiOut {
public:
    uint32_t CountOutputs() const override { return 1; }
    std::optional<std::string> GetOutputName(uint32_t) const override { return "Recorder"; }
    MidiResult Open(uint32_t) override {
        std::lock_guard lock(m_mutex);
        m_sessions.emplace_back();
        return MidiResult::OK;
    }
    MidiResult Send(std::span<const uint8_t> block) override {
        std::lock_guard lock(m_mutex);
        m_nLargestBlock = std::max(m_nLargestBlock, block.size());
        m_sessions.back().insert(m_sessions.back().end(), block.begin(), block.end());
        return MidiResult::OK;
    }
    MidiResult Close() override { return MidiResult::OK; }

    std::vector<Bytes> Sessions() {
        std::lock_guard lock(m_mutex);
        return m_sessions;
    }
    std::size_t LargestBlock() {
        std::lock_guard lock(m_mutex);
        return m_nLargestBlock;
    }

private:
    std::mutex m_mutex;
    std::vector<Bytes> m_sessions;
    std::size_t m_nLargestBlock = 0;
};

TEST(WizardWithMidi, CheckMessageAndUpgradeDataReachTheChosenOutput) {
    QTemporaryDir folder;
    const std::string dataPath = (std::filesystem::path(folder.path().toStdString()) / "up.mid").string();
    const transmit_data::DemoUpgrade upgrade = transmit_data::MakeDemoUpgrade(40, 1500, 2);
    ASSERT_TRUE(transmit_data::WriteFile(dataPath, upgrade.file));

    const std::string config = transmit_data::MakeDemoConfig("up.mid", 0);
    std::FILE* pConfig = fmemopen(const_cast<char*>(config.data()), config.size(), "rb");
    ASSERT_NE(pConfig, nullptr);
    g_config = UpgradeConfig{};
    LoadConfig(pConfig, LANGUAGE_ENGLISH);
    std::fclose(pConfig);
    SetLanguage(LANGUAGE_ENGLISH);
    ASSERT_TRUE(g_upgradeData.Load(dataPath));
    g_nMidiOutDevice = MIDI_MAPPER;

    SessionRecorder recorder;
    CZTPropSheet sheet(CreateMidiServices(recorder), recorder);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    for (int nStep = 0; nStep < 12 && sheet.GetCurPage() != 9; ++nStep) ClickYes(sheet);
    ASSERT_EQ(sheet.GetCurPage(), 9);
    auto* pBar = sheet.GetActivePage().findChild<QProgressBar*>("ctl1010");
    ASSERT_NE(pBar, nullptr);
    ASSERT_TRUE(WaitForPage(sheet, 10, 20000));
    EXPECT_EQ(pBar->value(), 100);

    // Page 5's Yes sent the check message in a session of its own (page 6's timer may have
    // sent it again before page 9); the last session is the whole upgrade, message by message.
    const std::vector<Bytes> sessions = recorder.Sessions();
    ASSERT_GE(sessions.size(), 2u);
    for (std::size_t n = 0; n + 1 < sessions.size(); ++n) {
        EXPECT_EQ(sessions[n], (Bytes{0xF0, 0x7D, 0x10, 0x01, 0xF7})) << "session " << n;
    }
    Bytes expected;
    for (const auto& message : upgrade.messages) {
        expected.insert(expected.end(), message.bytes.begin(), message.bytes.end());
    }
    EXPECT_EQ(sessions.back(), expected);
    EXPECT_LE(recorder.LargestBlock(), 512u);
}

}  // namespace
