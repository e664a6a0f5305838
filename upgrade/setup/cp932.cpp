// CP932 to UTF-8 through the iconv of the C library, or on Windows through the system's own
// code page 932.
#include "setup/cp932.h"

#include <algorithm>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

#ifdef _WIN32

#include <windows.h>

#include "setup/windows_text.h"

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    std::size_t i = 0;
    while (i < cp932.size()) {
        const auto byte = static_cast<unsigned char>(cp932[i]);
        if (byte < 0x80) {
            out += cp932[i++];
            continue;
        }
        // One character at a time, so that a byte that forms none is replaced alone, as the
        // iconv path does.
        const int nBytes = IsDBCSLeadByteEx(932, byte) && i + 1 < cp932.size() ? 2 : 1;
        // The system gives the five single bytes that are no Shift-JIS character code points of
        // their own (a control character, private-use characters); they are replaced here as
        // everywhere else.
        const bool bNoCharacter = nBytes == 1 && (byte == 0x80 || byte == 0xA0 || byte >= 0xFD);
        wchar_t wide[2];
        const int nWide =
            bNoCharacter ? 0 : MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data() + i, nBytes, wide, 2);
        if (nWide > 0) {
            out += WideToUtf8(std::wstring_view(wide, static_cast<std::size_t>(nWide)));
            i += static_cast<std::size_t>(nBytes);
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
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
    char buffer[256];
    char* in = const_cast<char*>(cp932.data());
    std::size_t inLeft = cp932.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t result = iconv(converter.Get(), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ or EINVAL (a lead byte at the end): replace one byte and go on.
        out += kReplacement;
        ++in;
        --inLeft;
    }
    return out;
}

#endif

std::string Cp932FileNameToPath(std::string_view cp932) {
    std::string path = Cp932ToUtf8(cp932);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
