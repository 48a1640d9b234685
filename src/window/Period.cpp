/*
 * Turns a setting in minutes into timer milliseconds, refusing out-of-range values first: 71582
 * minutes give 4294920000, while 71583 would overflow 32 bits.
 */
#include "window/Period.h"

#include "jet/Error.h"

#include <string>

namespace varzelun::window {

std::uint32_t periodFromMinutes(std::int32_t minutes, const char* setting) {
    if (minutes < 0 || minutes > MaxPeriodMinutes)
        throw Error(std::string(setting) + " of " + std::to_string(minutes) + " minutes is outside 0 to " +
                    std::to_string(MaxPeriodMinutes) + " minutes");
    return static_cast<std::uint32_t>(minutes) * 60000u;
}

} // namespace varzelun::window
