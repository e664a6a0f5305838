// The Windows multimedia (WinMM) backend: the system's MIDI outputs by device number. Each
// System Exclusive message goes to the driver whole, as one long message, gathered from the
// pieces it is sent in: Wine's driver makes every long message a System Exclusive message of
// its own, adding F0 in front and F7 at the end where they are missing, which would put bytes
// into a message sent in pieces. Each long message is waited for until the driver marks it
// done, so that the driver never has to hold more than one; complete messages of other kinds
// go one by one as short messages. Messages are also never handed over faster than the MIDI
// wire rate, because not every driver (Wine's among them) holds a message until it has left:
// one that passes it on at once would let the next ones overflow the buffer behind it.
#include "midi_backend.h"
#include "steady_clock.h"
#include "wire_pacer.h"

#include <windows.h>
#include <mmsystem.h>

#include <utility>

#include "model/windows_text.h"

namespace {

// How long a driver may take beyond a block's time on the wire before the output counts as
// gone (an unplugged interface never marks the block done).
constexpr uint64_t DONE_GRACE_MICROS = 1'000'000;
// The longest block one long message may hold.
constexpr size_t MAX_LONG_MESSAGE = 0xFFFF;

// Wine's MIDI driver (winealsa) marks a block done as soon as it has handed it to the ALSA
// sequencer, addressed to a connection that vanishes unseen with an unplugged interface: under
// Wine nothing that the WinMM calls return confirms delivery.
bool RunsOnWine() {
  const HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
  return hNtdll && GetProcAddress(hNtdll, "wine_get_version");
}

// The system's words for a WinMM result, in the system's language.
std::string DescribeMidiError(MMRESULT nResult) {
  wchar_t text[MAXERRORLENGTH];
  if (midiOutGetErrorTextW(nResult, text, MAXERRORLENGTH) == MMSYSERR_NOERROR && text[0] != L'\0')
    return WideToUtf8(text);
  return "WinMM error " + std::to_string(nResult);
}

// The length of the message that starts with status byte nStatus (anything but System
// Exclusive), status byte included.
size_t GetShortMessageLength(uint8_t nStatus) {
  if (nStatus < 0xF0)
    return (nStatus & 0xE0) == 0xC0 ? 2 : 3;  // program change and channel pressure: one data byte
  switch (nStatus) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    default: return 1;
  }
}

struct WinmmOutput {
  UINT nDevice;
  std::string name;
};

class WinmmBackend final : public MidiBackend {
public:
  ~WinmmBackend() override { Close(); }

  const char* GetServiceName() const override { return "WinMM"; }

  // A device whose capabilities cannot be read is left out; the others keep their numbers.
  std::vector<std::string> ListOutputs() override {
    m_outputs.clear();
    std::vector<std::string> names;
    const UINT nDevices = midiOutGetNumDevs();
    for (UINT nDevice = 0; nDevice < nDevices; ++nDevice) {
      MIDIOUTCAPSW caps{};
      if (midiOutGetDevCapsW(nDevice, &caps, sizeof caps) != MMSYSERR_NOERROR)
        continue;
      m_outputs.push_back({nDevice, WideToUtf8(caps.szPname)});
      names.push_back(m_outputs.back().name);
    }
    return names;
  }

