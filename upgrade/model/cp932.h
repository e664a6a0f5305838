// Conversion of the program's CP932 (Japanese Windows code page) byte strings to UTF-8,
// for showing texts and for opening the files that common.txt names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True for the first byte of a double-byte character (81 to 9F and E0 to FC): the byte after
// it belongs to the same character, whatever it is.
bool IsCp932LeadByte(unsigned char byte);

// A byte that does not form a CP932 character becomes U+FFFD; the rest is kept.
std::string Cp932ToUtf8(std::string_view cp932);

// Where the first byte that forms no CP932 character stands in cp932 (a byte of no
// character, a lead byte without its trail byte), or nothing when every byte does.
std::optional<std::size_t> FindNonCp932Byte(std::string_view cp932);

// A file name written in common.txt as a path for this system: decoded first, so that a 5C
// trail byte of a double-byte character stays part of its character, then every backslash
// becomes a folder separator.
std::string Cp932FileNameToPath(std::string_view cp932);
