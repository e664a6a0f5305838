// stripwave in the page: the card library by name and image, and the program's own run, whose
// files the page puts into and takes out of the module's in-memory file system.
#include <emscripten/bind.h>

#include <sstream>
#include <string>
#include <vector>

#include "card_library.h"
#include "encoder.h"
#include "run_settings.h"

namespace {

using emscripten::val;

// The library's output names as -gimmelist lists them, or with -nonumbers.
std::vector<std::string> LibraryNames(bool nonumbers) {
  stripwave::RunSettings settings;
  settings.nonumbers = nonumbers;
  return stripwave::BuildOutputNames(settings);
}

// A copy of one library image, as a Uint8Array.
val LibraryImage(std::size_t entry) {
  if (entry >= stripwave::kLibraryEntryCount) return val::null();
  const auto image = stripwave::EntryImage(entry);
  return val(emscripten::typed_memory_view(image.size(), image.data())).call<val>("slice");
}

// Runs stripwave with these arguments in the current folder: its exit status and what it printed.
val RunStripwave(const std::vector<std::string>& args) {
  std::ostringstream out;
  const int status = stripwave::RunEncoder(args, out);
  val result = val::object();
  result.set("status", status);
  result.set("output", out.str());
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(stripwave) {
  emscripten::register_vector<std::string>("StringList");
  emscripten::function("stripwaveLibraryNames", &LibraryNames);
  emscripten::function("stripwaveLibraryImage", &LibraryImage);
  emscripten::function("runStripwave", &RunStripwave);
}
