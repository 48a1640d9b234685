// The run-time integer conversion that turns a field's display text into a number.
//
// Accepted: optional leading blanks (spaces only), an optional "+" or "-", then either decimal digits
// or hexadecimal digits after "$", "x", "X", "0x" or "0X". Decimal values must lie in the signed
// 32-bit range. Hexadecimal values may use all 32 bits and are read as the bits of a 32-bit value
// ("$FFFFFFFF" is -1, "$80000000" is -2147483648); a sign then negates those bits ("-$1" is -1).
// Nothing may follow the digits, not even blanks.
#pragma once

#include <cstdint>
#include <string_view>

namespace varzelun::review {

// Throws varzelun::Error "'<text>' is not a valid integer value" for anything else.
std::int32_t strToInt(std::string_view text);

} // namespace varzelun::review
