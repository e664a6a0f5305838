// Helpers shared by the heptapak tests: byte strings written as hex text.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace heptapak::testing {

using Bytes = std::vector<std::uint8_t>;

// "F0 7D 00" -> {0xF0, 0x7D, 0x00}
inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) bytes.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
    return bytes;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

}  // namespace heptapak::testing
