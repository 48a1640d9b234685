#include "PeriodicSchedule.h"

#include <algorithm>

namespace varzelun::win32 {

bool PeriodicSchedule::setInterval(std::uint32_t milliseconds, std::uint64_t now) {
    if (milliseconds == m_interval)
        return false;
    m_interval = milliseconds;
    startPeriod(now);
    return true;
}

bool PeriodicSchedule::setEnabled(bool on, std::uint64_t now) {
    if (on == m_enabled)
        return false;
    m_enabled = on;
    startPeriod(now);
    return true;
}

void PeriodicSchedule::startPeriod(std::uint64_t now) {
    m_deadline = now + m_interval;
}

std::optional<std::uint32_t> PeriodicSchedule::nextDelay(std::uint64_t now) const {
    if (!m_enabled || m_interval == 0)
        return std::nullopt;
    const std::uint64_t left = m_deadline > now ? m_deadline - now : 0;
    // The system timer takes at least 10 ms (USER_TIMER_MINIMUM); a deadline already due comes next.
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(left, 10, LongestSegmentMs));
}

bool PeriodicSchedule::elapsed(std::uint64_t now) {
    if (!m_enabled || m_interval == 0 || now < m_deadline)
        return false;
    const std::uint64_t next = m_deadline + m_interval;
    m_deadline = next > now ? next : now + m_interval;
    return true;
}

} // namespace varzelun::win32
