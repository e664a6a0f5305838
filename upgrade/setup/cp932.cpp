// CP932 to UTF-8 through the iconv of the C library.
#include "setup/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

class IconvHandle {
public:
    IconvHandle() : m_cd(iconv_open("UTF-8", "CP932")) {}
    ~IconvHandle() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Converts cp932 piece by piece, handing the UTF-8 of each piece to onText; at a byte that
// forms no character (EILSEQ, or EINVAL for a lead byte at the end), onBadByte(its offset)
// says whether to step over it and go on.
template <class OnText, class OnBadByte>
void ConvertCp932(const IconvHandle& converter, std::string_view cp932, OnText onText, OnBadByte onBadByte) {
    char buffer[256];
    char* in = const_cast<char*>(cp932.data());
    std::size_t inLeft = cp932.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter.Get(), &in, &inLeft, &outPtr, &outLeft);
        onText(std::string_view(buffer, static_cast<std::size_t>(outPtr - buffer)));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        if (!onBadByte(static_cast<std::size_t>(in - cp932.data()))) return;
        ++in;
        --inLeft;
    }
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    IconvHandle converter;
    if (!converter.IsOpen()) {
        // Without a converter only ASCII can be shown faithfully.
        std::string ascii(cp932);
        std::replace_if(ascii.begin(), ascii.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, '?');
        return ascii;
    }
    std::string out;
    ConvertCp932(
        converter, cp932, [&out](std::string_view text) { out += text; },
        [&out](std::size_t) {
            out += kReplacement;  // one byte replaced, and on
            return true;
        });
    return out;
}

std::optional<std::size_t> FindNonCp932Byte(std::string_view cp932) {
    IconvHandle converter;
    if (!converter.IsOpen()) return std::nullopt;
    std::optional<std::size_t> nFound;
    ConvertCp932(
        converter, cp932, [](std::string_view) {},
        [&nFound](std::size_t nAt) {
            nFound = nAt;
            return false;
        });
    return nFound;
}

std::string Cp932FileNameToPath(std::string_view cp932) {
    std::string path = Cp932ToUtf8(cp932);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
