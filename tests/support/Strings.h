// Texts for tests.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace varzelun::testsupport {

// `piece` written `times` times in a row.
inline std::string repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The lines of `text`, without their line ends.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

} // namespace varzelun::testsupport
