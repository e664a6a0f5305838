// upgrade's ALSA backend on a real kernel. tools/kernel-vm runs this program inside a virtual
// machine booted from Debian's kernel, where tools/kernel-vm-guest has set up a USB-MIDI
// device (a USB gadget on the dummy USB controller, enumerated by the kernel's own USB-MIDI
// driver) and a virtual raw MIDI card, and says where they are in KERNEL_VM_* variables.
// amidi (alsa-utils), a receiver none of us wrote, records what reaches each device.
//
// The built `upgrade --send` sends data files to either device, cleanly and with the device
// unplugged, its card removed or the connection removed part-way: every byte in order and
// exit 0, or exit 1, naming the output and the reason within one second of the fault, never
// "Sent" with bytes missing. Then: the outputs before and after a device is plugged in, in
// --list-ports and on the wizard's page 4; an output unplugged between listing and opening;
// the check message; and the lateness of each message through the sequencer and USB against
// the transmitter's own start, noted by a receiver of ours on the same clock.
#include "app/midi_services.h"
#include "transmit/check_message.h"
#include "midi/midi_device_list.h"
#include "midi/midi_reason_text.h"
#include "transmit/sysex_sender.h"
#include "transmit/transfer_priority.h"
#include "program_process.h"
#include "raw_midi_receiver.h"
#include "model/upgrade_config.h"
#include "transmit_data_maker.h"
#include "wizard_test_support.h"

#include <QComboBox>

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

namespace {

using namespace transmit_data;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto ALLOWED_DELAY = 1000ms;  // from the fault to the run naming it
constexpr auto RUN_LIMIT = 120s;         // the machine is emulated: a program takes seconds to start
constexpr auto DEVICE_LIMIT = 20s;       // for a device to come or go
constexpr auto QUIET_TIME = 500ms;       // nothing more arriving for this long: the transfer is over

const std::string UNPLUGGED = "was unplugged or removed";
const std::string CONNECTION_REMOVED = "the connection to ";

enum class Device { USB_MIDI, VIRTUAL_CARD };

// Where the machine's setup put one of its devices.
struct DeviceSetup {
  std::string clientName;  // how its sequencer client's name starts
  std::string receiver;    // the raw MIDI device that gets what was sent to it (hw:ID,0)
};

DeviceSetup GetDeviceSetup(Device device) {
  const bool bUsb = device == Device::USB_MIDI;
  return {GetEnv(bUsb ? "KERNEL_VM_USB_MIDI_NAME" : "KERNEL_VM_VIRMIDI_NAME"),
          GetEnv(bUsb ? "KERNEL_VM_USB_MIDI_RECEIVER" : "KERNEL_VM_VIRMIDI_RECEIVER")};
}

testing::AssertionResult IsInKernelMachine() {
  if (GetEnv("KERNEL_VM_USB_MIDI_UDC").empty() || GetEnv("KERNEL_VM_VIRMIDI_DRIVER").empty())
    return testing::AssertionFailure() << "these tests run inside the kernel test machine: tools/kernel-vm "
                                       << "upgrade_kernel_tests";
  return testing::AssertionSuccess();
}

// One write, as `echo TEXT > PATH` does; the kernel acts on it before the write returns.
bool WriteControlFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0)
    return false;
  const std::string line = text + "\n";
  const bool bWritten = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  return close(fd) == 0 && bWritten;
}

bool HasSeqClient(const std::string& namePrefix) {
  return ReadText("/proc/asound/seq/clients").find("\"" + namePrefix) != std::string::npos;
}

// The fault's own act: emptying the gadget's UDC file pulls the USB cable, unbinding the
// virtual card's platform device removes the card.
bool Unplug(Device device) {
  if (device == Device::USB_MIDI)
    return WriteControlFile(GetEnv("KERNEL_VM_USB_MIDI_UDC"), "");
  return WriteControlFile(GetEnv("KERNEL_VM_VIRMIDI_DRIVER") + "/unbind", GetEnv("KERNEL_VM_VIRMIDI_DEVICE"));
}

