// midi_capture: a JACK client that records MIDI for the end-to-end tests.
//   midi_capture [--usecs] [--stall EVERY_MS:FOR_MS] CLIENT FILE
//                              registers the MIDI input CLIENT:in, prints "ready" once it
//                              runs, and writes each event received to FILE as one line: its
//                              frame time, then its bytes in hex. SIGTERM or SIGINT ends it
//                              after everything received has been written. A line "LOST"
//                              says that events came faster than they could be written.
//                              With --usecs the time is in microseconds of the system's
//                              monotonic clock (std::chrono::steady_clock), read as the
//                              events reach this client: the
//                              frame time stands still while a server without real-time
//                              rights misses its cycles.
//                              With --stall it is a deliberately slow client: every EVERY_MS
//                              its process callback sleeps FOR_MS, so that an asynchronous
//                              server loses cycles; each such sleep is a line "STALL" with
//                              its start in microseconds of std::chrono::steady_clock.
//   midi_capture --check       exits 0 when a JACK server is running, 1 otherwise.
// It never starts a server. A capture also ends, as on SIGTERM, when the process that started
// it dies (a test that crashed must not leave the client name taken for the next tests), and
// with exit status 1 when its JACK server goes away.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t RING_SIZE = 1 << 20;

struct RecordHeader {
  uint64_t nTime;  // frame time, or microseconds with --usecs
  uint32_t nLength;
};
// The length of a record that stands for a stall of the process callback, not an event.
constexpr uint32_t STALL_RECORD = UINT32_MAX;

jack_port_t* g_pPort = nullptr;
jack_ringbuffer_t* g_pRing = nullptr;
jack_client_t* g_pClient = nullptr;
std::atomic<bool> g_bLost{false};
volatile std::sig_atomic_t g_bStop = 0;
bool g_bMicroseconds = false;
std::chrono::microseconds g_stallEvery{0};  // zero: never stall
std::chrono::microseconds g_stallFor{0};
std::chrono::steady_clock::time_point g_tLastStall;

uint64_t SteadyMicros(std::chrono::steady_clock::time_point t) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
}

// Sleeps in the process callback now and then, which a real-time client must never do: the
// server then finds this client unfinished when the next cycle is due.
void StallNowAndThen() {
  const auto tNow = std::chrono::steady_clock::now();
  if (g_stallEvery.count() == 0 || tNow - g_tLastStall < g_stallEvery)
    return;
  g_tLastStall = tNow;
  const RecordHeader header{SteadyMicros(tNow), STALL_RECORD};
  if (jack_ringbuffer_write_space(g_pRing) >= sizeof header)
    jack_ringbuffer_write(g_pRing, reinterpret_cast<const char*>(&header), sizeof header);
  std::this_thread::sleep_for(g_stallFor);
}

void IgnoreMessage(const char*) {}
void OnSignal(int) { g_bStop = 1; }
volatile std::sig_atomic_t g_bServerGone = 0;
void OnServerGone(void*) {
  g_bServerGone = 1;
  g_bStop = 1;
}

jack_client_t* OpenClient(const char* pszName, jack_options_t options) {
  jack_set_error_function(IgnoreMessage);
  jack_set_info_function(IgnoreMessage);
  jack_status_t status;
  return jack_client_open(pszName, static_cast<jack_options_t>(JackNoStartServer | options), &status);
}

int OnProcess(jack_nframes_t nFrames, void*) {
  void* pBuffer = jack_port_get_buffer(g_pPort, nFrames);
  const jack_nframes_t nCycleStart = jack_last_frame_time(g_pClient);
  // The server's own cycle times are smoothed estimates; the clock read here is when the
  // events actually reached this client, on the clock the tests and our transmitter use.
  const uint64_t tNow = g_bMicroseconds ? SteadyMicros(std::chrono::steady_clock::now()) : 0;
  const jack_nframes_t nRate = g_bMicroseconds ? jack_get_sample_rate(g_pClient) : 1;
  const uint32_t nCount = jack_midi_get_event_count(pBuffer);
  for (uint32_t i = 0; i < nCount; ++i) {
    jack_midi_event_t ev;
    if (jack_midi_event_get(&ev, pBuffer, i) != 0)
      continue;
    const uint64_t nTime = g_bMicroseconds ? tNow + uint64_t{ev.time} * 1'000'000 / nRate
                                           : uint64_t{nCycleStart + ev.time};
    const RecordHeader header{nTime, static_cast<uint32_t>(ev.size)};
    if (jack_ringbuffer_write_space(g_pRing) < sizeof header + ev.size) {
      g_bLost.store(true);
      continue;
    }
    jack_ringbuffer_write(g_pRing, reinterpret_cast<const char*>(&header), sizeof header);
    jack_ringbuffer_write(g_pRing, reinterpret_cast<const char*>(ev.buffer), ev.size);
  }
  StallNowAndThen();
  return 0;
}

