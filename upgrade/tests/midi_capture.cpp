// midi_capture: a JACK client that records MIDI for the end-to-end tests.
//   midi_capture [--usecs] CLIENT FILE
//                              registers the MIDI input CLIENT:in, prints "ready" once it
//                              runs, and writes each event received to FILE as one line: its
//                              frame time, then its bytes in hex. SIGTERM or SIGINT ends it
//                              after everything received has been written. A line "LOST"
//                              says that events came faster than they could be written.
//                              With --usecs the time is in microseconds of the system's
//                              monotonic clock, read as the events reach this client: the
//                              frame time stands still while a server without real-time
//                              rights misses its cycles.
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

jack_port_t* g_pPort = nullptr;
jack_ringbuffer_t* g_pRing = nullptr;
jack_client_t* g_pClient = nullptr;
std::atomic<bool> g_bLost{false};
volatile std::sig_atomic_t g_bStop = 0;
bool g_bMicroseconds = false;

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
  // events actually reached this client.
  const jack_time_t tNow = g_bMicroseconds ? jack_get_time() : 0;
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
  g_bMicroseconds = argc == 4 && std::strcmp(argv[1], "--usecs") == 0;
  if (argc != 3 && !g_bMicroseconds) {
    std::fprintf(stderr, "usage: midi_capture [--usecs] CLIENT FILE | midi_capture --check\n");
    return 2;
  }
  return Capture(argv[argc - 2], argv[argc - 1]);
}
