// End to end through a running JACK server (./test starts one with the dummy backend): the
// built program `upgrade --send` transmits a demo upgrade of a few hundred System Exclusive
// messages to midi_capture, and the check message goes out through the system MidiOut.
// What arrives is compared byte for byte with the data file, and its arrival times with the
// file's schedule.
#include "transmit/check_message.h"
#include "midi/midi_device_list.h"
#include "model/upgrade_config.h"
#include "midi_capture_process.h"
#include "program_process.h"
#include "transmit_data_maker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>


namespace {

using namespace transmit_data;
namespace fs = std::filesystem;

class TransmitEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_pCapture = std::make_unique<CaptureProcess>((m_dir / "capture.txt").string(), true);
    ASSERT_TRUE(m_pCapture->IsReady()) << "midi_capture did not start; is a JACK server running?";
    m_pProbe = jack_client_open("transmit_probe", JackNoStartServer, nullptr);
    ASSERT_NE(m_pProbe, nullptr);
    m_dSampleRate = jack_get_sample_rate(m_pProbe);
    m_dPeriodMs = jack_get_buffer_size(m_pProbe) * 1000.0 / m_dSampleRate;
  }

  void TearDown() override {
    m_pCapture.reset();
    if (m_pProbe)
      jack_client_close(m_pProbe);
    fs::remove_all(m_dir);
    g_config = UpgradeConfig{};
    g_nMidiOutDevice = MIDI_MAPPER;
  }

  const fs::path m_dir = fs::path(testing::TempDir()) / ("transmit_e2e_" + std::to_string(getpid()));
  std::unique_ptr<CaptureProcess> m_pCapture;
  jack_client_t* m_pProbe = nullptr;
  double m_dSampleRate = 0;
  double m_dPeriodMs = 0;
};

