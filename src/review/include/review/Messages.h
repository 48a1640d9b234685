// Facts about what the user reads that the desktop program and varzelun-deck share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varzelun::review {

// The longest timer period in minutes whose product with 60000 still fits in 32 unsigned bits: the
// most a CycleTime or CyclePayam can be.
inline constexpr std::int32_t MaxPeriodMinutes = 71582;

// The text of the error box for a failure's message (UTF-8): a full stop is appended when the last
// character's code is higher than that of "." (so not after ".", ")", "!" or a blank).
inline std::string errorBoxText(std::string_view message) {
    std::string text(message);
    // The last byte of a multi-byte UTF-8 character is at least 0x80, so it counts as higher too.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text.push_back('.');
    }
    return text;
}

} // namespace varzelun::review