// Plugs the device in or out, unless it already is, and waits until its sequencer client has
// come or gone.
testing::AssertionResult SetPlugged(Device device, bool bPlugged) {
  const std::string client = GetDeviceSetup(device).clientName;
  if (HasSeqClient(client) == bPlugged)
    return testing::AssertionSuccess();
  const bool bWritten =
      !bPlugged ? Unplug(device)
      : device == Device::USB_MIDI
          ? WriteControlFile(GetEnv("KERNEL_VM_USB_MIDI_UDC"), GetEnv("KERNEL_VM_USB_MIDI_CONTROLLER"))
          : WriteControlFile(GetEnv("KERNEL_VM_VIRMIDI_DRIVER") + "/bind", GetEnv("KERNEL_VM_VIRMIDI_DEVICE"));
  if (!bWritten)
    return testing::AssertionFailure() << "cannot " << (bPlugged ? "plug in " : "unplug ") << client;
  if (!WaitFor([&] { return HasSeqClient(client) == bPlugged; }, DEVICE_LIMIT))
    return testing::AssertionFailure() << "the sequencer client " << client << (bPlugged ? " did not come" : " did not go");
  return testing::AssertionSuccess();
}

// Whether the child has ended, leaving it to be reaped by WaitForExit.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Whether the child has written to this file, or ended.
bool HasWrittenOrEnded(pid_t pid, const fs::path& file) {
  std::error_code error;
  return (fs::file_size(file, error) > 0 && !error) || HasEnded(pid);
}

Bytes ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return Bytes(text.begin(), text.end());
}

uint32_t ReadBigEndian32(const Bytes& bytes, size_t nAt) {
  return static_cast<uint32_t>(bytes.at(nAt) << 24 | bytes.at(nAt + 1) << 16 | bytes.at(nAt + 2) << 8 | bytes.at(nAt + 3));
}

// The System Exclusive messages of a MIDI file's first track as an instrument receives them
// (F0, then the event's data), read here without the program's own reader; their number in
// nMessages.
Bytes ReadSysExMessages(const Bytes& file, uint32_t& nMessages) {
  Bytes messages;
  nMessages = 0;
  size_t nPos = 8 + ReadBigEndian32(file, 4);  // past the header chunk, at the first track
  const size_t nEnd = nPos + 8 + ReadBigEndian32(file, nPos + 4);
  nPos += 8;
  auto readVarLen = [&] {
    uint32_t nValue = 0;
    uint8_t byte = 0;
    do {
      byte = file.at(nPos++);
      nValue = nValue << 7 | (byte & 0x7F);
    } while (byte & 0x80);
    return nValue;
  };
  uint8_t status = 0;
  while (nPos < nEnd) {
    readVarLen();  // the delta time
    if (file.at(nPos) & 0x80)
      status = file.at(nPos++);
    if (status == 0xFF) {
      const uint8_t type = file.at(nPos++);
      nPos += readVarLen();
      if (type == 0x2F)
        break;
    } else if (status == 0xF0 || status == 0xF7) {
      const uint32_t nLength = readVarLen();
      if (status == 0xF0) {
        messages.push_back(0xF0);
        messages.insert(messages.end(), file.begin() + static_cast<ptrdiff_t>(nPos),
                        file.begin() + static_cast<ptrdiff_t>(nPos + nLength));
        ++nMessages;
      }
      nPos += nLength;
    } else {
      nPos += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
    }
  }
  return messages;
}

const std::string USB_MIDI_OUTPUT = "ALSA: Test USB-MIDI Cable MIDI 1 (";

// The USB-MIDI device's entry in the output list as it is now.
std::optional<MidiDeviceEntry> FindUsbMidiOutput(MidiOut& midiOut) {
  for (const MidiDeviceEntry& entry : BuildDeviceList(midiOut))
    if (entry.name.starts_with(USB_MIDI_OUTPUT))
      return entry;
  return std::nullopt;
}

