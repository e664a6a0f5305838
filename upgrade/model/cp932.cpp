// CP932 to UTF-8 through the iconv of the C library; on Windows through the system's own code
// page 932, and in the web page through the browser's, whose "shift_jis" decoder is Windows-31J
// (emscripten's C library knows no CP932).
#include "model/cp932.h"

#include <algorithm>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

#if defined(_WIN32) || defined(__EMSCRIPTEN__)

#ifdef _WIN32
#include <windows.h>

#include "model/windows_text.h"
#else
#include <emscripten.h>

// The UTF-8 of the one character in bytes[0, size), written to utf8 (room for capacity bytes
// and a closing zero), decoded by the browser; its length, or -1 when the bytes form no
// character.
EM_JS(int, DecodeCp932InBrowser, (const char* bytes, int size, char* utf8, int capacity), {
  const decoder = new TextDecoder('shift_jis', { fatal: true });
  let text;
  try {
    text = decoder.decode(HEAPU8.slice(bytes, bytes + size));
  } catch (e) {
    return -1;
  }
  return stringToUTF8(text, utf8, capacity + 1);
});
#endif

namespace {

// The character at cp932[i] in UTF-8 and the count of its bytes; empty when the byte there
// forms no character, which is then to be stepped over alone, as the iconv path does.
std::string DecodeCharacter(std::string_view cp932, std::size_t i, std::size_t& nBytes) {
    const auto byte = static_cast<unsigned char>(cp932[i]);
    // The system gives the five single bytes that are no Shift-JIS character code points of
    // their own (a control character, private-use characters), and the browser 80 as U+0080;
    // they are replaced here as everywhere else.
    if (byte == 0x80 || byte == 0xA0 || byte >= 0xFD) {
        nBytes = 1;
        return {};
    }
#ifdef _WIN32
    nBytes = IsDBCSLeadByteEx(932, byte) && i + 1 < cp932.size() ? 2 : 1;
    wchar_t wide[2];
    const int nWide = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data() + i, static_cast<int>(nBytes), wide, 2);
    return nWide > 0 ? WideToUtf8(std::wstring_view(wide, static_cast<std::size_t>(nWide))) : std::string();
#else
    nBytes = IsCp932LeadByte(byte) && i + 1 < cp932.size() ? 2 : 1;
    char utf8[8];
    const int nLength = DecodeCp932InBrowser(cp932.data() + i, static_cast<int>(nBytes), utf8, sizeof utf8 - 1);
    return nLength > 0 ? std::string(utf8, static_cast<std::size_t>(nLength)) : std::string();
#endif
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    std::size_t i = 0;
    while (i < cp932.size()) {
        if (static_cast<unsigned char>(cp932[i]) < 0x80) {
            out += cp932[i++];
            continue;
        }
        std::size_t nBytes = 0;
        const std::string character = DecodeCharacter(cp932, i, nBytes);
        if (!character.empty()) {
            out += character;
            i += nBytes;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

std::optional<std::size_t> FindNonCp932Byte(std::string_view cp932) {
    std::size_t i = 0;
    while (i < cp932.size()) {
        if (static_cast<unsigned char>(cp932[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t nBytes = 0;
        if (DecodeCharacter(cp932, i, nBytes).empty()) return i;
        i += nBytes;
    }
    return std::nullopt;
}

#else

#include <cerrno>

#include <iconv.h>

namespace {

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
#endif

bool IsCp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

std::string Cp932FileNameToPath(std::string_view cp932) {
    std::string path = Cp932ToUtf8(cp932);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
