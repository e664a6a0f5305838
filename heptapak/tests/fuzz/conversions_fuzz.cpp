// Fuzzes heptapak's two conversions: the input is a loaded bank file of any bytes. Each
// conversion runs on the loaded bank, in both orders; a failed conversion must leave the
// state as it was, a 7-bit result must be MIDI-safe and decode back to the bank it came from.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "converter.hpp"

namespace {

using namespace heptapak;
using Bytes = std::vector<std::uint8_t>;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

Bytes Saved(const Converter& c) { return {c.SavedBytes().begin(), c.SavedBytes().end()}; }

// Runs one conversion and checks what every outcome must keep.
ConversionOutcome Run(Converter& c, ConversionOutcome (Converter::*conversion)()) {
    const bool hadResult = c.HasResult();
    const Bytes before = Saved(c);
    const std::int16_t lengthBefore = c.bankLength();
    const ConversionOutcome outcome = (c.*conversion)();
    if (!outcome.ok()) {
        Require(c.HasResult() == hadResult && Saved(c) == before && c.bankLength() == lengthBefore,
                "a failed conversion leaves the state as it was");
        Require(!DescribeError(outcome).empty(), "every error has a text");
    } else {
        Require(c.HasResult(), "a conversion that succeeded has a result");
        Require(outcome.undecoded.count >= 0, "undecoded count");
        Require((outcome.undecoded.count == 0) == DescribeUndecoded(outcome.undecoded).empty(),
                "undecoded bytes are described");
    }
    return outcome;
}

// Where Convert8To7 ends the bank: the first F7 at position 9 or later (positions from 1)
// whose two bytes before it are read by the loop, which runs to the bank size.
int TerminatorOf(std::span<const std::uint8_t> bank) {
    for (int p = kHeaderLength + 2; p <= kBankSize + 2 && p <= static_cast<int>(bank.size()); ++p) {
        if (bank[p - 1] == kEndOfExclusive) return p;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(kMaxFileLength)) return -1;  // ReadBankFile refuses these
    const std::span<const std::uint8_t> bank(data, size);

    Converter c;
    c.Load(bank);
    Require(c.IsLoaded() && !c.HasResult() && c.SavedBytes().empty(), "a load drops the result");
    Require(c.bankLength() == static_cast<int>(size), "bankLength is the file's length");

    const ConversionOutcome packed = Run(c, &Converter::Convert8To7);
    Bytes packedBytes;
    if (packed.ok()) {
        packedBytes = Saved(c);
        Require(packedBytes.size() == static_cast<std::size_t>(kBankSize), "a 7-bit bank is saved whole");
        Require(std::equal(packedBytes.begin(), packedBytes.begin() + kHeaderLength - 1, bank.begin()),
                "the header is copied");
        const int end = TerminatorOf(bank);
        Require(end != 0, "a conversion that succeeded found a terminator");
        // The 7-bit body: one or two bytes for each body byte, all below 80, then the two
        // bytes before the terminator copied as they are.
        int w = kHeaderLength;
        for (int r = kHeaderLength; r <= end - 3; ++r) w += EncodeUnit(bank[r - 1]).size;
        const auto t = static_cast<std::size_t>(w + 1);  // index of the terminator (position w + 2)
        Require(packedBytes[t] == kEndOfExclusive, "the 7-bit bank has its terminator");
        for (std::size_t i = kHeaderLength - 1; i + 2 < t; ++i) Require(packedBytes[i] < 0x80, "MIDI-safe body");
        Require(packedBytes[t - 2] == bank[end - 3] && packedBytes[t - 1] == bank[end - 2],
                "the two bytes before the terminator are copied");
        for (std::size_t i = t + 1; i < packedBytes.size(); ++i) Require(packedBytes[i] == 0, "zeros behind it");

        // Decoding gives the bank back up to its terminator when the two copied bytes are
        // ones that decode as themselves.
        if (bank[end - 3] < 0x40 && bank[end - 2] < 0x40) {
            Converter back;
            back.Load(packedBytes);
            const ConversionOutcome unpacked = Run(back, &Converter::Convert7To8);
            Require(unpacked.ok() && unpacked.undecoded.count == 0, "a 7-bit bank decodes");
            const Bytes original(bank.begin(), bank.begin() + end);
            Require(Saved(back) == original, "8-bit -> 7-bit -> 8-bit gives the bank back");
        }
    }

    const ConversionOutcome unpacked = Run(c, &Converter::Convert7To8);
    if (unpacked.ok()) {
        const Bytes result = Saved(c);
        Require(!result.empty() && result.size() <= static_cast<std::size_t>(kOutBankLast), "8-bit length");
        Require(result.back() == kEndOfExclusive, "an 8-bit bank ends with its terminator");
    } else if (packed.ok()) {
        Require(Saved(c) == packedBytes, "a failed decode keeps the 7-bit result");
    }
    // The conversions read only the loaded bank: running them again gives the same result.
    const ConversionOutcome again = Run(c, &Converter::Convert8To7);
    Require(again.ok() == packed.ok(), "Convert8To7 depends only on the loaded bank");
    if (again.ok()) Require(Saved(c) == packedBytes, "the same 7-bit result twice");
    return 0;
}