TEST_F(TransmitEndToEnd, SendDeliversEveryMessageInOrderOnSchedule) {
  constexpr int END_SECONDS = 1;
  const DemoUpgrade demo = MakeDemoUpgrade(250, 2000, 8);
  ASSERT_TRUE(WriteFile((m_dir / "upgrade.mid").string(), demo.file));
  const std::string config = MakeDemoConfig("upgrade.mid", END_SECONDS);
  ASSERT_TRUE(WriteFile((m_dir / "common.txt").string(), Bytes(config.begin(), config.end())));

  ASSERT_EQ(RunProgram({UPGRADE_PATH, "--list-ports"}, m_dir / "list.txt", m_dir / "list_err.txt"), 0)
      << ReadText(m_dir / "list_err.txt");
  const int64_t nDevice = FindOutputInList(ReadText(m_dir / "list.txt"), CAPTURE_OUTPUT_NAME);
  ASSERT_GE(nDevice, 0) << "upgrade --list-ports does not offer " << CAPTURE_OUTPUT_NAME << ":\n"
                        << ReadText(m_dir / "list.txt");

  const auto tStart = std::chrono::steady_clock::now();
  const int nStatus = RunProgram({UPGRADE_PATH, "--send", "--port", std::to_string(nDevice), m_dir.string()},
                                 m_dir / "send.txt", m_dir / "send_err.txt");
  const auto nRunMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
  const std::vector<CapturedEvent> events = m_pCapture->Stop();
  ASSERT_EQ(nStatus, 0) << ReadText(m_dir / "send_err.txt");
  EXPECT_NE(ReadText(m_dir / "send.txt").find("Sending: 100 %"), std::string::npos);
  EXPECT_NE(ReadText(m_dir / "send.txt").find("Sent 250 System Exclusive messages"), std::string::npos);
  EXPECT_GE(nRunMs, demo.messages.back().nDueMs + END_SECONDS * 1000) << "the end time was not waited";

  // Every byte arrives in order, in events of at most one 512-byte piece.
  Bytes sent, received;
  for (const DemoMessage& message : demo.messages)
    sent.insert(sent.end(), message.bytes.begin(), message.bytes.end());
  for (const CapturedEvent& event : events) {
    EXPECT_LE(event.bytes.size(), 512u);
    received.insert(received.end(), event.bytes.begin(), event.bytes.end());
  }
  const auto [itSent, itReceived] = std::mismatch(sent.begin(), sent.end(), received.begin(), received.end());
  if (itSent != sent.end() || itReceived != received.end()) {
    const size_t nOffset = static_cast<size_t>(itSent - sent.begin());
    size_t nMessage = 0;
    for (size_t nAt = 0; nMessage + 1 < demo.messages.size() && nAt + demo.messages[nMessage].bytes.size() <= nOffset;
         ++nMessage)
      nAt += demo.messages[nMessage].bytes.size();
    FAIL() << "received " << received.size() << " of " << sent.size() << " bytes; they differ first at byte "
           << nOffset << ", in message " << nMessage << " (due at " << demo.messages[nMessage].nDueMs << " ms)";
  }

  // Each message starts an event of its own; its arrival is that event's frame.
  std::vector<double> arrivalMs;
  size_t nEvent = 0;
  for (const DemoMessage& message : demo.messages) {
    ASSERT_LT(nEvent, events.size());
    ASSERT_EQ(events[nEvent].bytes.front(), 0xF0) << "message " << arrivalMs.size() << " does not start an event";
    arrivalMs.push_back(events[nEvent].nTime / 1000.0);
    for (size_t nLeft = message.bytes.size(); nLeft > 0; ++nEvent) {
      ASSERT_LT(nEvent, events.size());
      ASSERT_LE(events[nEvent].bytes.size(), nLeft) << "an event runs across the end of message " << arrivalMs.size() - 1;
      nLeft -= events[nEvent].bytes.size();
    }
  }

  // Arrival times follow the schedule. The transmission's start is not seen from here, so
  // the smallest delay is taken as the common latency; a message must then arrive within one
  // period plus 2 ms of its due time. The JACK server and the capture run without real-time
  // priority here (upgrade asks for it and gets it only where allowed), on a machine that may
  // be busy with other work, so a few
  // messages (at most 2 %) may miss that by a scheduling hiccup, though never by 20 ms; a
  // fault of the schedule itself (a wrong time base, delays that add up) misses it by far
  // more, and for most messages.
  std::vector<double> delays;
  for (size_t i = 0; i < demo.messages.size(); ++i)
    delays.push_back(arrivalMs[i] - demo.messages[i].nDueMs);
  const double dLatency = *std::min_element(delays.begin(), delays.end());
  const double dAllowed = m_dPeriodMs + 2.0;
  constexpr double HICCUP_LIMIT_MS = 20.0;
  size_t nHiccups = 0;
  double dWorst = 0;
  for (size_t i = 0; i < delays.size(); ++i) {
    const double dLate = delays[i] - dLatency;
    dWorst = std::max(dWorst, dLate);
    nHiccups += dLate > dAllowed;
    EXPECT_LE(dLate, HICCUP_LIMIT_MS) << "message " << i << " due at " << demo.messages[i].nDueMs << " ms";
  }
  EXPECT_LE(nHiccups, delays.size() / 50) << "too many messages later than " << dAllowed << " ms after their due time";
  std::printf("arrival: %zu of %zu messages later than %.2f ms after the common latency, the worst by %.2f ms\n",
              nHiccups, delays.size(), dAllowed, dWorst);
}

