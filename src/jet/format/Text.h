// Jet 4 text to UTF-8: plain UCS-2LE, or "Unicode compression" (a value starting FF FE in which single
// bytes are characters U+0001..U+00FF and a 00 byte toggles to two-byte characters and back).
// Surrogate pairs become one four-byte UTF-8 character; a lone surrogate becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varzelun::jet {

// Appends the decoded text to `out`. A trailing odd byte of a UCS-2 run is dropped.
void appendJetText(const std::uint8_t* bytes, std::size_t size, std::string& out);
// UCS-2LE only (names in table definitions, which are never compressed).
void appendUcs2Text(const std::uint8_t* bytes, std::size_t size, std::string& out);

} // namespace varzelun::jet
