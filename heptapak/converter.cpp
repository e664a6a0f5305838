#include "converter.hpp"

#include <algorithm>
#include <cassert>

namespace heptapak {

namespace {

constexpr std::uint8_t kMarkerFrom40 = 0x50;  // 'P'
constexpr std::uint8_t kMarkerFrom80 = 0x60;  // '`'
constexpr std::uint8_t kMarkerFromC0 = 0x70;  // 'p'

void CopyHeader(const std::vector<std::uint8_t>& inBank, Converter::OutBank& out) {
    std::copy_n(inBank.begin() + 1, kHeaderLength, out.begin() + 1);
}

void NoteUndecoded(UndecodedBytes& undecoded, int position) {
    if (undecoded.count < UndecodedBytes::kListed) {
        undecoded.firstPositions[undecoded.count] = position;
    }
    ++undecoded.count;
}

// One decoding step of the 7-bit form: the value x (with y after it) stands for, and how
// many bytes it consumes. No value means the step decodes nothing.
struct Step {
    std::optional<std::uint8_t> value;
    int advance;
};

Step DecodeStep(std::uint8_t x, std::uint8_t y) {
    const bool lead = x >= 0x40 && x <= 0x7F;
    if (x < 0x40) return {x, 1};
    if (x == kMarkerFrom40 && y < kMarkerFrom80) return {kMarkerFrom40, 2};
    if (y == kMarkerFrom40) return {x, 2};
    if (lead && y == kMarkerFrom80) return {static_cast<std::uint8_t>(x + 0x40), 2};
    if (lead && y == kMarkerFromC0) return {static_cast<std::uint8_t>(x + 0x80), 2};
    return {std::nullopt, 1};
}

}  // namespace

Unit EncodeUnit(std::uint8_t value) {
    if (value < 0x40) return {{value, 0}, 1};
    const auto lead = static_cast<std::uint8_t>(0x40 + (value & 0x3F));
    const auto marker = static_cast<std::uint8_t>(kMarkerFrom40 + 0x10 * ((value >> 6) - 1));
    return {{lead, marker}, 2};
}

void Converter::Load(std::span<const std::uint8_t> bytes) {
    assert(bytes.size() <= static_cast<std::size_t>(kMaxFileLength));
    // Position 0 is unused and position L + 1 holds 0, so the look-ahead of the
    // conversions may read one place behind the file.
    inBank_.assign(bytes.size() + 2, 0);
    std::copy(bytes.begin(), bytes.end(), inBank_.begin() + 1);
    bankLength_ = static_cast<std::int16_t>(bytes.size());
    outBank_.fill(0);
    loaded_ = true;
    hasResult_ = false;
}

std::optional<ConversionError> Converter::CheckHeader() const {
    if (!loaded_) return ConversionError::NoBankLoaded;
    // A file shorter than the header holds no body and no terminator behind it: even one that
    // ends in F7 ends inside its header, so its true fault is its length.
    if (static_cast<int>(inBank_.size()) - 2 < kHeaderLength) return ConversionError::HeaderTooShort;
    return std::nullopt;
}

void Converter::Commit(std::int16_t length) {
    outBank_ = work_;
    bankLength_ = length;
    hasResult_ = true;
}

ConversionOutcome Converter::Convert8To7() {
    if (auto error = CheckHeader()) return {error, {}, 0};
    work_.fill(0);
    CopyHeader(inBank_, work_);

    const int lastPosition = static_cast<int>(inBank_.size()) - 1;  // L + 1
    int w = kHeaderLength;
    // A terminator met after the bank size cannot end a bank whose 7-bit form fits anyway,
    // but the walk goes on to it so that the message gives the form's whole length; from
    // there on it only counts.
    for (int r = kHeaderLength; r + 2 <= lastPosition; ++r) {
        if (inBank_[r + 2] == kEndOfExclusive) {
            // The two bytes before the terminator are copied as they are.
            const int terminator = w + 2;
            if (terminator > kBankSize) return {ConversionError::EncodedBankTooLong, {}, terminator};
            work_[w] = inBank_[r];
            work_[w + 1] = inBank_[r + 1];
            work_[terminator] = kEndOfExclusive;
            Commit(kBankSize);
            return {};
        }
        const Unit unit = EncodeUnit(inBank_[r]);
        if (w + unit.size - 1 <= kBankSize) std::copy_n(unit.bytes, unit.size, work_.begin() + w);
        w += unit.size;
    }
    return {ConversionError::NoEndOfExclusive, {}, 0};
}

ConversionOutcome Converter::Convert7To8() {
    if (auto error = CheckHeader()) return {error, {}, 0};
    work_.fill(0);
    CopyHeader(inBank_, work_);

    ConversionOutcome outcome;
    const int limit = static_cast<int>(inBank_.size()) - 2;  // the loaded file's length
    int r = kHeaderLength;
    int w = kHeaderLength;
    // The first F7 that a step starts at. Behind the first step, only a pair leads there:
    // a single byte before it would have made the F7 the terminator.
    int f7AfterPair = 0;
    while (r <= limit) {
        const std::uint8_t x = inBank_[r];
        const std::uint8_t y = inBank_[r + 1];
        if (x == kEndOfExclusive && r > kHeaderLength && f7AfterPair == 0) f7AfterPair = r;
        if (y == kEndOfExclusive) {
            // The byte before the terminator is copied as it is.
            if (w + 1 > kOutBankLast) return {ConversionError::DecodedBankTooLong, {}, 0};
            work_[w] = x;
            work_[w + 1] = kEndOfExclusive;
            Commit(static_cast<std::int16_t>(w + 1));
            return outcome;
        }
        const Step step = DecodeStep(x, y);
        if (step.value) {
            if (w > kOutBankLast) return {ConversionError::DecodedBankTooLong, {}, 0};
            work_[w] = *step.value;
        } else {
            NoteUndecoded(outcome.undecoded, r);
        }
        r += step.advance;
        ++w;
    }
    if (f7AfterPair != 0) return {ConversionError::EndOfExclusiveAfterPair, {}, 0, f7AfterPair};
    return {ConversionError::NoEndOfExclusive, {}, 0};
}

std::span<const std::uint8_t> Converter::SavedBytes() const {
    if (!hasResult_ || bankLength_ <= 0) return {};
    return {outBank_.data() + 1, static_cast<std::size_t>(bankLength_)};
}

std::string DescribeError(const ConversionOutcome& outcome) {
    if (!outcome.error) return {};
    switch (*outcome.error) {
    case ConversionError::NoBankLoaded:
        return "No bank is loaded: load a bank file first.";
    case ConversionError::HeaderTooShort:
        return "Cannot convert the bank: it is too short for its seven-byte header.";
    case ConversionError::NoEndOfExclusive:
        return "Cannot convert the bank: no End of Exclusive (F7) found.";
    case ConversionError::EndOfExclusiveAfterPair:
        return "Cannot convert the bank: the End of Exclusive (F7) at position " + std::to_string(outcome.position) +
               " directly follows a two-byte pair and so cannot end the bank; the 7-bit form has one byte between "
               "its last pair and the F7.";
    case ConversionError::EncodedBankTooLong:
        return "Cannot convert the bank: its 7-bit form is " + std::to_string(outcome.neededLength) +
               " bytes long and does not fit the bank size of " + std::to_string(kBankSize) + " bytes.";
    case ConversionError::DecodedBankTooLong:
        return "Cannot convert the bank: its 8-bit form is longer than " + std::to_string(kOutBankLast) +
               " bytes.";
    }
    return {};
}

std::string DescribeUndecoded(const UndecodedBytes& undecoded) {
    if (undecoded.count == 0) return {};
    const bool one = undecoded.count == 1;
    std::string text = std::to_string(undecoded.count) + (one ? " byte" : " bytes") +
                       " of the loaded bank could not be decoded and " + (one ? "was" : "were") +
                       " skipped, at " + (one ? "position " : "positions ");
    const int listed = std::min(undecoded.count, UndecodedBytes::kListed);
    for (int i = 0; i < listed; ++i) {
        if (i > 0) text += (i + 1 == listed && undecoded.count == listed) ? " and " : ", ";
        text += std::to_string(undecoded.firstPositions[i]);
    }
    if (undecoded.count > listed) text += " and " + std::to_string(undecoded.count - listed) + " more";
    text += one ? "; its place in the result holds 0." : "; their places in the result hold 0.";
    return text;
}

std::string DescribeFileTooLong(const std::string& shown) {
    return "Cannot load \"" + shown + "\": the file is longer than " + std::to_string(kMaxFileLength) +
           " bytes, the most a bank file may hold.";
}

}  // namespace heptapak
