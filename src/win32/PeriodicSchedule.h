// The period of a window timer (`Timer`, `Timer1`, the tray's cycling) kept against a millisecond
// clock. The system's timer holds at most about 24.8 days and drifts over long waits, so it is armed
// for segments of at most LongestSegmentMs, and each expiry asks whether the period is over.
//
// What the window's handlers rely on (window/Timer.h): an interval of 0 never ticks; setting the
// interval it already has, or enabling an enabled timer, changes nothing; a different interval
// starts the period afresh at that moment.
#pragma once

#include <cstdint>
#include <optional>

namespace varzelun::win32 {

class PeriodicSchedule {
public:
    static constexpr std::uint32_t LongestSegmentMs = 60 * 60 * 1000;

    // Both return true when the period started afresh (or stopped): the system timer is armed again.
    bool setInterval(std::uint32_t milliseconds, std::uint64_t now);
    bool setEnabled(bool on, std::uint64_t now);

    // How long to arm the system timer for from `now`, or nothing: the timer stands still.
    std::optional<std::uint32_t> nextDelay(std::uint64_t now) const;
    // At an expiry of the system timer: true when the period is over; the next one then runs from its
    // deadline, or from `now` when that is past too (a handler or the machine stood still for a whole
    // period), so that a late timer ticks once, not twice in a row.
    bool elapsed(std::uint64_t now);

private:
    void startPeriod(std::uint64_t now);

    std::uint32_t m_interval = 0;
    bool m_enabled = false;
    std::uint64_t m_deadline = 0;
};

} // namespace varzelun::win32
