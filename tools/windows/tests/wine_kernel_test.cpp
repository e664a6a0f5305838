// upgrade.exe --send under Wine on a real kernel. tools/kernel-vm runs this program inside its
// virtual machine, where tools/kernel-vm-guest has set up a USB-MIDI device (a USB gadget that
// the kernel's own USB-MIDI driver enumerates). Wine's multimedia MIDI driver (winealsa) speaks
// to the ALSA sequencer, so the Windows build's WinMM output offers that device; amidi
// (alsa-utils) records what reaches the gadget's side. Cases: the listing, clean transfers with
// short System Exclusive messages and two long ones (every byte, in order), and the device
// unplugged part-way (never "Sent"). Each run of upgrade.exe takes about a minute to start in
// the emulated machine, so there are no more cases than that.
//
// The machine sees the host's files read-only, and Wine writes to its prefix: the prefix that
// the test windows_wine_prefix made on the host is shown here through an overlay on the
// machine's own /tmp. Skipped when there is no Windows build.
#include "program_process.h"
#include "raw_midi_receiver.h"
#include "transmit_data_maker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "wine_environment.h"

namespace {

using namespace std::chrono_literals;
using namespace transmit_data;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Wine takes about a minute to start a Qt program in the emulated machine.
constexpr auto RUN_LIMIT = 400s;
constexpr auto QUIET_TIME = 1000ms;    // nothing more arriving for this long: the transfer is over
const fs::path kWork = "/tmp/wine-kernel-test";

// upgrade.exe with these arguments, under Wine's start /wait: Wine 8 may end a program that has
// loaded its ALSA MIDI driver with a crash after the program's own exit, which takes the exit
// status with it; start, a Windows parent, gets the status the program ended with.
std::vector<std::string> UpgradeExe(std::vector<std::string> args) {
  args.insert(args.begin(), {"wine", "start", "/wait", "/b", "/unix", (kWindowsBuild / "upgrade/upgrade.exe").string()});
  return args;
}

struct WineTransferCase {
  const char* pszName;
  size_t nLongBytes;  // every 50th message this long, the others short
  bool bUnplug;       // the device unplugged once a third of the data has arrived
};

void PrintTo(const WineTransferCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class WineKernelMidi : public testing::TestWithParam<WineTransferCase> {
protected:
  // Once for both suites: the prefix and the listing that every case needs.
  static void SetUpTestSuite() {
    if (s_bPrepared || !HasWindowsBuild() || GetEnv("KERNEL_VM_USB_MIDI_UDC").empty())
      return;
    s_bPrepared = true;
    fs::remove_all(kWork);
    for (const char* folder : {"upper", "work", "prefix"})
      fs::create_directories(kWork / folder);
    const std::string layers = "lowerdir=" + (kWineTestsFolder / "wineprefix").string() + ",upperdir=" +
                               (kWork / "upper").string() + ",workdir=" + (kWork / "work").string();
    ASSERT_EQ(RunProgram({"mount", "-t", "overlay", "overlay", "-o", layers, (kWork / "prefix").string()},
                         kWork / "mount.log"),
              0)
        << ReadText(kWork / "mount.log");
    setenv("WINEPREFIX", (kWork / "prefix").c_str(), 1);
    SetWineProgramEnvironment();
    s_listStatus = RunProgram(UpgradeExe({"--list-ports"}), kWork / "list.txt");
  }

  void SetUp() override {
    if (!HasWindowsBuild())
      GTEST_SKIP() << "no Windows build in " << kWindowsBuild << " (./package-windows --build makes it)";
    ASSERT_FALSE(GetEnv("KERNEL_VM_USB_MIDI_UDC").empty())
        << "these tests run inside the kernel test machine: tools/kernel-vm windows_wine_kernel_tests";
  }

  static void SetPlugged(bool bPlugged) {
    const std::string udc = GetEnv("KERNEL_VM_USB_MIDI_UDC");
    std::ofstream(udc) << (bPlugged ? GetEnv("KERNEL_VM_USB_MIDI_CONTROLLER") : "") << "\n";
  }

  static inline bool s_bPrepared = false;
  static inline int s_listStatus = -1;
};

TEST_F(WineKernelMidi, ListPortsOffersTheUsbMidiDeviceByName) {
  const std::string list = ReadText(kWork / "list.txt");
  EXPECT_EQ(s_listStatus, 0) << list;
  EXPECT_TRUE(FindOutputStartingWith(list, "WinMM: " + GetEnv("KERNEL_VM_USB_MIDI_NAME") + " MIDI 1")) << list;
}

class WineKernelTransfer : public WineKernelMidi {};

TEST_P(WineKernelTransfer, EveryByteArrivesOrTheRunDoesNotSayItSentThem) {
  const WineTransferCase& c = GetParam();
  const fs::path dir = kWork / c.pszName;
  fs::create_directories(dir);
  // About 4.7 s of messages.
  const DemoUpgrade demo = MakeDemoUpgrade(100, c.nLongBytes, 8);
  ASSERT_TRUE(WriteFile((dir / "upgrade.mid").string(), demo.file));
  const std::string config = MakeDemoConfig("upgrade.mid", 0);
  ASSERT_TRUE(WriteFile((dir / "common.txt").string(), Bytes(config.begin(), config.end())));
  Bytes sent;
  for (const DemoMessage& message : demo.messages)
    sent.insert(sent.end(), message.bytes.begin(), message.bytes.end());

  const std::optional<uint32_t> nDevice =
      FindOutputStartingWith(ReadText(kWork / "list.txt"), "WinMM: " + GetEnv("KERNEL_VM_USB_MIDI_NAME") + " MIDI 1");
  ASSERT_TRUE(nDevice) << ReadText(kWork / "list.txt");
  SetPlugged(true);
  // amidi on the gadget's side of the USB-MIDI device.
  const std::unique_ptr<ReceiverProcess> pReceiver =
      StartAmidi(GetEnv("KERNEL_VM_USB_MIDI_RECEIVER"), dir / "received.bin");
  ASSERT_TRUE(pReceiver->IsReady()) << ReadText(dir / "received.bin.log");

  const pid_t pid = StartProgram(UpgradeExe({"--send", "--port", std::to_string(*nDevice), WindowsPathOf(dir)}),
                                 dir / "send.txt");
  ASSERT_GT(pid, 0);
  if (c.bUnplug) {
    WaitFor([&] { return pReceiver->ReceivedSize() >= sent.size() / 3 || waitpid(pid, nullptr, WNOHANG) != 0; },
            RUN_LIMIT);
    SetPlugged(false);
  }
  const ProgramExit exit = WaitForExit(pid, Clock::now() + RUN_LIMIT);
  const std::string arrived = ReadText(pReceiver->Stop(QUIET_TIME));
  const Bytes received(arrived.begin(), arrived.end());
  SetPlugged(true);
  const std::string out = ReadText(dir / "send.txt");

  if (!c.bUnplug) {
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes arrived, or they changed";
  } else {
    EXPECT_LT(received.size(), sent.size());
  }
  // Wine's driver takes every block over at once and sends it to a sequencer connection that
  // vanishes unseen with the device, so no run under it can confirm delivery.
  EXPECT_EQ(exit.nStatus, 3) << out;
  EXPECT_EQ(out.find("Sent "), std::string::npos) << out;
  EXPECT_NE(out.find("Handed over 100 System Exclusive messages"), std::string::npos) << out;
  EXPECT_NE(out.find("Wine's MIDI driver"), std::string::npos) << out;
  std::printf("%s: exit %d, %zu of %zu bytes arrived\n", c.pszName, exit.nStatus, received.size(), sent.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, WineKernelTransfer,
                         testing::Values(WineTransferCase{"LongMessages", 2000, false},
                                         WineTransferCase{"Unplugged", 2000, true}),
                         [](const testing::TestParamInfo<WineTransferCase>& info) {
                           return std::string(info.param.pszName);
                         });

}  // namespace