  MidiResult Open(size_t nIndex) override {
    if (m_hOut)
      return MidiResult::BUSY;
    m_failureReason = {};
    if (nIndex >= m_outputs.size())
      return MidiResult::NO_DEVICE;
    m_name = m_outputs[nIndex].name;
    // The driver signals this event whenever it marks a block done.
    m_hDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hDone) {
      m_failureReason = {MidiReasonKind::WINMM_OPEN_FAILED, m_name, DescribeWindowsError(GetLastError())};
      return MidiResult::OPEN_FAILED;
    }
    const MMRESULT nResult = midiOutOpen(&m_hOut, m_outputs[nIndex].nDevice, reinterpret_cast<DWORD_PTR>(m_hDone),
                                         0, CALLBACK_EVENT);
    if (nResult != MMSYSERR_NOERROR) {
      m_hOut = nullptr;
      m_failureReason = {MidiReasonKind::WINMM_OPEN_FAILED, m_name, DescribeMidiError(nResult)};
      Release();
      return MidiResult::OPEN_FAILED;
    }
    m_pacer = WirePacer();
    m_message.clear();
    m_bFailed = false;
    return MidiResult::OK;
  }

  MidiResult Send(std::span<const uint8_t> block, MidiBlockKind kind) override {
    if (!m_hOut)
      return MidiResult::NOT_OPEN;
    if (m_bFailed)
      return MidiResult::SEND_FAILED;
    const bool bSent = kind == MidiBlockKind::SYSEX_PIECE ? GatherSysEx(block) : SendShortMessages(block);
    return bSent ? MidiResult::OK : MidiResult::SEND_FAILED;
  }

  // Waits until the last byte has left the wire, then closes; the driver may still be playing
  // when asked to close, so it is asked again until it is not, and told to stop when it keeps
  // playing beyond any block's time.
  MidiResult Close() override {
    if (!m_hOut)
      return MidiResult::OK;
    // A message without its F7 goes as far as it was sent.
    if (!m_bFailed && !m_message.empty())
      SendLong(std::exchange(m_message, {}));
    if (!m_bFailed)
      toolkit::SleepUntilSteadyMicros(m_pacer.GetDrainedTime());
    const uint64_t tLimit =
        toolkit::GetSteadyMicros() + WirePacer::MAX_PIECE * WirePacer::MICROS_PER_BYTE + DONE_GRACE_MICROS;
    MMRESULT nResult;
    while ((nResult = midiOutClose(m_hOut)) == MIDIERR_STILLPLAYING) {
      if (toolkit::GetSteadyMicros() >= tLimit) {
        midiOutReset(m_hOut);
        Fail(MidiReasonKind::WINMM_UNFINISHED_AT_CLOSE);
      }
      Sleep(1);
    }
    if (nResult != MMSYSERR_NOERROR && !m_bFailed)
      Fail(MidiReasonKind::WINMM_CLOSE_FAILED, DescribeMidiError(nResult));
    m_hOut = nullptr;
    Release();
    return m_bFailed ? MidiResult::SEND_FAILED : MidiResult::OK;
  }

  // Between blocks the device is asked for its capabilities through the open handle: a
  // device that has gone away no longer answers.
  MidiResult CheckOutput() override {
    if (!m_hOut)
      return MidiResult::NOT_OPEN;
    if (m_bFailed)
      return MidiResult::SEND_FAILED;
    MIDIOUTCAPSW caps{};
    const MMRESULT nResult = midiOutGetDevCapsW(reinterpret_cast<UINT_PTR>(m_hOut), &caps, sizeof caps);
    if (nResult != MMSYSERR_NOERROR) {
      Fail(MidiReasonKind::WINMM_NO_ANSWER, DescribeMidiError(nResult));
      return MidiResult::SEND_FAILED;
    }
    return MidiResult::OK;
  }

  MidiReason GetFailureReason() const override { return m_failureReason; }

  MidiReason GetUnconfirmedReason() const override {
    if (!RunsOnWine())
      return {};
    return {MidiReasonKind::WINE_UNCONFIRMED, {}, {}};
  }

