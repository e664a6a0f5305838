// The connection check: which configured messages count as a System Exclusive message, and
// the open, send, close of each check.
#include "transmit/check_message.h"
#include "midi/midi_device_list.h"
#include "model/upgrade_config.h"
#include "transmit_test_support.h"

#include <gtest/gtest.h>

namespace {

using transmit_test::FakeClock;
using transmit_test::RecordingMidiOut;
using Bytes = std::vector<uint8_t>;

class CheckMessage : public testing::Test {
protected:
  void SetUp() override {
    g_config = UpgradeConfig{};
    g_nMidiOutDevice = 5;
  }
  void TearDown() override {
    g_config = UpgradeConfig{};
    g_nMidiOutDevice = MIDI_MAPPER;
  }

  FakeClock m_clock;
  RecordingMidiOut m_out{m_clock};
};

struct FormCase {
  const char* pszName;
  Bytes configured;
  bool bValid;
};

void PrintTo(const FormCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class CheckMessageForm : public CheckMessage, public testing::WithParamInterface<FormCase> {};

TEST_P(CheckMessageForm, OnlyACompleteSystemExclusiveMessageIsSent) {
  g_config.check_message = GetParam().configured;
  const uint8_t* pMessage = reinterpret_cast<const uint8_t*>(1);
  uint32_t nLength = 99;
  ASSERT_EQ(GetCheckMessage(pMessage, nLength), GetParam().bValid);
  SendCheckMessage(m_out);

  if (GetParam().bValid) {
    EXPECT_EQ(pMessage, g_config.check_message.data());
    EXPECT_EQ(nLength, g_config.check_message.size());
    EXPECT_EQ(m_out.m_calls,
              (std::vector<std::string>{"open 5", "send " + std::to_string(nLength), "close"}));
    ASSERT_EQ(m_out.m_sent.size(), 1u);
    EXPECT_EQ(m_out.m_sent[0].bytes, GetParam().configured);
  } else {
    EXPECT_EQ(pMessage, nullptr);
    EXPECT_EQ(nLength, 0u);
    EXPECT_TRUE(m_out.m_calls.empty()) << "the output was touched for an invalid message";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CheckMessageForm,
    testing::Values(FormCase{"ThreeBytes", {0xF0, 0x7F, 0xF7}, true},
                    FormCase{"Demo", {0xF0, 0x7D, 0x10, 0x01, 0xF7}, true},
                    FormCase{"Empty", {}, false},
                    FormCase{"TwoBytes", {0xF0, 0xF7}, false},
                    FormCase{"MiddleByteWithTopBit", {0xF0, 0x41, 0xF7, 0x10, 0xF7}, false},
                    FormCase{"NoClosingF7", {0xF0, 0x7D, 0x10}, false},
                    FormCase{"NoLeadingF0", {0x90, 0x3C, 0xF7}, false}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.pszName); });

TEST_F(CheckMessage, EachCheckOpensAndClosesTheOutputAnew) {
  g_config.check_message = {0xF0, 0x7D, 0x10, 0xF7};
  SendCheckMessage(m_out);
  g_nMidiOutDevice = MIDI_MAPPER;
  SendCheckMessage(m_out);
  EXPECT_EQ(m_out.m_calls, (std::vector<std::string>{"open 5", "send 4", "close", "open 4294967295", "send 4", "close"}));
}

TEST_F(CheckMessage, OutputThatDoesNotOpenGetsNothing) {
  g_config.check_message = {0xF0, 0x7D, 0x10, 0xF7};
  m_out.m_openResult = MidiResult::NO_DEVICE;
  SendCheckMessage(m_out);
  EXPECT_EQ(m_out.m_calls, (std::vector<std::string>{"open 5"}));
}

}  // namespace
