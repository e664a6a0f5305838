// The system MidiOut: one numbered list over several backends, each call handed to the
// backend that owns the output; and the JACK backend's silence where no server runs.
#include "midi_backend.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A backend that records each call it gets into a log shared by all fakes.
class FakeBackend final : public MidiBackend {
public:
  FakeBackend(const char* pszService, std::vector<std::string> outputs, std::vector<std::string>& log)
      : m_outputs(std::move(outputs)), m_pszService(pszService), m_log(log) {}
  ~FakeBackend() override { m_log.push_back(std::string(m_pszService) + " destroyed"); }

  const char* GetServiceName() const override { return m_pszService; }
  std::vector<std::string> ListOutputs() override { return m_outputs; }
  MidiResult Open(size_t nIndex) override {
    m_log.push_back(std::string(m_pszService) + " open " + std::to_string(nIndex));
    return m_openResult;
  }
  MidiResult Send(std::span<const uint8_t> block, MidiBlockKind kind) override {
    m_log.push_back(std::string(m_pszService) + " send " + std::to_string(block.size()) +
                    (kind == MidiBlockKind::SYSEX_PIECE ? " sysex" : " messages"));
    return MidiResult::OK;
  }
  MidiResult Close() override {
    m_log.push_back(std::string(m_pszService) + " close");
    return MidiResult::OK;
  }
  MidiResult CheckOutput() override {
    m_log.push_back(std::string(m_pszService) + " check");
    return m_checkResult;
  }
  MidiReason GetFailureReason() const override { return m_failureReason; }

  std::vector<std::string> m_outputs;
  MidiResult m_openResult = MidiResult::OK;
  MidiResult m_checkResult = MidiResult::OK;
  MidiReason m_failureReason;

private:
  const char* m_pszService;
  std::vector<std::string>& m_log;
};

class SystemMidiOut : public testing::Test {
protected:
  std::unique_ptr<MidiOut> Make(std::vector<std::string> alsa, std::vector<std::string> jack) {
    std::vector<std::unique_ptr<MidiBackend>> backends;
    auto pAlsa = std::make_unique<FakeBackend>("ALSA", std::move(alsa), m_log);
    auto pJack = std::make_unique<FakeBackend>("JACK", std::move(jack), m_log);
    m_pAlsa = pAlsa.get();
    m_pJack = pJack.get();
    backends.push_back(std::move(pAlsa));
    backends.push_back(std::move(pJack));
    std::unique_ptr<MidiOut> pOut = CreateMidiOut(std::move(backends));
    pOut->RefreshOutputs();
    return pOut;
  }

  std::vector<std::string> m_log;
  FakeBackend* m_pAlsa = nullptr;
  FakeBackend* m_pJack = nullptr;
};

TEST_F(SystemMidiOut, NumbersTheOutputsOfAllBackendsInOneList) {
  auto pOut = Make({"UM-2 MIDI 1 (24:0)"}, {"a:in", "b:in"});
  ASSERT_EQ(pOut->CountOutputs(), 3u);
  EXPECT_EQ(pOut->GetOutputName(0), "ALSA: UM-2 MIDI 1 (24:0)");
  EXPECT_EQ(pOut->GetOutputName(2), "JACK: b:in");
  EXPECT_EQ(pOut->GetOutputName(3), std::nullopt);
}

TEST_F(SystemMidiOut, CallsGoToTheBackendThatOwnsTheOutput) {
  auto pOut = Make({"x"}, {"a:in", "b:in"});
  const uint8_t block[] = {0xF0, 0x7D, 0xF7};
  const uint8_t noteOn[] = {0x90, 0x3C, 0x64};
  ASSERT_EQ(pOut->Open(2), MidiResult::OK);
  EXPECT_EQ(pOut->Send(block, MidiBlockKind::SYSEX_PIECE), MidiResult::OK);
  EXPECT_EQ(pOut->Send(noteOn, MidiBlockKind::MESSAGES), MidiResult::OK);
  EXPECT_EQ(pOut->CheckOutput(), MidiResult::OK);
  EXPECT_EQ(pOut->Close(), MidiResult::OK);
  EXPECT_EQ(m_log, (std::vector<std::string>{"JACK open 1", "JACK send 3 sysex", "JACK send 3 messages",
                                             "JACK check", "JACK close"}));
}

// The list is the services' list at the last refresh: outputs that came later are offered,
// outputs that went away are not, and nothing is asked before the first refresh.
TEST_F(SystemMidiOut, ListsTheOutputsAsTheyAreAtEachRefresh) {
  std::vector<std::unique_ptr<MidiBackend>> backends;
  backends.push_back(std::make_unique<FakeBackend>("JACK", std::vector<std::string>{"a:in"}, m_log));
  FakeBackend* pJack = static_cast<FakeBackend*>(backends.back().get());
  std::unique_ptr<MidiOut> pOut = CreateMidiOut(std::move(backends));
  EXPECT_EQ(pOut->CountOutputs(), 0u);
  EXPECT_EQ(pOut->Open(MIDI_MAPPER), MidiResult::NO_DEVICE);

  pJack->m_outputs = {"a:in", "late:in"};
  pOut->RefreshOutputs();
  ASSERT_EQ(pOut->CountOutputs(), 2u);
  EXPECT_EQ(pOut->GetOutputName(1), "JACK: late:in");

  pJack->m_outputs = {"late:in"};
  pOut->RefreshOutputs();
  ASSERT_EQ(pOut->CountOutputs(), 1u);
  EXPECT_EQ(pOut->GetOutputName(0), "JACK: late:in");
}

