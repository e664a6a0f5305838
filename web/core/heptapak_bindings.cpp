// heptapak in the page: the converter of the program's window, its loaded bank, its two
// conversions and the bytes a save writes, with the window's messages.
#include <emscripten/bind.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter.hpp"

namespace {

using emscripten::val;
using heptapak::Converter;
using heptapak::ConversionOutcome;

// What a conversion gives the page: ok, and the error or the warning the window would show.
val Outcome(const ConversionOutcome& outcome) {
  val result = val::object();
  result.set("ok", outcome.ok());
  result.set("error", outcome.ok() ? std::string() : heptapak::DescribeError(outcome));
  result.set("warning", outcome.undecoded.count > 0 ? heptapak::DescribeUndecoded(outcome.undecoded) : std::string());
  return result;
}

// Loads the bytes of a Uint8Array; the page refuses a file over kMaxFileLength bytes first
// (heptapakFileTooLong).
void Load(Converter& converter, const val& bytes) {
  const std::vector<std::uint8_t> copy = emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
  converter.Load(copy);
}

val Convert8To7(Converter& converter) { return Outcome(converter.Convert8To7()); }
val Convert7To8(Converter& converter) { return Outcome(converter.Convert7To8()); }

// A copy of what a save writes, as a Uint8Array.
val SavedBytes(const Converter& converter) {
  const auto bytes = converter.SavedBytes();
  return val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<val>("slice");
}

}  // namespace

EMSCRIPTEN_BINDINGS(heptapak) {
  emscripten::constant("heptapakMaxFileLength", heptapak::kMaxFileLength);
  emscripten::function("heptapakFileTooLong", &heptapak::DescribeFileTooLong);
  emscripten::class_<Converter>("HeptapakConverter")
      .constructor<>()
      .function("load", &Load)
      .function("convert8To7", &Convert8To7)
      .function("convert7To8", &Convert7To8)
      .function("savedBytes", &SavedBytes)
      .function("isLoaded", &Converter::IsLoaded)
      .function("hasResult", &Converter::HasResult);
}
