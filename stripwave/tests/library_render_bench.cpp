// Benchmark of the whole -gimmewavs job against plain writes of the same bytes to the same
// number of files, and a count of the heap allocations a render makes.
// Run: build/stripwave/tests/stripwave_bench  (writes into a temporary folder)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include "card_library.h"
#include "strip_stream.h"
#include "wav_render.h"

namespace {

std::atomic<std::size_t> g_allocations{0};

}  // namespace

// Counts every allocation made through operator new; malloc-backed so that counting allocates nothing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace stripwave {
namespace {

RunSettings Settings(bool slowest_with_silence) {
  RunSettings settings;
  if (slowest_with_silence) {
    settings.samples_per_cell = 12;
    settings.iosilence = true;
  }
  return settings;
}

// Each benchmark works in a folder of its own under the temporary folder.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stripwave-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_, previous_;
};

void BM_RenderLibrary(benchmark::State& state) {
  const RunSettings settings = Settings(state.range(0) != 0);
  ScratchFolder folder;
  std::ofstream discard("/dev/null");
  const auto names = BuildOutputNames(settings);
  WavRenderer renderer;
  std::size_t allocations = 0;
  for (auto _ : state) {
    const std::size_t before = g_allocations;
    if (RenderLibrary(names, settings, renderer, discard)) state.SkipWithError("render failed");
    allocations += g_allocations - before;
  }
  state.counters["allocations_per_render"] = benchmark::Counter(
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kLibraryEntryCount));
}

// The same number of files of the same sizes, each written with one fwrite of ready bytes.
void BM_PlainWrites(benchmark::State& state) {
  const RunSettings settings = Settings(state.range(0) != 0);
  ScratchFolder folder;
  const auto names = BuildOutputNames(settings);
  std::vector<std::size_t> sizes;
  for (std::size_t entry = 0; entry < kLibraryEntryCount; ++entry) {
    const std::size_t image = EntryImage(entry).size();
    const std::size_t bits = (5 + image + TrailLength(image, settings)) * 8;
    sizes.push_back(kWavHeaderSize + SampleCount(bits, settings) * settings.bytes_per_sample);
  }
  const std::vector<char> bytes(*std::max_element(sizes.begin(), sizes.end()), 'x');
  std::string file_name;
  for (auto _ : state) {
    for (std::size_t entry = 0; entry < kLibraryEntryCount; ++entry) {
      file_name.assign(names[entry]).append(".wav");
      std::FILE* file = std::fopen(file_name.c_str(), "wb");
      if (file == nullptr || std::fwrite(bytes.data(), 1, sizes[entry], file) != sizes[entry] ||
          std::fclose(file) != 0) {
        state.SkipWithError("plain write failed");
      }
    }
  }
}

BENCHMARK(BM_RenderLibrary)->ArgName("slowest_iosilence")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrites)->ArgName("slowest_iosilence")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stripwave

BENCHMARK_MAIN();
