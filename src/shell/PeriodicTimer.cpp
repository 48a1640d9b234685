#include "PeriodicTimer.h"

#include <algorithm>
#include <string>

namespace varzelun::shell {

namespace {

constexpr std::int64_t NanosecondsPerMillisecond = 1000000;

} // namespace

PeriodicTimer::PeriodicTimer(QObject* parent, TimerClock& clock)
    : QObject(parent), m_clock(clock), m_segment(clock.makeAlarm()) {
    connect(m_segment.get(), &Alarm::rang, this, &PeriodicTimer::segmentElapsed);
}

void PeriodicTimer::setInterval(std::uint32_t milliseconds) {
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    startPeriod();
}

void PeriodicTimer::setEnabled(bool on) {
    if (on == m_enabled)
        return;
    m_enabled = on;
    startPeriod();
}

// Rounded up, so that a timer with any time left never says 0.
std::int64_t PeriodicTimer::remainingTime() const {
    if (!m_enabled || m_interval == 0)
        return -1;
    const std::int64_t left = m_deadline - m_clock.now();
    return left <= 0 ? 0 : (left + NanosecondsPerMillisecond - 1) / NanosecondsPerMillisecond;
}

void PeriodicTimer::setSegmentLimit(std::int64_t milliseconds) {
    m_segmentLimit = std::max<std::int64_t>(1, milliseconds);
    if (m_segment->isActive())
        armSegment();
}

// Starts a full period from now.
void PeriodicTimer::startPeriod() {
    m_segment->stop();
    if (!m_enabled || m_interval == 0)
        return;
    m_deadline = m_clock.now() + std::int64_t{m_interval} * NanosecondsPerMillisecond;
    armSegment();
}

void PeriodicTimer::armSegment() {
    m_segment->start(std::min(remainingTime(), m_segmentLimit));
}

void PeriodicTimer::segmentElapsed() {
    if (!m_enabled || m_interval == 0)
        return;
    const std::int64_t now = m_clock.now();
    if (now < m_deadline) {
        armSegment();
        return;
    }
    // The next period runs from this deadline; if it is already over too (a handler or the machine
    // stood still for a whole period), it runs from now instead of ticking twice in a row.
    const std::int64_t period = std::int64_t{m_interval} * NanosecondsPerMillisecond;
    const std::int64_t next = m_deadline + period;
    m_deadline = next > now ? next : now + period;
    armSegment();
    // Armed before the handler runs: a handler that opens a modal box must not stop the timer.
    emit timeout();
}

} // namespace varzelun::shell
