// The part of the ALSA sequencer backend that needs no sequencer: which of the ports the
// sequencer reports are offered as outputs and under which name, how blocks are cut into
// pieces and paced to the MIDI wire rate before they become sequencer events, and what the
// sequencer's announcements and refusals mean for an open output. The backend
// (midi_out_alsa.cpp) feeds it what the sequencer says and gives it a real clock and event sink.
#pragma once

#include "midi_out.h"
#include "wire_pacer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// One port as the sequencer reports it.
struct SeqPortInfo {
  int nClient;
  int nPort;
  std::optional<std::string> clientName;  // absent when the client's name cannot be read
  std::string portName;
  bool bAcceptsMidi;  // writable by subscription, exported, and a MIDI, synth or application port
};

struct SeqOutput {
  int nClient;
  int nPort;
  std::string name;
};

struct SeqAddress {
  int nClient;
  int nPort;
  bool operator==(const SeqAddress&) const = default;
};

// The ports another client may send MIDI to, in (client, port) order, each named
// "port name (client:port)" or "client name: port name (client:port)" when the port's
// name does not already begin with its client's. Leaves out ports whose names cannot be read.
std::vector<SeqOutput> BuildSeqOutputList(std::vector<SeqPortInfo> ports);

class SeqClock {
public:
  virtual ~SeqClock() = default;
  virtual uint64_t GetMicros() = 0;
  virtual void SleepUntil(uint64_t tMicros) = 0;
};

// Takes one piece and makes it a sequencer event for the open port: a piece of System
// Exclusive data travels as raw bytes, whatever its first byte; other messages are parsed
// into the sequencer's typed events.
class SeqEventSink {
public:
  virtual ~SeqEventSink() = default;
  virtual bool WriteEvent(std::span<const uint8_t> piece, MidiBlockKind kind) = 0;
};

class SeqPacedWriter {
public:
  SeqPacedWriter(SeqEventSink& sink, SeqClock& clock) : m_sink(sink), m_clock(clock) {}

  // Hands the block over in pieces of at most WirePacer::MAX_PIECE bytes, each one only
  // when it fits into the wire's backlog and each of the block's kind; false when the sink
  // refuses a piece.
  bool Send(std::span<const uint8_t> block, MidiBlockKind kind);
  // Sleeps until everything handed over has left the wire.
  void WaitUntilDrained();

private:
  SeqEventSink& m_sink;
  SeqClock& m_clock;
  WirePacer m_pacer;
};

// What can lose MIDI sent to an open output, from the least to the most telling: the
// destination leaving removes our connection to it first and then refuses what is sent to
// it, and a removed connection makes a port of a raw MIDI device refuse events.
enum class SeqFault {
  NONE,
  NOTICES_LOST,        // our input overflowed: a removal may have gone unnoticed
  EVENT_REFUSED,       // the sequencer refused an event we sent
  CONNECTION_REMOVED,  // someone removed our connection to the destination
  DESTINATION_GONE,    // the destination port or its client left: unplugged, or its card removed
};

// Watches one open output: our port sending to the destination port over a connection. The
// backend hands it every announcement of the sequencer about clients, ports and connections,
// and every refusal; it keeps the most telling fault, which the output then reports.
class SeqOutputWatch {
public:
  SeqOutputWatch(SeqAddress source, SeqAddress destination, std::string destinationName)
      : m_source(source), m_destination(destination), m_destinationName(std::move(destinationName)) {}

  void OnClientExit(int nClient);
  void OnPortExit(SeqAddress port);
  void OnUnsubscribed(SeqAddress sender, SeqAddress dest);
  void OnEventRefused(std::string reason);
  void OnNoticesLost();

  SeqFault GetFault() const { return m_fault; }
  // The fault with the destination's name and the sequencer's words; NONE without one.
  MidiReason DescribeFault() const;

private:
  void Note(SeqFault fault);

  const SeqAddress m_source;
  const SeqAddress m_destination;
  const std::string m_destinationName;
  SeqFault m_fault = SeqFault::NONE;
  std::string m_refusal;  // the sequencer's words for the refused event
};
