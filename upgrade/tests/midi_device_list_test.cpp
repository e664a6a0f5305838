// The list of MIDI outputs offered to the user and the device number the choice gives.
#include "midi_device_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A MidiOut whose outputs have the given names (nothing where a name cannot be read), as
// the service has them at the moment of each refresh.
class NamedOutputs final : public MidiOut {
public:
  explicit NamedOutputs(std::vector<std::optional<std::string>> names) : m_available(std::move(names)) {}
  void RefreshOutputs() override { m_names = m_available; }
  uint32_t CountOutputs() const override { return static_cast<uint32_t>(m_names.size()); }
  std::optional<std::string> GetOutputName(uint32_t nDevice) const override { return m_names.at(nDevice); }
  MidiResult Open(uint32_t) override { return MidiResult::OPEN_FAILED; }
  MidiResult Send(std::span<const uint8_t>, MidiBlockKind) override { return MidiResult::NOT_OPEN; }
  MidiResult Close() override { return MidiResult::OK; }

  std::vector<std::optional<std::string>> m_available;  // what the service has now

private:
  std::vector<std::optional<std::string>> m_names;  // the list at the last refresh
};

std::vector<MidiDeviceEntry> ListOf(std::vector<std::optional<std::string>> names) {
  NamedOutputs outputs(std::move(names));
  return BuildDeviceList(outputs);
}

TEST(MidiDeviceList, ChosenDeviceStartsAsTheMidiMapper) {
  EXPECT_EQ(g_nMidiOutDevice, 0xFFFFFFFFu);
}

TEST(MidiDeviceList, EntriesFollowDeviceOrderAndKeepTheirDeviceNumbers) {
  const std::vector<MidiDeviceEntry> list = ListOf({"JACK: a:in", "JACK: b:in", "JACK: c:in"});
  ASSERT_EQ(list.size(), 3u);
  for (uint32_t n = 0; n < 3; ++n)
    EXPECT_EQ(list[n].nDevice, n);
  EXPECT_EQ(list[2].name, "JACK: c:in");
}

TEST(MidiDeviceList, OutputWhoseNameCannotBeReadIsLeftOutAndTheNextKeepsItsNumber) {
  const std::vector<MidiDeviceEntry> list = ListOf({"first", std::nullopt, "third"});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "third");
  EXPECT_EQ(GetChosenDevice(list, 1), 2u);  // the entry after the gap opens device 2
}

TEST(MidiDeviceList, NoOutputsGiveAnEmptyListAndTheMapper) {
  const std::vector<MidiDeviceEntry> list = ListOf({});
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(GetChosenDevice(list, 0), MIDI_MAPPER);
}

// The list is the one the service has when it is built, not when the output object was made.
TEST(MidiDeviceList, OutputsThatAppearedLaterAreListed) {
  NamedOutputs outputs({"first"});
  outputs.RefreshOutputs();
  outputs.m_available = {"first", "plugged in later"};
  const std::vector<MidiDeviceEntry> list = BuildDeviceList(outputs);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "plugged in later");
}

TEST(MidiDeviceList, NothingSelectedGivesTheMapper) {
  const std::vector<MidiDeviceEntry> list = ListOf({"first", "second"});
  EXPECT_EQ(GetChosenDevice(list, -1), MIDI_MAPPER);
  EXPECT_EQ(GetChosenDevice(list, 2), MIDI_MAPPER);
  EXPECT_EQ(GetChosenDevice(list, 0), 0u);
}

// The ALSA output of the device that a bridged output reaches, found by its port name at the
// end of the bridged one's name; nothing where none fits or two do.
struct SameDeviceCase {
  const char* pszName;
  std::vector<std::optional<std::string>> names;
  uint32_t nChosen;
  std::optional<uint32_t> nFound;
};

void PrintTo(const SameDeviceCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class AlsaOutputOfSameDevice : public testing::TestWithParam<SameDeviceCase> {};

TEST_P(AlsaOutputOfSameDevice, IsFoundByItsPortName) {
  const SameDeviceCase& c = GetParam();
  const std::optional<MidiDeviceEntry> found = FindAlsaOutputOfSameDevice(ListOf(c.names), c.nChosen);
  ASSERT_EQ(found.has_value(), c.nFound.has_value());
  if (found)
    EXPECT_EQ(found->nDevice, *c.nFound);
}

const std::string PIPEWIRE_BRIDGE = "JACK (PipeWire): Midi-Bridge:UM-2:(playback_0) UM-2 MIDI 1";

INSTANTIATE_TEST_SUITE_P(
    Lists, AlsaOutputOfSameDevice,
    testing::Values(
        SameDeviceCase{"PipeWireBridge", {"ALSA: UM-2 MIDI 1 (24:0)", PIPEWIRE_BRIDGE}, 1, 0u},
        SameDeviceCase{"ClientNamedApart", {"ALSA: Synth: UM-2 MIDI 1 (24:0)", PIPEWIRE_BRIDGE}, 1, 0u},
        SameDeviceCase{"A2jBridge", {"ALSA: UM-2 MIDI 1 (24:0)", "JACK (jackd): a2j:UM-2 [24] (playback): UM-2 MIDI 1"},
                       1, 0u},
        SameDeviceCase{"MapperMeansTheFirst", {PIPEWIRE_BRIDGE, "ALSA: UM-2 MIDI 1 (24:0)"}, 0xFFFFFFFF, 1u},
        SameDeviceCase{"OtherPort", {"ALSA: UM-2 MIDI 2 (24:1)", PIPEWIRE_BRIDGE}, 1, std::nullopt},
        SameDeviceCase{"NameInsideAWord", {"ALSA: MIDI 1 (24:0)", "JACK (PipeWire): x:yMIDI 1"}, 1, std::nullopt},
        SameDeviceCase{"TwoDevicesOfTheName",
                       {"ALSA: UM-2 MIDI 1 (24:0)", "ALSA: UM-2 MIDI 1 (28:0)", PIPEWIRE_BRIDGE}, 2, std::nullopt},
        SameDeviceCase{"AlsaChosen", {"ALSA: UM-2 MIDI 1 (24:0)", "ALSA: UM-2 MIDI 1 (24:0)"}, 0, std::nullopt},
        SameDeviceCase{"JackOnly", {"JACK (PipeWire): capture:in"}, 0, std::nullopt}),
    [](const testing::TestParamInfo<SameDeviceCase>& info) { return std::string(info.param.pszName); });

}  // namespace
