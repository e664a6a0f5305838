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
      : m_pszService(pszService), m_outputs(std::move(outputs)), m_log(log) {}
  ~FakeBackend() override { m_log.push_back(std::string(m_pszService) + " destroyed"); }

  const char* GetServiceName() const override { return m_pszService; }
  std::vector<std::string> ListOutputs() override { return m_outputs; }
  MidiResult Open(size_t nIndex) override {
    m_log.push_back(std::string(m_pszService) + " open " + std::to_string(nIndex));
    return m_openResult;
  }
  MidiResult Send(std::span<const uint8_t> block) override {
    m_log.push_back(std::string(m_pszService) + " send " + std::to_string(block.size()));
    return MidiResult::OK;
  }
  MidiResult Close() override {
    m_log.push_back(std::string(m_pszService) + " close");
    return MidiResult::OK;
  }

  MidiResult m_openResult = MidiResult::OK;

private:
  const char* m_pszService;
  std::vector<std::string> m_outputs;
  std::vector<std::string>& m_log;
};

class SystemMidiOut : public testing::Test {
protected:
  std::unique_ptr<MidiOut> Make(std::vector<std::string> alsa, std::vector<std::string> jack) {
    std::vector<std::unique_ptr<MidiBackend>> backends;
    auto pAlsa = std::make_unique<FakeBackend>("ALSA", std::move(alsa), m_log);
    auto pJack = std::make_unique<FakeBackend>("JACK", std::move(jack), m_log);
    m_pJack = pJack.get();
    backends.push_back(std::move(pAlsa));
    backends.push_back(std::move(pJack));
    return CreateMidiOut(std::move(backends));
  }

  std::vector<std::string> m_log;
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
  ASSERT_EQ(pOut->Open(2), MidiResult::OK);
  EXPECT_EQ(pOut->Send(block), MidiResult::OK);
  EXPECT_EQ(pOut->Close(), MidiResult::OK);
  EXPECT_EQ(m_log, (std::vector<std::string>{"JACK open 1", "JACK send 3", "JACK close"}));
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
  EXPECT_EQ(pOut->Send(block), MidiResult::NOT_OPEN);
  m_pJack->m_openResult = MidiResult::OPEN_FAILED;
  EXPECT_EQ(pOut->Open(0), MidiResult::OPEN_FAILED);
  EXPECT_EQ(pOut->Send(block), MidiResult::NOT_OPEN);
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