// Writes every complete record in the ring to the file.
void Drain(FILE* pFile, std::vector<unsigned char>& bytes) {
  for (;;) {
    RecordHeader header;
    const size_t nAvailable = jack_ringbuffer_read_space(g_pRing);
    if (nAvailable < sizeof header)
      return;
    jack_ringbuffer_peek(g_pRing, reinterpret_cast<char*>(&header), sizeof header);
    if (header.nLength == STALL_RECORD) {
      jack_ringbuffer_read_advance(g_pRing, sizeof header);
      std::fprintf(pFile, "STALL %llu\n", static_cast<unsigned long long>(header.nTime));
      continue;
    }
    if (nAvailable < sizeof header + header.nLength)
      return;
    jack_ringbuffer_read_advance(g_pRing, sizeof header);
    bytes.resize(header.nLength);
    jack_ringbuffer_read(g_pRing, reinterpret_cast<char*>(bytes.data()), header.nLength);
    std::fprintf(pFile, "%llu", static_cast<unsigned long long>(header.nTime));
    for (unsigned char byte : bytes)
      std::fprintf(pFile, " %02X", byte);
    std::fputc('\n', pFile);
  }
}

int Capture(const char* pszClient, const char* pszFile) {
  const pid_t nParent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != nParent)  // the parent died before the death signal was asked for
    return 1;
  FILE* pFile = std::fopen(pszFile, "w");
  if (!pFile) {
    std::fprintf(stderr, "midi_capture: cannot write %s: %s\n", pszFile, std::strerror(errno));
    return 1;
  }
  g_pClient = OpenClient(pszClient, JackUseExactName);
  if (!g_pClient) {
    std::fprintf(stderr, "midi_capture: no JACK server answers, or the name %s is taken\n", pszClient);
    return 1;
  }
  jack_on_shutdown(g_pClient, OnServerGone, nullptr);
  g_pRing = jack_ringbuffer_create(RING_SIZE);
  g_pPort = jack_port_register(g_pClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  g_tLastStall = std::chrono::steady_clock::now();
  if (!g_pRing || !g_pPort || jack_set_process_callback(g_pClient, OnProcess, nullptr) != 0 ||
      jack_activate(g_pClient) != 0) {
    std::fprintf(stderr, "midi_capture: cannot set up the JACK client %s\n", pszClient);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::vector<unsigned char> bytes;
  while (!g_bStop) {
    Drain(pFile, bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (g_bServerGone) {
    std::fprintf(stderr, "midi_capture: the JACK server went away\n");
  } else {
    jack_deactivate(g_pClient);
  }
  Drain(pFile, bytes);
  if (g_bLost.load())
    std::fprintf(pFile, "LOST\n");
  jack_client_close(g_pClient);
  jack_ringbuffer_free(g_pRing);
  return std::fclose(pFile) == 0 && !g_bServerGone ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--check") == 0) {
    jack_client_t* pClient = OpenClient("midi_capture_check", JackNullOption);
    if (!pClient) {
      std::fprintf(stderr, "midi_capture: no JACK server is running (./test starts one)\n");
      return 1;
    }
    jack_client_close(pClient);
    return 0;
  }
  int nArg = 1;
  for (; nArg + 2 < argc; ++nArg) {
    unsigned nEvery = 0, nFor = 0;
    if (std::strcmp(argv[nArg], "--usecs") == 0) {
      g_bMicroseconds = true;
    } else if (std::strcmp(argv[nArg], "--stall") == 0 && nArg + 3 < argc &&
               std::sscanf(argv[nArg + 1], "%u:%u", &nEvery, &nFor) == 2 && nEvery > 0) {
      g_stallEvery = std::chrono::milliseconds(nEvery);
      g_stallFor = std::chrono::milliseconds(nFor);
      ++nArg;
    } else {
      break;
    }
  }
  if (argc - nArg != 2) {
    std::fprintf(stderr, "usage: midi_capture [--usecs] [--stall EVERY_MS:FOR_MS] CLIENT FILE | midi_capture --check\n");
    return 2;
  }
  return Capture(argv[nArg], argv[nArg + 1]);
}