TEST_F(TransmitEndToEnd, CheckMessageArrivesOncePerCheckAndTheOutputIsClosedBetween) {
  std::unique_ptr<MidiOut> pMidiOut = CreateSystemMidiOut();
  for (const MidiDeviceEntry& entry : BuildDeviceList(*pMidiOut))
    if (entry.name == CAPTURE_OUTPUT_NAME)
      g_nMidiOutDevice = entry.nDevice;
  ASSERT_NE(g_nMidiOutDevice, MIDI_MAPPER) << "the output list does not offer " << CAPTURE_OUTPUT_NAME;

  const Bytes check = {0xF0, 0x7D, 0x10, 0x01, 0xF7};
  g_config.check_message = check;
  SendCheckMessage(*pMidiOut);
  EXPECT_EQ(jack_port_by_name(m_pProbe, "upgrade:midi_out"), nullptr) << "the output stayed open after the check";
  SendCheckMessage(*pMidiOut);
  g_config.check_message = {0xF0, 0xF7};  // not a message; nothing goes out
  SendCheckMessage(*pMidiOut);

  const std::vector<CapturedEvent> events = m_pCapture->Stop();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bytes, check);
  EXPECT_EQ(events[1].bytes, check);
}

// The bytes of the first nMessages messages of the demo, as they go out.
Bytes FirstMessages(const DemoUpgrade& demo, size_t nMessages) {
  Bytes bytes;
  for (size_t i = 0; i < nMessages && i < demo.messages.size(); ++i)
    bytes.insert(bytes.end(), demo.messages[i].bytes.begin(), demo.messages[i].bytes.end());
  return bytes;
}

// The last position the progress line shows, or -1.
int ShownProgress(const std::string& out) {
  const size_t nAt = out.rfind("Sending: ");
  return nAt == std::string::npos ? -1 : std::atoi(out.c_str() + nAt + 9);
}

struct InterruptCase {
  const char* label;
  int nSignal;
  int nExitStatus;
  const char* pszHow;  // how standard error names the signal
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.label; }

class UpgradeSendInterrupted : public TransmitEndToEnd, public testing::WithParamInterface<InterruptCase> {};

// Ctrl-C or SIGTERM in the middle of a transfer: the sender stops between two messages, closes
// the output, ends the progress line and says how far it got, that the instrument holds an
// incomplete upgrade and what to do; what the receiver got is exactly the whole messages it
// names, never a cut one.
TEST_P(UpgradeSendInterrupted, StopsBetweenMessagesAndSaysHowFarItGot) {
  const DemoUpgrade demo = MakeDemoUpgrade(250, 2000, 8);
  ASSERT_TRUE(WriteFile((m_dir / "upgrade.mid").string(), demo.file));
  const std::string config = MakeDemoConfig("upgrade.mid", 5);
  ASSERT_TRUE(WriteFile((m_dir / "common.txt").string(), Bytes(config.begin(), config.end())));
  ASSERT_EQ(RunProgram({UPGRADE_PATH, "--list-ports"}, m_dir / "list.txt", m_dir / "list_err.txt"), 0);
  const int64_t nDevice = FindOutputInList(ReadText(m_dir / "list.txt"), CAPTURE_OUTPUT_NAME);
  ASSERT_GE(nDevice, 0) << ReadText(m_dir / "list.txt");

  const pid_t pid = StartProgram({UPGRADE_PATH, "--send", "--port", std::to_string(nDevice), m_dir.string()},
                                 m_dir / "send.txt", m_dir / "send_err.txt");
  ASSERT_GT(pid, 0);
  // A fifth of the way in or more, well before the last message is due.
  const bool bUnderWay = WaitFor([&] { return ShownProgress(ReadText(m_dir / "send.txt")) >= 20; }, std::chrono::seconds(20));
  kill(pid, GetParam().nSignal);
  const ProgramExit exit = WaitForExit(pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  const std::vector<CapturedEvent> events = m_pCapture->Stop();
  ASSERT_TRUE(bUnderWay) << ReadText(m_dir / "send.txt");

  const std::string out = ReadText(m_dir / "send.txt"), err = ReadText(m_dir / "send_err.txt");
  EXPECT_EQ(exit.nStatus, GetParam().nExitStatus) << err;
  // The progress line is ended where it stood; nothing claims the transfer done.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n') << out;
  EXPECT_EQ(out.find("Sending: 100 %"), std::string::npos) << out;
  EXPECT_EQ(out.find("Done."), std::string::npos) << out;
  EXPECT_NE(err.find(GetParam().pszHow), std::string::npos) << err;

  const Bytes all = FirstMessages(demo, demo.messages.size());
  const std::regex report("stopped after ([0-9]+) of ([0-9]+) System Exclusive messages \\(([0-9]+) of ([0-9]+) bytes\\)");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(err, match, report)) << err;
  const size_t nMessages = std::stoul(match[1]);
  EXPECT_EQ(std::stoul(match[2]), demo.messages.size());
  EXPECT_EQ(std::stoul(match[4]), all.size());
  EXPECT_GT(nMessages, 0u);
  EXPECT_LT(nMessages, demo.messages.size());
  const Bytes expected = FirstMessages(demo, nMessages);
  EXPECT_EQ(std::stoul(match[3]), expected.size());
  EXPECT_NE(err.find("The Demo-7D now holds an incomplete upgrade: send the data again, starting from the Download Mode."),
            std::string::npos)
      << err;

  Bytes received;
  for (const CapturedEvent& event : events)
    received.insert(received.end(), event.bytes.begin(), event.bytes.end());
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected) << "what arrived is not the first " << nMessages << " messages";
}

