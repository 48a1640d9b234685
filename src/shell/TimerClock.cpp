#include "TimerClock.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>

namespace varzelun::shell {

namespace {

class TimerAlarm final : public Alarm {
public:
    TimerAlarm() {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Alarm::rang);
    }

    void start(std::int64_t milliseconds) override {
        m_timer.start(static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, MaxWait)));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public TimerClock {
public:
    std::int64_t now() const override { return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs(); }
    std::unique_ptr<Alarm> makeAlarm() override { return std::make_unique<TimerAlarm>(); }
};

} // namespace

TimerClock& systemClock() {
    static SystemClock clock;
    return clock;
}

} // namespace varzelun::shell
