// midi_raw_receive: reads an ALSA raw MIDI input and notes when each byte came, for the
// timing test inside the kernel test machine.
//   midi_raw_receive DEVICE FILE   opens DEVICE (for example hw:Gadget,0), prints "ready" once
//                                  it is open, and writes what each read returned to FILE as
//                                  one line: the time of the read in microseconds of the
//                                  monotonic clock (std::chrono::steady_clock, the transmitter's
//                                  clock), then the bytes in hex. SIGTERM or SIGINT ends it.
// Each read returns as soon as a byte is there, so the time of a line is that of its first
// byte, within the scheduling of this process; it asks for real-time scheduling so that a
// busy machine does not make the bytes look later than they came.
#include <alsa/asoundlib.h>
#include <sched.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_bStop = 0;

void OnStop(int) { g_bStop = 1; }

uint64_t SteadyMicros() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: midi_raw_receive DEVICE FILE\n");
    return 2;
  }
  // Without SA_RESTART, so that the signal ends a read that waits.
  struct sigaction action = {};
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sched_param param{};
  param.sched_priority = 10;
  sched_setscheduler(0, SCHED_FIFO, &param);  // a plain process where not allowed

  snd_rawmidi_t* pInput = nullptr;
  if (const int nError = snd_rawmidi_open(&pInput, nullptr, argv[1], 0); nError < 0) {
    std::fprintf(stderr, "midi_raw_receive: cannot open %s: %s\n", argv[1], snd_strerror(nError));
    return 1;
  }
  std::FILE* pFile = std::fopen(argv[2], "w");
  if (!pFile) {
    std::perror(argv[2]);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  uint8_t buffer[256];
  int nStatus = 0;
  while (!g_bStop) {
    const ssize_t nRead = snd_rawmidi_read(pInput, buffer, sizeof buffer);
    const uint64_t tRead = SteadyMicros();
    if (nRead == -EINTR || nRead == -EAGAIN)
      continue;
    if (nRead < 0) {
      std::fprintf(stderr, "midi_raw_receive: %s: %s\n", argv[1], snd_strerror(static_cast<int>(nRead)));
      nStatus = 1;
      break;
    }
    std::fprintf(pFile, "%llu", static_cast<unsigned long long>(tRead));
    for (ssize_t i = 0; i < nRead; ++i)
      std::fprintf(pFile, " %02x", buffer[i]);
    std::fprintf(pFile, "\n");
  }
  snd_rawmidi_close(pInput);
  if (std::fclose(pFile) != 0)
    nStatus = 1;
  return nStatus;
}