private:
  // Adds a piece of a System Exclusive message to the message it belongs to, and sends the
  // message once its F7 has come; a new F0 first sends a message that never got its F7.
  bool GatherSysEx(std::span<const uint8_t> piece) {
    if (!piece.empty() && piece.front() == 0xF0 && !m_message.empty() && !SendLong(std::exchange(m_message, {})))
      return false;
    m_message.insert(m_message.end(), piece.begin(), piece.end());
    if (m_message.empty() || m_message.back() != 0xF7)
      return true;
    return SendLong(std::exchange(m_message, {}));
  }

  // The message as one long message (longer ones in pieces of MAX_LONG_MESSAGE bytes), handed
  // over once it fits into the wire's backlog, and waited for until the driver is done.
  bool SendLong(const std::vector<uint8_t>& message) {
    std::span<const uint8_t> block(message);
    while (!block.empty()) {
      const std::span<const uint8_t> piece = block.first(std::min(block.size(), MAX_LONG_MESSAGE));
      block = block.subspan(piece.size());
      toolkit::SleepUntilSteadyMicros(m_pacer.GetReadyTime(piece.size()));
      if (!SendPiece(piece))
        return false;
      m_pacer.AddSent(toolkit::GetSteadyMicros(), piece.size());
    }
    return true;
  }

  bool SendPiece(std::span<const uint8_t> piece) {
    // The driver reads the header and its bytes until it marks them done.
    m_buffer.assign(piece.begin(), piece.end());
    MIDIHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(m_buffer.data());
    header.dwBufferLength = static_cast<DWORD>(m_buffer.size());
    MMRESULT nResult = midiOutPrepareHeader(m_hOut, &header, sizeof header);
    if (nResult != MMSYSERR_NOERROR)
      return Fail(MidiReasonKind::WINMM_BLOCK_NOT_TAKEN, DescribeMidiError(nResult));
    nResult = midiOutLongMsg(m_hOut, &header, sizeof header);
    if (nResult != MMSYSERR_NOERROR) {
      midiOutUnprepareHeader(m_hOut, &header, sizeof header);
      return Fail(MidiReasonKind::WINMM_BLOCK_REFUSED, DescribeMidiError(nResult));
    }
    const bool bDone = WaitUntilDone(header, piece.size());
    if (!bDone) {
      // Takes the block back from the driver, so that the header can be released.
      midiOutReset(m_hOut);
      Fail(MidiReasonKind::WINMM_BLOCK_UNFINISHED);
    }
    midiOutUnprepareHeader(m_hOut, &header, sizeof header);
    return bDone;
  }

  bool WaitUntilDone(const MIDIHDR& header, size_t nBytes) {
    // The driver sets the flag from a thread of its own.
    const volatile DWORD& flags = header.dwFlags;
    const uint64_t tLimit = toolkit::GetSteadyMicros() + nBytes * WirePacer::MICROS_PER_BYTE + DONE_GRACE_MICROS;
    while (!(flags & MHDR_DONE)) {
      const uint64_t tNow = toolkit::GetSteadyMicros();
      if (tNow >= tLimit)
        return (flags & MHDR_DONE) != 0;
      WaitForSingleObject(m_hDone, static_cast<DWORD>((tLimit - tNow + 999) / 1000));
    }
    return true;
  }

  // Complete messages, one short message each, paced like the long ones.
  bool SendShortMessages(std::span<const uint8_t> block) {
    while (!block.empty()) {
      if (block[0] < 0x80)
        return Fail(MidiReasonKind::WINMM_NO_STATUS_BYTE);
      const size_t nLength = GetShortMessageLength(block[0]);
      if (nLength > block.size())
        return Fail(MidiReasonKind::WINMM_MESSAGE_CUT_SHORT);
      DWORD nMessage = 0;
      for (size_t i = 0; i < nLength; ++i)
        nMessage |= static_cast<DWORD>(block[i]) << (8 * i);
      toolkit::SleepUntilSteadyMicros(m_pacer.GetReadyTime(nLength));
      const MMRESULT nResult = midiOutShortMsg(m_hOut, nMessage);
      if (nResult != MMSYSERR_NOERROR)
        return Fail(MidiReasonKind::WINMM_MESSAGE_REFUSED, DescribeMidiError(nResult));
      m_pacer.AddSent(toolkit::GetSteadyMicros(), nLength);
      block = block.subspan(nLength);
    }
    return true;
  }

  // The first failure since Open is the one the user hears of; every one names the port.
  bool Fail(MidiReasonKind kind, std::string detail = {}) {
    if (!m_bFailed)
      m_failureReason = {kind, m_name, std::move(detail)};
    m_bFailed = true;
    return false;
  }

  void Release() {
    if (m_hDone)
      CloseHandle(m_hDone);
    m_hDone = nullptr;
  }

  std::vector<WinmmOutput> m_outputs;
  std::string m_name;  // of the open output
  HMIDIOUT m_hOut = nullptr;
  HANDLE m_hDone = nullptr;
  std::vector<uint8_t> m_buffer;
  std::vector<uint8_t> m_message;  // the System Exclusive message gathered so far
  WirePacer m_pacer;
  bool m_bFailed = false;
  MidiReason m_failureReason;
};

}  // namespace

std::unique_ptr<MidiBackend> CreateWinmmBackend() {
  return std::make_unique<WinmmBackend>();
}
