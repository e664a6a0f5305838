#include "model/windows_text.h"

#include <cstdio>

#include <windows.h>

std::wstring Utf8ToWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int nLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(nLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), nLength);
    return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int nLength =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(nLength), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), nLength, nullptr,
                        nullptr);
    return utf8;
}

std::string DescribeWindowsError(unsigned long nError) {
    wchar_t text[512];
    DWORD nLength = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, nError,
                                   MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text / sizeof *text,
                                   nullptr);
    if (nLength == 0)
        nLength = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, nError, 0, text,
                                 sizeof text / sizeof *text, nullptr);
    while (nLength > 0 && (text[nLength - 1] == L'\n' || text[nLength - 1] == L'\r' || text[nLength - 1] == L' '))
        --nLength;
    if (nLength == 0) {
        char code[32];
        std::snprintf(code, sizeof code, "Windows error 0x%08lX", nError);
        return code;
    }
    return WideToUtf8(std::wstring_view(text, nLength));
}
