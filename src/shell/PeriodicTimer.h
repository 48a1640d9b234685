// A periodic timer over the whole unsigned 32-bit range of milliseconds (about 49.7 days), which is
// longer than a QTimer can wait: a long period is waited for in a chain of shorter QTimer segments
// towards one deadline on the monotonic clock. The clock and the segments come from a TimerClock
// (systemClock() in the program; tests move a clock of their own).
//
// What the window relies on:
// - an interval of 0 never ticks, enabled or not;
// - setting the interval it already has, or enabling an enabled timer, changes nothing: the running
//   period goes on;
// - a different interval starts the period afresh at that moment (when enabled);
// - ticks follow each other at the interval, measured from the previous deadline; a tick missed (the
//   machine slept) is not made up, the next one comes a full period later.
#pragma once

#include "TimerClock.h"

#include "window/Period.h"
#include "window/Timer.h"

#include <QObject>

#include <cstdint>
#include <memory>

namespace varzelun::shell {

class PeriodicTimer : public QObject, public window::Timer {
    Q_OBJECT

public:
    // The longest wait of one segment.
    static constexpr std::int64_t DefaultSegmentLimit = Alarm::MaxWait;

    explicit PeriodicTimer(QObject* parent = nullptr, TimerClock& clock = systemClock());

    std::uint32_t interval() const { return m_interval; }
    bool enabled() const { return m_enabled; }
    void setInterval(std::uint32_t milliseconds) override;
    void setEnabled(bool on) override;

    // Milliseconds until the next tick, or -1 when none is due (disabled or interval 0).
    std::int64_t remainingTime() const;
    // Tests shorten the segments to see the chain at work.
    void setSegmentLimit(std::int64_t milliseconds);

signals:
    void timeout();

private:
    void startPeriod();
    void armSegment();
    void segmentElapsed();

    TimerClock& m_clock;
    std::unique_ptr<Alarm> m_segment;
    std::int64_t m_deadline = 0; // nanoseconds on m_clock
    std::uint32_t m_interval = 0;
    bool m_enabled = false;
    std::int64_t m_segmentLimit = DefaultSegmentLimit;
};

} // namespace varzelun::shell

namespace varzelun::shell {

using window::MaxPeriodMinutes;
using window::periodFromMinutes;

} // namespace varzelun::shell
