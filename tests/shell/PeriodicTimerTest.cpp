// The timer rules the window relies on: 0 never ticks, the same interval keeps the running period,
// a different one starts afresh, ticks follow the previous deadline and missed ones are not made up,
// and periods longer than a QTimer can wait are chained exactly. The timers run on a clock the test
// moves by hand; one test runs on the machine's clock.
#include "ShellFakes.h"

#include "PeriodicTimer.h"

#include "jet/Error.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using varzelun::shell::PeriodicTimer;
using varzelun::shell::testing::ManualClock;

namespace {

struct TimerUnderTest {
    ManualClock clock;
    PeriodicTimer timer{nullptr, clock};
    QSignalSpy ticks{&timer, &PeriodicTimer::timeout};
};

} // namespace

class PeriodicTimerTest : public QObject {
    Q_OBJECT

private slots:
    void zeroNeverTicks() {
        TimerUnderTest t;
        t.timer.setEnabled(true);
        t.timer.setInterval(0);
        QCOMPARE(t.timer.remainingTime(), -1);
        t.clock.advance(49LL * 24 * 3600 * 1000);
        QCOMPARE(t.ticks.count(), 0);
    }

    void ticksPeriodically() {
        TimerUnderTest t;
        t.timer.setInterval(60);
        t.timer.setEnabled(true);
        QCOMPARE(t.timer.remainingTime(), 60);
        t.clock.advance(59);
        QCOMPARE(t.ticks.count(), 0);
        t.clock.advance(1);
        QCOMPARE(t.ticks.count(), 1);
        t.clock.advance(120);
        QCOMPARE(t.ticks.count(), 3);
        QCOMPARE(t.timer.remainingTime(), 60);
        t.timer.setEnabled(false);
        QCOMPARE(t.timer.remainingTime(), -1);
        t.clock.advance(1000);
        QCOMPARE(t.ticks.count(), 3);
    }

    void sameIntervalKeepsThePeriod() {
        TimerUnderTest t;
        t.timer.setInterval(600);
        t.timer.setEnabled(true);
        t.clock.advance(300);
        t.timer.setInterval(600); // again: nothing changes, where a restart would tick at 900 ms
        t.timer.setEnabled(true);
        QCOMPARE(t.timer.remainingTime(), 300);
        t.clock.advance(299);
        QCOMPARE(t.ticks.count(), 0);
        t.clock.advance(1);
        QCOMPARE(t.ticks.count(), 1);
    }

    void differentIntervalStartsAfresh() {
        TimerUnderTest t;
        t.timer.setInterval(300);
        t.timer.setEnabled(true);
        t.clock.advance(200);
        t.timer.setInterval(301);
        QCOMPARE(t.timer.remainingTime(), 301);
        t.clock.advance(300);
        QCOMPARE(t.ticks.count(), 0);
        t.clock.advance(1);
        QCOMPARE(t.ticks.count(), 1);
    }

    void enablingAgainStartsAfresh() {
        TimerUnderTest t;
        t.timer.setInterval(300);
        t.timer.setEnabled(true);
        t.clock.advance(200);
        t.timer.setEnabled(false);
        t.clock.advance(500);
        QCOMPARE(t.ticks.count(), 0);
        t.timer.setEnabled(true);
        QCOMPARE(t.timer.remainingTime(), 300);
        t.clock.advance(300);
        QCOMPARE(t.ticks.count(), 1);
    }

    // A tick that comes late (the program was busy) leaves the next deadline a period after the
    // missed one; when that one has gone by too, the next tick is a full period after the late one.
    void lateTicksKeepTheRhythmAndMissedOnesAreNotMadeUp_data() {
        QTest::addColumn<int>("late");
        QTest::addColumn<int>("nextAfter");
        QTest::newRow("late by less than a period") << 30 << 70;
        QTest::newRow("late by exactly a period") << 100 << 100;
        QTest::newRow("late by several periods") << 350 << 100;
    }

    void lateTicksKeepTheRhythmAndMissedOnesAreNotMadeUp() {
        QFETCH(int, late);
        QFETCH(int, nextAfter);
        TimerUnderTest t;
        t.timer.setInterval(100);
        t.timer.setEnabled(true);
        t.clock.standStill(100 + late);
        QCOMPARE(t.ticks.count(), 0);
        t.clock.advance(0);
        QCOMPARE(t.ticks.count(), 1);
        QCOMPARE(t.timer.remainingTime(), nextAfter);
        t.clock.advance(nextAfter - 1);
        QCOMPARE(t.ticks.count(), 1);
        t.clock.advance(1);
        QCOMPARE(t.ticks.count(), 2);
    }

    void longPeriodsAreChainedSegments_data() {
        QTest::addColumn<qint64>("segmentLimit");
        QTest::addColumn<uint>("interval");
        QTest::newRow("short segments") << qint64{40} << 250u;
        QTest::newRow("the longest interval") << qint64{PeriodicTimer::DefaultSegmentLimit} << 4294967295u;
    }

    void longPeriodsAreChainedSegments() {
        QFETCH(qint64, segmentLimit);
        QFETCH(uint, interval);
        TimerUnderTest t;
        t.timer.setSegmentLimit(segmentLimit);
        t.timer.setInterval(interval);
        t.timer.setEnabled(true);
        QCOMPARE(t.timer.interval(), interval);
        QCOMPARE(t.timer.remainingTime(), qint64{interval});
        t.clock.advance(qint64{interval} - 1);
        QCOMPARE(t.ticks.count(), 0);
        QCOMPARE(t.timer.remainingTime(), 1);
        t.clock.advance(1);
        QCOMPARE(t.ticks.count(), 1);
        t.clock.advance(qint64{interval});
        QCOMPARE(t.ticks.count(), 2);
    }

    // Only a lower bound: a busy machine makes the tick late, never early.
    void theMachinesClockDrivesTheProgramsTimers() {
        PeriodicTimer timer;
        timer.setSegmentLimit(10);
        QSignalSpy ticks(&timer, &PeriodicTimer::timeout);
        QElapsedTimer clock;
        clock.start();
        timer.setInterval(30);
        timer.setEnabled(true);
        QVERIFY(ticks.wait(60000));
        QVERIFY2(clock.elapsed() >= 30, qPrintable(QString::number(clock.elapsed())));
    }

    void periodFromMinutes_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<qint64>("milliseconds"); // -1: fails
        QTest::newRow("zero") << 0 << qint64{0};
        QTest::newRow("one") << 1 << qint64{60000};
        // 71582 x 60000 = 4294920000 still fits an unsigned 32-bit interval, whose largest value
        // is 4294967295; one minute more gives 4294980000, which does not.
        QTest::newRow("largest") << 71582 << qint64{4294920000};
        QTest::newRow("past the limit") << 71583 << qint64{-1};
        QTest::newRow("negative") << -5 << qint64{-1};
    }

    void periodFromMinutes() {
        QFETCH(int, minutes);
        QFETCH(qint64, milliseconds);
        if (milliseconds >= 0) {
            QCOMPARE(qint64{varzelun::shell::periodFromMinutes(minutes, "CycleTime")}, milliseconds);
            return;
        }
        try {
            varzelun::shell::periodFromMinutes(minutes, "CycleTime");
            QFAIL("no failure");
        } catch (const varzelun::Error& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("CycleTime of %1 minutes is outside 0 to 71582 minutes").arg(minutes));
        }
    }
};

// Timers and signals need an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(PeriodicTimerTest)
#include "PeriodicTimerTest.moc"
