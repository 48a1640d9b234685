// Whole numbers as card decks hold them: the range of a Long column (card IDs and due keys are
// Longs) and the decimal text that word lists and command lines give them in.
//
//   const auto id = parseInteger("42");             // 42; nullopt for "4x", "" or an overflow
//   if (id && *id >= LongLow && *id <= LongHigh) { ... }
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varzelun::deck {

// The values a Long column (32 bits) holds, as card IDs and due keys are.
inline constexpr std::int64_t LongLow = -2147483648LL;
inline constexpr std::int64_t LongHigh = 2147483647LL;

// Decimal integer with an optional sign and nothing else; nullopt otherwise (also on overflow).
std::optional<std::int64_t> parseInteger(std::string_view text);

} // namespace varzelun::deck
