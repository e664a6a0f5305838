// The converter state of heptapak and the two bit-packing conversions between the 8-bit
// form of a System Exclusive bank and its 7-bit, MIDI-safe form. No Qt, no files: the
// window and the command line load bytes into a Converter and save what it produced.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace heptapak {

// Positions in both banks count from 1, as the bank format is documented.
inline constexpr int kHeaderLength = 7;
// The size of a 7-bit bank: the last read position of Convert8To7 and the length it saves.
inline constexpr int kBankSize = 4882;
inline constexpr int kOutBankLast = 20000;
inline constexpr int kMaxFileLength = 32766;
inline constexpr std::uint8_t kEndOfExclusive = 0xF7;

enum class ConversionError {
    NoBankLoaded,
    HeaderTooShort,      // fewer than 7 bytes: not even the header is whole
    NoEndOfExclusive,
    EndOfExclusiveAfterPair,  // 7-bit form: no terminator, and an F7 that a pair leads to cannot be one
    EncodedBankTooLong,  // the 7-bit form would not fit in kBankSize bytes
    DecodedBankTooLong,  // the 8-bit form would not fit in outBank
};

// Bytes that Convert7To8 could not decode. They are skipped, as the format has always
// done, but the user is told where they were.
struct UndecodedBytes {
    static constexpr int kListed = 5;
    int count = 0;
    std::array<int, kListed> firstPositions{};  // read positions in the loaded bank
};

struct [[nodiscard]] ConversionOutcome {
    std::optional<ConversionError> error;  // set when no result was produced
    UndecodedBytes undecoded;
    // The length of the 7-bit form when error is EncodedBankTooLong, for the message.
    int neededLength = 0;
    // Where the F7 stands when error is EndOfExclusiveAfterPair, for the message.
    int position = 0;

    bool ok() const { return !error.has_value(); }
};

class Converter {
public:
    using OutBank = std::array<std::uint8_t, kOutBankLast + 1>;  // positions 0 to 20000

    // Takes a loaded file (at most kMaxFileLength bytes) and drops the previous result.
    void Load(std::span<const std::uint8_t> bytes);

    // Each conversion reads only the loaded bank and starts from a cleared output. On
    // failure the state stays exactly as it was before the call.
    ConversionOutcome Convert8To7();
    ConversionOutcome Convert7To8();

    bool IsLoaded() const { return loaded_; }
    // True when a conversion of the loaded bank succeeded since the load.
    bool HasResult() const { return hasResult_; }
    // What a save writes: outBank positions 1 to bankLength.
    std::span<const std::uint8_t> SavedBytes() const;

    // inBank holds positions 1 to L + 1 (index 0 unused), position L + 1 being 0.
    const std::vector<std::uint8_t>& inBank() const { return inBank_; }
    const OutBank& outBank() const { return outBank_; }
    std::int16_t bankLength() const { return bankLength_; }

private:
    std::optional<ConversionError> CheckHeader() const;
    void Commit(std::int16_t length);

    bool loaded_ = false;
    bool hasResult_ = false;
    std::vector<std::uint8_t> inBank_;
    OutBank outBank_{};
    OutBank work_{};  // a conversion is built here and copied to outBank_ only on success
    std::int16_t bankLength_ = 0;
};

// The 7-bit form of one 8-bit value: one byte below 0x40, else a lead byte and a marker.
struct Unit {
    std::uint8_t bytes[2];
    int size;
};
Unit EncodeUnit(std::uint8_t value);

// Texts for the user, shared by the window and the command line.
std::string DescribeError(const ConversionOutcome& outcome);
std::string DescribeUndecoded(const UndecodedBytes& undecoded);
// A bank file over kMaxFileLength bytes, refused before it is loaded; shown is its name.
std::string DescribeFileTooLong(const std::string& shown);

}  // namespace heptapak
