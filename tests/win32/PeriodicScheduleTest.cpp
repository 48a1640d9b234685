// The window timers' periods on a clock the test moves: what the handlers rely on (0 never ticks,
// the same interval or a second enabling keeps the running period, a new interval starts afresh),
// periods longer than the system's timer holds, and a timer that comes late.
#include "PeriodicSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace varzelun::win32 {
namespace {

constexpr std::uint64_t Start = 1'000'000;
constexpr std::uint32_t Minute = 60'000;

// Runs the system timer as the window would: armed for nextDelay, expiring then, until `until`;
// returns the times at which the period was over.
std::vector<std::uint64_t> run(PeriodicSchedule& schedule, std::uint64_t from, std::uint64_t until) {
    std::vector<std::uint64_t> ticks;
    std::uint64_t now = from;
    for (int expiries = 0; expiries < 100'000; ++expiries) {
        const auto delay = schedule.nextDelay(now);
        if (!delay || now + *delay > until)
            break;
        now += *delay;
        if (schedule.elapsed(now))
            ticks.push_back(now);
    }
    return ticks;
}

TEST(PeriodicScheduleTest, AnIntervalOfZeroNeverTicks) {
    PeriodicSchedule schedule;
    schedule.setInterval(0, Start);
    schedule.setEnabled(true, Start);
    EXPECT_FALSE(schedule.nextDelay(Start));
    EXPECT_FALSE(schedule.elapsed(Start + 100 * Minute));
}

TEST(PeriodicScheduleTest, TicksAtTheEndOfEachPeriod) {
    PeriodicSchedule schedule;
    schedule.setInterval(20 * Minute, Start);
    schedule.setEnabled(true, Start);
    EXPECT_EQ(run(schedule, Start, Start + 61 * Minute),
              (std::vector<std::uint64_t>{Start + 20 * Minute, Start + 40 * Minute, Start + 60 * Minute}));
}

TEST(PeriodicScheduleTest, TheSameIntervalOrASecondEnablingKeepsThePeriod) {
    PeriodicSchedule schedule;
    schedule.setInterval(20 * Minute, Start);
    schedule.setEnabled(true, Start);
    EXPECT_FALSE(schedule.setInterval(20 * Minute, Start + 15 * Minute));
    EXPECT_FALSE(schedule.setEnabled(true, Start + 15 * Minute));
    EXPECT_EQ(schedule.nextDelay(Start + 15 * Minute), 5 * Minute);
}

TEST(PeriodicScheduleTest, ANewIntervalStartsAFullPeriodThen) {
    PeriodicSchedule schedule;
    schedule.setInterval(20 * Minute, Start);
    schedule.setEnabled(true, Start);
    EXPECT_TRUE(schedule.setInterval(30 * Minute, Start + 15 * Minute));
    EXPECT_EQ(run(schedule, Start + 15 * Minute, Start + 50 * Minute),
              (std::vector<std::uint64_t>{Start + 45 * Minute}));
}

// 71,582 minutes is the longest setting; the system's timer holds at most about 24.8 days.
TEST(PeriodicScheduleTest, APeriodLongerThanTheSystemTimerHoldsEndsOnTime) {
    const std::uint32_t longest = 71'582u * Minute;
    PeriodicSchedule schedule;
    schedule.setInterval(longest, Start);
    schedule.setEnabled(true, Start);
    EXPECT_LE(*schedule.nextDelay(Start), PeriodicSchedule::LongestSegmentMs);
    EXPECT_EQ(run(schedule, Start, Start + longest + Minute), (std::vector<std::uint64_t>{Start + longest}));
}

TEST(PeriodicScheduleTest, ALateTimerTicksOnceAndGoesOnFromThen) {
    PeriodicSchedule schedule;
    schedule.setInterval(Minute, Start);
    schedule.setEnabled(true, Start);
    // The machine stood still for three periods.
    EXPECT_TRUE(schedule.elapsed(Start + 3 * Minute + 500));
    EXPECT_FALSE(schedule.elapsed(Start + 3 * Minute + 600));
    EXPECT_EQ(schedule.nextDelay(Start + 3 * Minute + 600), Minute - 100);
}

TEST(PeriodicScheduleTest, ADisabledTimerStandsStill) {
    PeriodicSchedule schedule;
    schedule.setInterval(Minute, Start);
    EXPECT_FALSE(schedule.nextDelay(Start));
    schedule.setEnabled(true, Start);
    schedule.setEnabled(false, Start + 10);
    EXPECT_FALSE(schedule.nextDelay(Start + 10));
    EXPECT_FALSE(schedule.elapsed(Start + 2 * Minute));
}

} // namespace
} // namespace varzelun::win32
