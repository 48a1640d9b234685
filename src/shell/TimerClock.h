// Where the window's timers (PeriodicTimer) get the time and their wake-ups. The program runs on
// systemClock(): the monotonic clock and Qt's precise timers. Tests hand the timers a clock that
// moves only when told to (ManualClock in the shell tests), so what they check does not depend on how
// busy the machine is.
#pragma once

#include <QObject>

#include <cstdint>
#include <limits>
#include <memory>

namespace varzelun::shell {

// One pending wake-up at most: start() replaces the one set before it; rang() is emitted once per start.
class Alarm : public QObject {
    Q_OBJECT

public:
    // The longest wait of one start(); QTimer takes int milliseconds.
    static constexpr std::int64_t MaxWait = std::numeric_limits<int>::max();

    using QObject::QObject;

    // Rings after 0 to MaxWait milliseconds.
    virtual void start(std::int64_t milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void rang();
};

class TimerClock {
public:
    virtual ~TimerClock() = default;

    // Nanoseconds on a clock that never goes back; only differences mean anything.
    virtual std::int64_t now() const = 0;
    // An alarm on this clock; the clock outlives it.
    virtual std::unique_ptr<Alarm> makeAlarm() = 0;
};

// The monotonic clock of the machine, with alarms that are single-shot precise QTimers.
TimerClock& systemClock();

} // namespace varzelun::shell