// Chooses the USB-MIDI device as the output, as page 4 does; its entry.
std::optional<MidiDeviceEntry> ChooseUsbMidiOutput(MidiOut& midiOut) {
  const std::optional<MidiDeviceEntry> usb = FindUsbMidiOutput(midiOut);
  if (usb)
    g_nMidiOutDevice = usb->nDevice;
  return usb;
}

// Every test starts with both devices plugged in and a folder of its own.
class KernelMidi : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(IsInKernelMachine());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    ASSERT_TRUE(SetPlugged(Device::USB_MIDI, true));
    ASSERT_TRUE(SetPlugged(Device::VIRTUAL_CARD, true));
  }
  void TearDown() override {
    fs::remove_all(m_dir);
    g_config = UpgradeConfig{};
    g_nMidiOutDevice = MIDI_MAPPER;
  }

  // The device number that `upgrade --list-ports` gives the device now.
  std::optional<uint32_t> ListDevice(Device device) {
    if (RunProgram({UPGRADE_PATH, "--list-ports"}, m_dir / "list.txt", m_dir / "list_err.txt") != 0)
      return std::nullopt;
    return FindOutputStartingWith(ReadText(m_dir / "list.txt"), "ALSA: " + GetDeviceSetup(device).clientName);
  }

  const fs::path m_dir = fs::path(testing::TempDir()) / ("kernel_midi_" + std::to_string(getpid()));
};

// ---- upgrade --send, cleanly and with a fault part-way ----

enum class Data { DEMO_FOLDER, LONG_MESSAGES };
enum class Fault { NONE, UNPLUGGED, CONNECTION_REMOVED };

struct TransferCase {
  const char* pszName;
  Device device;
  Data data;
  Fault fault;
};