INSTANTIATE_TEST_SUITE_P(Signals, UpgradeSendInterrupted,
                         testing::Values(InterruptCase{"CtrlC", SIGINT, 130, "interrupted (Ctrl-C)"},
                                         InterruptCase{"Sigterm", SIGTERM, 143, "terminated (SIGTERM)"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Standard output into a full device: what each command line shows is lost, so it says so on
// standard error and fails, even where its work (the sending) succeeded.
struct FullOutputCase {
  const char* label;
  std::vector<std::string> args;  // "PORT" stands for the capture's device number, "DIR" for the images folder
};

void PrintTo(const FullOutputCase& c, std::ostream* os) { *os << c.label; }

class UpgradeFullOutput : public TransmitEndToEnd, public testing::WithParamInterface<FullOutputCase> {};

TEST_P(UpgradeFullOutput, SaysWriteErrorOnStandardErrorAndFails) {
  const DemoUpgrade demo = MakeDemoUpgrade(5, 100, 10);
  ASSERT_TRUE(WriteFile((m_dir / "upgrade.mid").string(), demo.file));
  const std::string config = MakeDemoConfig("upgrade.mid", 0);
  ASSERT_TRUE(WriteFile((m_dir / "common.txt").string(), Bytes(config.begin(), config.end())));
  ASSERT_EQ(RunProgram({UPGRADE_PATH, "--list-ports"}, m_dir / "list.txt", m_dir / "list_err.txt"), 0);
  const int64_t nDevice = FindOutputInList(ReadText(m_dir / "list.txt"), CAPTURE_OUTPUT_NAME);
  ASSERT_GE(nDevice, 0) << ReadText(m_dir / "list.txt");

  std::vector<std::string> args{UPGRADE_PATH};
  for (const std::string& arg : GetParam().args)
    args.push_back(arg == "PORT" ? std::to_string(nDevice) : arg == "DIR" ? m_dir.string() : arg);
  EXPECT_EQ(RunProgram(args, "/dev/full", m_dir / "err.txt"), 1);
  EXPECT_NE(ReadText(m_dir / "err.txt").find("upgrade: write error: No space left on device\n"), std::string::npos)
      << ReadText(m_dir / "err.txt");
}

INSTANTIATE_TEST_SUITE_P(Cases, UpgradeFullOutput,
                         testing::Values(FullOutputCase{"Help", {"--help"}},
                                         FullOutputCase{"ListPorts", {"--list-ports"}},
                                         FullOutputCase{"Send", {"--send", "--port", "PORT", "DIR"}}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
