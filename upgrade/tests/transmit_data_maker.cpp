#include "transmit_data_maker.h"

#include <fstream>

namespace transmit_data {

namespace {

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes BigEndian(uint32_t nValue, int nBytes) {
  Bytes out;
  for (int i = nBytes - 1; i >= 0; --i)
    out.push_back(static_cast<uint8_t>(nValue >> (8 * i)));
  return out;
}

Bytes Event(uint32_t nDelta, std::initializer_list<uint8_t> head, const Bytes& data = {}) {
  Bytes out = VarLen(nDelta);
  out.insert(out.end(), head);
  Append(out, data);
  return out;
}

// Milliseconds a MIDI wire takes for nBytes, rounded up.
uint32_t WireMs(size_t nBytes) { return static_cast<uint32_t>((nBytes * 320 + 999) / 1000); }

}  // namespace

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes VarLen(uint32_t nValue) {
  Bytes out{static_cast<uint8_t>(nValue & 0x7F)};
  while (nValue >>= 7)
    out.insert(out.begin(), static_cast<uint8_t>(0x80 | (nValue & 0x7F)));
  return out;
}

Bytes SysExEvent(uint32_t nDelta, const Bytes& data, bool bWithStatus) {
  Bytes out = VarLen(nDelta);
  if (bWithStatus)
    out.push_back(0xF0);
  Append(out, VarLen(static_cast<uint32_t>(data.size())));
  Append(out, data);
  return out;
}

Bytes TempoEvent(uint32_t nDelta, uint32_t nTempo, bool bWithStatus) {
  Bytes out = VarLen(nDelta);
  if (bWithStatus)
    out.push_back(0xFF);
  Append(out, {0x51, 0x03});
  Append(out, BigEndian(nTempo, 3));
  return out;
}

Bytes TimeSignatureEvent(uint32_t nDelta, uint8_t clocks) {
  return Event(nDelta, {0xFF, 0x58, 0x04, 0x04, 0x02, clocks, 0x08});
}

Bytes NoteOnEvent(uint32_t nDelta) { return Event(nDelta, {0x90, 0x3C, 0x64}); }

Bytes EscapeEvent(uint32_t nDelta, const Bytes& data) {
  Bytes out = Event(nDelta, {0xF7});
  Append(out, VarLen(static_cast<uint32_t>(data.size())));
  Append(out, data);
  return out;
}

Bytes EndOfTrackEvent(uint32_t nDelta) { return Event(nDelta, {0xFF, 0x2F, 0x00}); }

Bytes SysExData(size_t nLength, uint32_t nSeed) {
  Bytes data(nLength);
  for (size_t i = 0; i < nLength; ++i)
    data[i] = static_cast<uint8_t>((i * 7 + nSeed * 13 + 3) & 0x7F);
  if (nLength > 1)
    data.front() = DEMO_MANUFACTURER_ID;
  if (nLength > 0)
    data.back() = 0xF7;
  return data;
}

Bytes MidiFile(const Bytes& trackEvents) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  Append(out, {'M', 'T', 'r', 'k'});
  Append(out, BigEndian(static_cast<uint32_t>(trackEvents.size()), 4));
  Append(out, trackEvents);
  return out;
}

DemoUpgrade MakeDemoUpgrade(int nMessages, size_t nLongBytes, uint32_t nGapMs) {
  DemoUpgrade demo;
  // 192000 microseconds a quarter note at 48 clocks a click: one tick is one millisecond.
  Bytes track = TempoEvent(0, 192000);
  Append(track, TimeSignatureEvent(0, 48));
  uint32_t nTicks = 0;
  uint32_t nSeed = 1;
  uint32_t nDelta = 0;
  for (int i = 0; i < nMessages; ++i) {
    nSeed = nSeed * 1103515245 + 12345;
    const size_t nLength = i % 50 == 25 ? nLongBytes : 12 + (nSeed >> 16) % 150;
    const Bytes data = SysExData(nLength, static_cast<uint32_t>(i));
    Append(track, SysExEvent(nDelta, data));
    nTicks += nDelta;
    Bytes message{0xF0};
    Append(message, data);
    demo.messages.push_back({nTicks, message});

    nDelta = WireMs(message.size()) + nGapMs;
    if (i % 20 == 10) {  // events between messages are not sent, but their time counts
      Append(track, NoteOnEvent(nDelta / 2));
      Append(track, EscapeEvent(nDelta / 4, {0xF8}));
      nTicks += nDelta / 2 + nDelta / 4;
      nDelta -= nDelta / 2 + nDelta / 4;
    }
  }
  Append(track, EndOfTrackEvent(0));
  demo.file = MidiFile(track);
  return demo;
}

std::string MakeDemoConfig(const std::string& dataFileName, int nEndSeconds) {
  std::string section =
      "data\tSMF\n"
      "product\tDemo-7D\n"
      "version\t1.00\n"
      "check message\tF0 7D 10 01 F7\n"
      "time(end)\t" + std::to_string(nEndSeconds) + "\n"
      "data file\t" + dataFileName + "\n";
  return "language\tjapanese\n" + section + "language\tenglish\n" + section;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace transmit_data
