// The timer rules the window relies on: 0 never ticks, the same interval keeps the running period,
// a different one starts afresh, and periods longer than a QTimer can wait are chained exactly.
#include "PeriodicTimer.h"

#include "jet/Error.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using varzelun::shell::PeriodicTimer;

// The tests run on real time. Lower bounds on the elapsed time sit a few milliseconds under the
// nominal period to absorb rounding, and the long timeouts of the QTRY macros keep a busy machine
// from failing them.
class PeriodicTimerTest : public QObject {
    Q_OBJECT

private slots:
    void zeroNeverTicks() {
        PeriodicTimer timer;
        QSignalSpy ticks(&timer, &PeriodicTimer::timeout);
        timer.setEnabled(true);
        // The timer is already enabled when the zero arrives, so the zero has to keep it idle by
        // itself; -1 is the answer for a timer with nothing to wait for.
        timer.setInterval(0);
        QCOMPARE(timer.remainingTime(), -1);
        QTest::qWait(150);
        QCOMPARE(ticks.count(), 0);
    }

    void ticksPeriodically() {
        PeriodicTimer timer;
        QSignalSpy ticks(&timer, &PeriodicTimer::timeout);
        timer.setInterval(60);
        timer.setEnabled(true);
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 3, 2000);
        // Three periods of 60 ms make 180 ms. The clock starts just after the timer does, hence
        // 175.
        QVERIFY(clock.elapsed() >= 175);
        timer.setEnabled(false);
        // Long enough for two more ticks at 60 ms, so a timer that ignored setEnabled(false) would
        // push the count past 3.
        QTest::qWait(150);
        QCOMPARE(ticks.count(), 3);
    }

    void sameIntervalKeepsThePeriod() {
        PeriodicTimer timer;
        QSignalSpy ticks(&timer, &PeriodicTimer::timeout);
        timer.setInterval(600);
        timer.setEnabled(true);
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(300);
        timer.setInterval(600); // again: nothing changes, where a restart would tick at 900 ms
        timer.setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, 3000);
        QVERIFY2(clock.elapsed() < 850, qPrintable(QString::number(clock.elapsed())));
    }

    void differentIntervalStartsAfresh() {
        PeriodicTimer timer;
        QSignalSpy ticks(&timer, &PeriodicTimer::timeout);
        timer.setInterval(300);
        timer.setEnabled(true);
        QTest::qWait(200);
        // The clock starts 200 ms into the old period. Had that period run on, the tick would come
        // after about 100 ms; a fresh one of 301 ms clears the bound of 295.
        QElapsedTimer clock;
        clock.start();
        timer.setInterval(301);
        QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, 2000);
        QVERIFY2(clock.elapsed() >= 295, qPrintable(QString::number(clock.elapsed())));
    }

    void longPeriodsAreChainedSegments() {
        PeriodicTimer timer;
        // With segments of at most 40 ms, 250 ms needs six full ones (240) and a rest of 10. A
        // tick at the end of a segment, or a dropped rest, falls short of 245.
        timer.setSegmentLimit(40);
        QSignalSpy ticks(&timer, &PeriodicTimer::timeout);
        QElapsedTimer clock;
        clock.start();
        timer.setInterval(250);
        timer.setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, 2000);
        QVERIFY2(clock.elapsed() >= 245, qPrintable(QString::number(clock.elapsed())));
    }

    void theWholeUnsignedRangeIsKept() {
        PeriodicTimer timer;
        timer.setInterval(4294967295u);
        timer.setEnabled(true);
        QCOMPARE(timer.interval(), 4294967295u);
        // The 5000 ms allow for time passing since the start; LL does the sum in signed 64 bits,
        // as int could not hold the value.
        QVERIFY(timer.remainingTime() > 4294967295LL - 5000);
        QVERIFY(timer.remainingTime() <= 4294967295LL);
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
