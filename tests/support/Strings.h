// Texts for tests.
#pragma once

#include <cstddef>
#include <string>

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

} // namespace varzelun::testsupport