// The backend's numbering must hold while one of its outputs is open.
TEST_F(SystemMidiOut, RefreshWhileOpenKeepsTheList) {
  auto pOut = Make({}, {"a:in", "b:in"});
  ASSERT_EQ(pOut->Open(1), MidiResult::OK);
  m_pJack->m_outputs = {"c:in"};
  pOut->RefreshOutputs();
  EXPECT_EQ(pOut->GetOutputName(1), "JACK: b:in");
  pOut->Close();
  pOut->RefreshOutputs();
  EXPECT_EQ(pOut->GetOutputName(0), "JACK: c:in");
  EXPECT_EQ(pOut->CountOutputs(), 1u);
}

TEST_F(SystemMidiOut, FailureIsCheckedWithTheOpenBackendAndItsReasonOutlivesTheClose) {
  auto pOut = Make({"x"}, {"a:in"});
  EXPECT_EQ(pOut->CheckOutput(), MidiResult::NOT_OPEN);
  EXPECT_EQ(pOut->GetFailureReason(), MidiReason());
  ASSERT_EQ(pOut->Open(1), MidiResult::OK);
  m_pJack->m_checkResult = MidiResult::SEND_FAILED;
  m_pJack->m_failureReason = {MidiReasonKind::JACK_SERVER_STOPPED};
  m_pAlsa->m_failureReason = {MidiReasonKind::ALSA_CLIENT_REFUSED};
  EXPECT_EQ(pOut->CheckOutput(), MidiResult::SEND_FAILED);
  pOut->Close();
  EXPECT_EQ(pOut->GetFailureReason(), MidiReason{MidiReasonKind::JACK_SERVER_STOPPED});
  // A new open that fails before reaching a backend leaves no reason of the last one.
  EXPECT_EQ(pOut->Open(7), MidiResult::NO_DEVICE);
  EXPECT_EQ(pOut->GetFailureReason(), MidiReason());
}

TEST_F(SystemMidiOut, MapperOpensTheFirstOutput) {
  auto pOut = Make({}, {"a:in"});
  EXPECT_EQ(pOut->Open(MIDI_MAPPER), MidiResult::OK);
  EXPECT_EQ(m_log, (std::vector<std::string>{"JACK open 0"}));
}

TEST_F(SystemMidiOut, OpeningWhatIsNotThereFailsWithoutTouchingABackend) {
  auto pOut = Make({}, {});
  EXPECT_EQ(pOut->Open(MIDI_MAPPER), MidiResult::NO_DEVICE);
  EXPECT_EQ(pOut->Open(0), MidiResult::NO_DEVICE);
  EXPECT_TRUE(m_log.empty());
}

TEST_F(SystemMidiOut, SendNeedsASuccessfulOpen) {
  auto pOut = Make({}, {"a:in"});
  const uint8_t block[] = {0x90, 0x3C, 0x64};
  EXPECT_EQ(pOut->Send(block, MidiBlockKind::MESSAGES), MidiResult::NOT_OPEN);
  m_pJack->m_openResult = MidiResult::OPEN_FAILED;
  EXPECT_EQ(pOut->Open(0), MidiResult::OPEN_FAILED);
  EXPECT_EQ(pOut->Send(block, MidiBlockKind::MESSAGES), MidiResult::NOT_OPEN);
  EXPECT_EQ(pOut->Close(), MidiResult::OK);
  EXPECT_EQ(m_log, (std::vector<std::string>{"JACK open 0"}));
}

TEST_F(SystemMidiOut, SecondOpenIsRefusedUntilClosed) {
  auto pOut = Make({}, {"a:in", "b:in"});
  ASSERT_EQ(pOut->Open(0), MidiResult::OK);
  EXPECT_EQ(pOut->Open(1), MidiResult::BUSY);
  pOut->Close();
  EXPECT_EQ(pOut->Open(1), MidiResult::OK);
}

TEST_F(SystemMidiOut, DestroyingAnOpenOutputClosesItFirst) {
  auto pOut = Make({}, {"a:in"});
  ASSERT_EQ(pOut->Open(0), MidiResult::OK);
  pOut.reset();
  EXPECT_EQ(m_log, (std::vector<std::string>{"JACK open 0", "JACK close", "ALSA destroyed", "JACK destroyed"}));
}

// Where no JACK server runs, the list simply has no JACK outputs: nothing is printed and no
// server is started behind the user's back.
TEST(JackWithoutServer, ListsNothingQuietlyAndStartsNoServer) {
  const std::string name = "upgrade-no-such-server-" + std::to_string(getpid());
  const char* pszOld = std::getenv("JACK_DEFAULT_SERVER");
  const std::string old = pszOld ? pszOld : "";
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto pOut = CreateJackBackend();
  const std::vector<std::string> outputs = pOut->ListOutputs();
  const MidiResult openResult = pOut->Open(0);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(outputs.empty());
  EXPECT_EQ(openResult, MidiResult::NO_DEVICE);
  EXPECT_EQ(out + err, "");
  jack_client_t* pClient = jack_client_open("probe", JackNoStartServer, nullptr);
  EXPECT_EQ(pClient, nullptr) << "a JACK server was started";
  if (pClient)
    jack_client_close(pClient);

  if (pszOld)
    setenv("JACK_DEFAULT_SERVER", old.c_str(), 1);
  else
    unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
