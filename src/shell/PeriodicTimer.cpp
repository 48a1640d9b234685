#include "PeriodicTimer.h"

#include "jet/Error.h"

#include <algorithm>
#include <string>

namespace varzelun::shell {

PeriodicTimer::PeriodicTimer(QObject* parent) : QObject(parent) {
    m_segment.setSingleShot(true);
    m_segment.setTimerType(Qt::PreciseTimer);
    connect(&m_segment, &QTimer::timeout, this, &PeriodicTimer::segmentElapsed);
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

std::int64_t PeriodicTimer::remainingTime() const {
    if (!m_enabled || m_interval == 0)
        return -1;
    return m_deadline.remainingTime();
}

void PeriodicTimer::setSegmentLimit(std::int64_t milliseconds) {
    m_segmentLimit = std::max<std::int64_t>(1, milliseconds);
    if (m_segment.isActive())
        armSegment();
}

// Starts a full period from now.
void PeriodicTimer::startPeriod() {
    m_segment.stop();
    if (!m_enabled || m_interval == 0)
        return;
    m_deadline = QDeadlineTimer(std::int64_t{m_interval}, Qt::PreciseTimer);
    armSegment();
}

void PeriodicTimer::armSegment() {
    const std::int64_t left = std::max<std::int64_t>(0, m_deadline.remainingTime());
    m_segment.start(static_cast<int>(std::min(left, m_segmentLimit)));
}

void PeriodicTimer::segmentElapsed() {
    if (!m_enabled || m_interval == 0)
        return;
    if (!m_deadline.hasExpired()) {
        armSegment();
        return;
    }
    // The next period runs from this deadline; if it is already over too (a handler or the machine
    // stood still for a whole period), it runs from now instead of ticking twice in a row.
    const std::int64_t next = m_deadline.deadlineNSecs() + std::int64_t{m_interval} * 1000000;
    const std::int64_t now = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
    m_deadline.setPreciseDeadline(0, next > now ? next : now + std::int64_t{m_interval} * 1000000, Qt::PreciseTimer);
    armSegment();
    // Armed before the handler runs: a handler that opens a modal box must not stop the timer.
    emit timeout();
}

} // namespace varzelun::shell

namespace varzelun::shell {

std::uint32_t periodFromMinutes(std::int32_t minutes, const char* setting) {
    if (minutes < 0 || minutes > MaxPeriodMinutes)
        throw Error(std::string(setting) + " of " + std::to_string(minutes) + " minutes is outside 0 to " +
                    std::to_string(MaxPeriodMinutes) + " minutes");
    return static_cast<std::uint32_t>(minutes) * 60000u;
}

} // namespace varzelun::shell
