// Case-insensitive comparison of names the way Jet and the connection string compare them: ASCII
// letters only, every other byte (UTF-8 included) as it is.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace varzelun::jet {

constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return lowerAscii(c); });
    return text;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

} // namespace varzelun::jet
