// Texts at the Windows system calls, which take UTF-16. The program's own paths and texts are
// UTF-8: its manifest asks Windows for UTF-8 as the program's code page, so that the command
// line, std::filesystem and Qt's local 8-bit names agree with the names decoded here. Built
// for Windows only.
#pragma once

#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// The system's own words for a Windows error code (GetLastError), in UTF-8, without the
// line end Windows puts after them; the code in hexadecimal when the system has none.
std::string DescribeWindowsError(unsigned long nError);
