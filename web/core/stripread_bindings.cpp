// stripread in the page: the recordings the browser decoded, handed over by name, and the
// program's own run over them, which writes its card images into the module's in-memory file
// system and words every swipe and refusal as the command line does.
#include <emscripten/bind.h>

#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "page_recordings.h"

namespace {

using emscripten::val;

// channels: an array of Float32Arrays, one a channel, at sample_rate.
void AddRecording(const std::string& name, double sample_rate, const val& channels) {
  stripread_web::PageRecording recording;
  recording.sample_rate = sample_rate;
  const auto count = channels["length"].as<unsigned>();
  for (unsigned c = 0; c < count; ++c) {
    recording.channels.push_back(emscripten::convertJSArrayToNumberVector<float>(channels[c]));
  }
  stripread_web::PageRecordings()[name] = std::move(recording);
}

// A recording the browser could not decode, with its reason: the run says it cannot read it.
void AddUnreadableRecording(const std::string& name, const std::string& reason) {
  stripread_web::PageRecordings()[name] = {reason, 0.0, {}};
}

void ClearRecordings() { stripread_web::PageRecordings().clear(); }

// Runs stripread with these arguments in the current folder: its exit status and what it
// printed on standard output and standard error.
val RunStripread(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = stripread::RunStripread(args, out, err);
  val result = val::object();
  result.set("status", status);
  result.set("output", out.str());
  result.set("errors", err.str());
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(stripread) {
  emscripten::function("stripreadAddRecording", &AddRecording);
  emscripten::function("stripreadAddUnreadableRecording", &AddUnreadableRecording);
  emscripten::function("stripreadClearRecordings", &ClearRecordings);
  emscripten::function("runStripread", &RunStripread);
}
