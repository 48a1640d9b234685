// A timer's period from a setting in minutes.
#pragma once

#include "review/Messages.h"

#include <cstdint>

namespace varzelun::window {

using review::MaxPeriodMinutes;

// minutes x 60000 milliseconds. Throws varzelun::Error for a negative count or one past
// MaxPeriodMinutes: "<setting> of <minutes> minutes is outside 0 to 71582 minutes".
std::uint32_t periodFromMinutes(std::int32_t minutes, const char* setting);

} // namespace varzelun::window
