// Text as the writer stores it: UTF-8 in, UTF-16 code units counted against column limits, and
// Jet 4's "Unicode compression" where it saves space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varzelun::jet {

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) into UTF-16 code
// units; nullopt when `text` is not UTF-8.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);

// As above, into `units` (reused by callers that convert many values); false when not UTF-8.
bool utf8ToUtf16(std::string_view text, std::u16string& units);

// Byte offset of the first byte that is not part of valid UTF-8, or nullopt when all of it is valid.
std::optional<std::size_t> firstInvalidUtf8(std::string_view text);

// Appends the UTF-8 bytes of the code point `c` (at most U+10FFFF, no surrogate) to `out`.
void appendUtf8(char32_t c, std::string& out);

// The number of UTF-16 code units of `text` (as utf8ToUtf16 gives them, without making them), or
// nullopt when `text` is not UTF-8.
std::optional<std::size_t> utf16Units(std::string_view text);

// The bytes Jet 4 stores for a Text or Memo value: FF FE and one byte per character when
// `compressible` and every unit is in U+0001..U+00FF and there are at least 3 of them; UCS-2LE
// otherwise.
std::vector<std::uint8_t> encodeJetText(const std::u16string& text, bool compressible);
// The same bytes, into `out`.
void encodeJetText(const std::u16string& text, bool compressible, std::string& out);

} // namespace varzelun::jet