void PrintTo(const TransferCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class KernelTransfer : public KernelMidi, public testing::WithParamInterface<TransferCase> {
protected:
  // Removes our connection as `aconnect -d` does, through a client opened beforehand, so that
  // the fault's time is the request's, not a program's start-up on the emulated machine.
  static bool RemoveConnection(snd_seq_t* pSeq, const std::string& destinationClient) {
    std::optional<snd_seq_addr_t> sender, dest;
    snd_seq_client_info_t* pClient = nullptr;
    snd_seq_client_info_alloca(&pClient);
    snd_seq_client_info_set_client(pClient, -1);
    while (snd_seq_query_next_client(pSeq, pClient) >= 0) {
      const std::string name = snd_seq_client_info_get_name(pClient);
      const auto nClient = static_cast<unsigned char>(snd_seq_client_info_get_client(pClient));
      if (name == "upgrade")
        sender = snd_seq_addr_t{nClient, 0};
      else if (name.starts_with(destinationClient))
        dest = snd_seq_addr_t{nClient, 0};
    }
    if (!sender || !dest)
      return false;
    snd_seq_port_subscribe_t* pSubscription = nullptr;
    snd_seq_port_subscribe_alloca(&pSubscription);
    snd_seq_port_subscribe_set_sender(pSubscription, &*sender);
    snd_seq_port_subscribe_set_dest(pSubscription, &*dest);
    return snd_seq_unsubscribe_port(pSeq, pSubscription) == 0;
  }
};

TEST_P(KernelTransfer, EveryByteArrivesOrTheRunStopsAtOnceWithTheReason) {
  const TransferCase& c = GetParam();
  const DeviceSetup setup = GetDeviceSetup(c.device);

  fs::path imagesDir = m_dir;
  Bytes sent;
  uint32_t nMessages = 0;
  if (c.data == Data::DEMO_FOLDER) {
    imagesDir = UPGRADE_DEMO_IMAGES_DIR;
    sent = ReadSysExMessages(ReadBytes(imagesDir / "upgrade.mid"), nMessages);
  } else {
    // About 4.7 s of messages, two of them 2000 bytes long.
    const DemoUpgrade demo = MakeDemoUpgrade(100, 2000, 8);
    ASSERT_TRUE(WriteFile((m_dir / "upgrade.mid").string(), demo.file));
    const std::string config = MakeDemoConfig("upgrade.mid", 0);
    ASSERT_TRUE(WriteFile((m_dir / "common.txt").string(), Bytes(config.begin(), config.end())));
    for (const DemoMessage& message : demo.messages)
      sent.insert(sent.end(), message.bytes.begin(), message.bytes.end());
    nMessages = static_cast<uint32_t>(demo.messages.size());
  }
  ASSERT_GT(nMessages, 0u);

  const std::optional<uint32_t> nDevice = ListDevice(c.device);
  ASSERT_TRUE(nDevice) << "upgrade --list-ports does not offer " << setup.clientName << ":\n"
                       << ReadText(m_dir / "list.txt");
  std::unique_ptr<ReceiverProcess> pReceiver = StartAmidi(setup.receiver, m_dir / "received.bin");
  ASSERT_TRUE(pReceiver->IsReady()) << "amidi did not open " << setup.receiver << ":\n"
                                    << ReadText(m_dir / "received.bin.log");
  snd_seq_t* pSeq = nullptr;
  if (c.fault == Fault::CONNECTION_REMOVED) {
    ASSERT_EQ(snd_seq_open(&pSeq, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
  }

  const Clock::time_point tStart = Clock::now();
  const pid_t pid = StartProgram({UPGRADE_PATH, "--send", "--port", std::to_string(*nDevice), imagesDir.string()},
                                 m_dir / "send.txt", m_dir / "send_err.txt");
  ASSERT_GT(pid, 0);

  // The fault strikes once a third of the data has arrived: the transfer is surely under way
  // however long the program took to start.
  std::optional<Clock::time_point> tFault;
  if (c.fault != Fault::NONE) {
    WaitFor([&] { return pReceiver->ReceivedSize() >= sent.size() / 3 || HasEnded(pid); }, RUN_LIMIT);
    tFault = Clock::now();
    if (c.fault == Fault::UNPLUGGED)
      EXPECT_TRUE(Unplug(c.device));
    else
      EXPECT_TRUE(RemoveConnection(pSeq, setup.clientName));
  }
  // When the run names its failure, which is when it has stopped sending; the end of the
  // process comes later, and on the emulated machine of a busy host by as much as a second.
  std::optional<Clock::time_point> tReported;
  if (tFault && WaitFor([&] { return HasWrittenOrEnded(pid, m_dir / "send_err.txt"); }, RUN_LIMIT))
    tReported = Clock::now();
  const ProgramExit exit = WaitForExit(pid, tStart + RUN_LIMIT);
  if (pSeq)
    snd_seq_close(pSeq);
  const Bytes received = ReadBytes(pReceiver->Stop(QUIET_TIME));
  const std::string out = ReadText(m_dir / "send.txt");
  const std::string err = ReadText(m_dir / "send_err.txt");

  ASSERT_TRUE(exit.nStatus == 0 || exit.nStatus == 1) << "exit " << exit.nStatus << "\n" << out << err;
  if (exit.nStatus == 0) {
    EXPECT_NE(out.find("Sent " + std::to_string(nMessages) + " System Exclusive messages"), std::string::npos) << out;
    EXPECT_TRUE(received == sent) << "the run said it sent everything, but " << received.size() << " of "
                                  << sent.size() << " bytes arrived, or they changed";
    EXPECT_NE(c.fault, Fault::UNPLUGGED) << "an unplugged device cannot have received everything";
    std::printf("%s: exit 0, %zu of %zu bytes arrived\n", c.pszName, received.size(), sent.size());
    return;
  }

  EXPECT_NE(c.fault, Fault::NONE) << "a clean transfer failed:\n" << out << err;
  EXPECT_EQ(out.find("Sent "), std::string::npos) << "a failed run claims to have sent the data:\n" << out;
  EXPECT_EQ(out.find("100 %"), std::string::npos) << out;
  EXPECT_NE(err.find("upgrade: MIDI output " + std::to_string(*nDevice) + " (ALSA: " + setup.clientName),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(c.fault == Fault::UNPLUGGED ? UNPLUGGED : CONNECTION_REMOVED), std::string::npos)
      << "not the fault's reason:\n" << err;
  ASSERT_TRUE(tFault && tReported);
  const double dAllowedMs = std::chrono::duration<double, std::milli>(ALLOWED_DELAY).count();
  EXPECT_LE(MillisBetween(*tFault, *tReported), dAllowedMs)
      << "the run went on too long after the fault:\n" << out << err;
  std::printf("%s: failure named %.0f ms after the fault, exit 1 after %.0f ms, %zu of %zu bytes arrived: %s",
              c.pszName, MillisBetween(*tFault, *tReported), MillisBetween(*tFault, exit.tAt), received.size(),
              sent.size(), err.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KernelTransfer,
    testing::Values(TransferCase{"DemoToUsbMidi", Device::USB_MIDI, Data::DEMO_FOLDER, Fault::NONE},
                    TransferCase{"LongMessagesToUsbMidi", Device::USB_MIDI, Data::LONG_MESSAGES, Fault::NONE},
                    TransferCase{"LongMessagesToVirtualCard", Device::VIRTUAL_CARD, Data::LONG_MESSAGES, Fault::NONE},
                    TransferCase{"UsbMidiUnplugged", Device::USB_MIDI, Data::LONG_MESSAGES, Fault::UNPLUGGED},
                    TransferCase{"VirtualCardRemoved", Device::VIRTUAL_CARD, Data::LONG_MESSAGES, Fault::UNPLUGGED},
                    TransferCase{"UsbMidiConnectionRemoved", Device::USB_MIDI, Data::LONG_MESSAGES,
                                 Fault::CONNECTION_REMOVED},
                    TransferCase{"VirtualCardConnectionRemoved", Device::VIRTUAL_CARD, Data::LONG_MESSAGES,
                                 Fault::CONNECTION_REMOVED}),
    [](const testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.pszName); });

// ---- Outputs that come and go ----

TEST_F(KernelMidi, ListPortsOffersTheUsbMidiDeviceOnceItIsPluggedIn) {
  ASSERT_TRUE(SetPlugged(Device::USB_MIDI, false));
  EXPECT_FALSE(ListDevice(Device::USB_MIDI)) << ReadText(m_dir / "list.txt");
  EXPECT_TRUE(ListDevice(Device::VIRTUAL_CARD)) << ReadText(m_dir / "list.txt");
  ASSERT_TRUE(SetPlugged(Device::USB_MIDI, true));
  EXPECT_TRUE(ListDevice(Device::USB_MIDI)) << ReadText(m_dir / "list.txt");
  EXPECT_NE(ReadText(m_dir / "list.txt").find("  " + USB_MIDI_OUTPUT), std::string::npos)
      << ReadText(m_dir / "list.txt");
}

TEST_F(KernelMidi, PageFourOffersAUsbMidiDevicePluggedInAfterTheStart) {
  ASSERT_TRUE(SetPlugged(Device::USB_MIDI, false));
  g_config.host_select = 1;
  SetLanguage(LANGUAGE_ENGLISH);
  const std::unique_ptr<MidiOut> pMidiOut = CreateSystemMidiOut();
  RecordingServices services;
  CZTPropSheet sheet(services.Services(), *pMidiOut);
  ASSERT_TRUE(ShowUpToPageFour(sheet, [] { ASSERT_TRUE(SetPlugged(Device::USB_MIDI, true)); }));
  auto* pCombo = sheet.GetActivePage().findChild<QComboBox*>("ctl1002");
  ASSERT_NE(pCombo, nullptr);
  QStringList items;
  for (int i = 0; i < pCombo->count(); ++i)
    items << pCombo->itemText(i);
  EXPECT_TRUE(items.filter(QString::fromStdString(USB_MIDI_OUTPUT)).size() == 1) << items.join(", ").toStdString();
}

TEST_F(KernelMidi, AnOutputUnpluggedAfterTheListingFailsToOpenWithTheReason) {
  const std::unique_ptr<MidiOut> pMidiOut = CreateSystemMidiOut();
  const std::optional<MidiDeviceEntry> usb = FindUsbMidiOutput(*pMidiOut);
  ASSERT_TRUE(usb);
  ASSERT_TRUE(SetPlugged(Device::USB_MIDI, false));
  EXPECT_EQ(pMidiOut->Open(usb->nDevice), MidiResult::OPEN_FAILED);
  EXPECT_EQ(DescribeMidiReason(pMidiOut->GetFailureReason(), LANGUAGE_ENGLISH),
            "the MIDI port " + usb->name.substr(6) + " is not there any more");
  EXPECT_EQ(pMidiOut->Close(), MidiResult::OK);
}

TEST_F(KernelMidi, CheckMessageReachesTheUsbMidiDeviceWholeEachTime) {
  const std::unique_ptr<MidiOut> pMidiOut = CreateSystemMidiOut();
  const std::optional<MidiDeviceEntry> usb = ChooseUsbMidiOutput(*pMidiOut);
  ASSERT_TRUE(usb);
  std::unique_ptr<ReceiverProcess> pReceiver =
      StartAmidi(GetDeviceSetup(Device::USB_MIDI).receiver, m_dir / "check.bin");
  ASSERT_TRUE(pReceiver->IsReady());
  g_config.check_message = {0xF0, 0x7D, 0x10, 0x01, 0xF7};
  SendCheckMessage(*pMidiOut);
  SendCheckMessage(*pMidiOut);
  EXPECT_EQ(ReadBytes(pReceiver->Stop(QUIET_TIME)), (Bytes{0xF0, 0x7D, 0x10, 0x01, 0xF7, 0xF0, 0x7D, 0x10, 0x01, 0xF7}));
}

// The wizard's transfer (what its sending page runs on its worker thread) through the real
// backend: the reason that its warning box shows before page 10.
TEST_F(KernelMidi, WizardTransferNamesTheUnpluggedInterfaceAtOnce) {
  const DemoUpgrade demo = MakeDemoUpgrade(100, 2000, 8);
  ASSERT_TRUE(WriteFile((m_dir / "upgrade.mid").string(), demo.file));
  g_config.data_format = "SMF";
  ASSERT_TRUE(g_upgradeData.Load((m_dir / "upgrade.mid").string()));
  const std::unique_ptr<MidiOut> pMidiOut = CreateSystemMidiOut();
  const std::optional<MidiDeviceEntry> usb = ChooseUsbMidiOutput(*pMidiOut);
  ASSERT_TRUE(usb);
  std::unique_ptr<ReceiverProcess> pReceiver =
      StartAmidi(GetDeviceSetup(Device::USB_MIDI).receiver, m_dir / "received.bin");
  ASSERT_TRUE(pReceiver->IsReady());

  std::optional<std::string> failure;
  std::atomic<bool> bDone{false};
  std::thread worker([&] {
    failure = CreateMidiServices(*pMidiOut).runTransfer([](int) {}, {}).failure;
    bDone = true;
  });
  WaitFor([&] { return pReceiver->ReceivedSize() >= 3000 || bDone; }, RUN_LIMIT);
  const Clock::time_point tFault = Clock::now();
  EXPECT_TRUE(Unplug(Device::USB_MIDI));
  WaitFor([&] { return bDone.load(); }, RUN_LIMIT);
  const double dStoppedMs = MillisBetween(tFault, Clock::now());
  worker.join();
  ASSERT_TRUE(failure) << "the transfer reported no failure";
  EXPECT_EQ(*failure, "the MIDI interface " + usb->name.substr(6) + " was unplugged or removed");
  EXPECT_LE(dStoppedMs, 1000.0);
}

// ---- Timing through the sequencer and USB ----

// The system's clock, noting the transmitter's start: its first reading, taken once the
// output is open, is the time every due time counts from.
class StartNotingClock final : public TransferClock {
public:
  TimePoint Now() override {
    const TimePoint tNow = m_clock.Now();
    if (!m_tStart)
      m_tStart = tNow;
    return tNow;
  }
  void SleepUntil(TimePoint tDue) override { m_clock.SleepUntil(tDue); }
  std::optional<TimePoint> m_tStart;

private:
  SteadyTransferClock m_clock;
};

struct ReceivedByte {
  int64_t nMicros;  // of the steady clock
  uint8_t value;
};

std::vector<ReceivedByte> ReadTimedBytes(const fs::path& file) {
  std::vector<ReceivedByte> bytes;
  std::istringstream lines(ReadText(file));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int64_t nMicros = 0;
    fields >> nMicros;
    unsigned value = 0;
    while (fields >> std::hex >> value)
      bytes.push_back({nMicros, static_cast<uint8_t>(value)});
  }
  return bytes;
}

// How late each message reaches the USB-MIDI device's far side against its due time, counted
// from the transmitter's own start on the same clock: a figure, not a goal, since the
// machine's timing is emulated. Never early is a must.
TEST_F(KernelMidi, MessagesThroughTheSequencerAndUsbAreNeverEarly) {
  const DemoUpgrade demo = MakeDemoUpgrade(250, 2000, 8);
  ASSERT_TRUE(WriteFile((m_dir / "upgrade.mid").string(), demo.file));
  g_config.data_format = "SMF";
  auto pData = std::make_unique<CUpgradeData>();
  ASSERT_TRUE(pData->Load((m_dir / "upgrade.mid").string()));
  auto pSender = std::make_unique<CSysExSender>(*pData);
  const std::unique_ptr<MidiOut> pMidiOut = CreateSystemMidiOut();
  const std::optional<MidiDeviceEntry> usb = ChooseUsbMidiOutput(*pMidiOut);
  ASSERT_TRUE(usb);

  const fs::path file = m_dir / "timed.txt";
  ReceiverProcess receiver({MIDI_RAW_RECEIVE_PATH, GetDeviceSetup(Device::USB_MIDI).receiver, file.string()}, file,
                           m_dir / "receive.log", [&](pid_t) { return ReadText(m_dir / "receive.log") == "ready\n"; });
  ASSERT_TRUE(receiver.IsReady()) << ReadText(m_dir / "receive.log");
  StartNotingClock clock;
  TransferResult result;
  {
    const CTransferPriority priority;
    result = pSender->SendUpgradeData(*pMidiOut, clock, [](int) {});
  }
  ASSERT_EQ(result.output, MidiResult::OK) << DescribeMidiReason(result.reason, LANGUAGE_ENGLISH);
  const std::vector<ReceivedByte> received = ReadTimedBytes(receiver.Stop(QUIET_TIME));

  Bytes sent;
  std::vector<size_t> starts;  // where each message begins in what was sent
  for (const DemoMessage& message : demo.messages) {
    starts.push_back(sent.size());
    sent.insert(sent.end(), message.bytes.begin(), message.bytes.end());
  }
  ASSERT_EQ(received.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i)
    ASSERT_EQ(received[i].value, sent[i]) << "byte " << i;

  ASSERT_TRUE(clock.m_tStart);
  const int64_t nStartMicros =
      std::chrono::duration_cast<std::chrono::microseconds>(clock.m_tStart->time_since_epoch()).count();
  std::vector<double> lateness;
  for (size_t i = 0; i < demo.messages.size(); ++i)
    lateness.push_back((received[starts[i]].nMicros - nStartMicros) / 1000.0 - demo.messages[i].nDueMs);
  const size_t nEarly = static_cast<size_t>(std::count_if(lateness.begin(), lateness.end(), [](double d) { return d < 0; }));
  std::sort(lateness.begin(), lateness.end());
  const size_t n = lateness.size();
  std::printf("lateness of %zu messages through the ALSA sequencer and USB-MIDI: median %.3f ms, 99th percentile "
              "%.3f ms, max %.3f ms, early %zu\n",
              n, lateness[n / 2], lateness[std::min(n - 1, n * 99 / 100)], lateness.back(), nEarly);
  EXPECT_EQ(nEarly, 0u) << "the earliest message came " << -lateness.front() << " ms before it was due";
}

}  // namespace
