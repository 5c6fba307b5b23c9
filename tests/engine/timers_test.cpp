// Timer hits, multirate steps, the firing tolerance, rollback and bad timer settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "run_data/timers.h"

namespace kiv {
namespace {

// Sets the ratios of timers 1, 2, ... in order, marks the used ones and starts the table. Starting
// must succeed and reset the given time to 0.
TimerTable started(float base_step, std::vector<int> ratios, std::vector<int> used) {
    TimerTable timers;
    timers.base_step = base_step;
    resize_timers(timers, int(ratios.size()));
    for (int nr = 1; nr <= timers.count(); ++nr)
        EXPECT_TRUE(set_timer_ratio(timers, nr, ratios[size_t(nr - 1)]).accepted);
    for (int nr : used) EXPECT_TRUE(mark_timer_in_use(timers, nr));
    float time = 1.0f;
    std::string message;
    EXPECT_EQ(StartTimers(timers, time, message), Status::Ok) << message;
    EXPECT_EQ(time, 0.0f);
    return timers;
}

TEST(Timers, StartFiresUsedTimersAtZero) {
    // Timer 1 fires at 0, counts one tick and next hits at 3 * 0.1. Timer 2 is unused and does not
    // fire.
    TimerTable timers = started(0.1f, {3, 1}, {1});
    EXPECT_TRUE(IsFired(timers, 1));
    EXPECT_FALSE(IsFired(timers, 2));
    EXPECT_EQ(timers.slots[0].ticks, 1);
    EXPECT_EQ(timers.slots[0].next_hit, 3.0f * 0.1f);
}

// Each hit must equal float(3 * tick) * 0.1 exactly. After 100 hits the next one is tick 101, that
// is 303 * 0.1.
TEST(Timers, HitsAreComputedFromTheTickCountNotSummed) {
    TimerTable timers = started(0.1f, {3}, {1});
    float summed = 0.0f;
    for (int tick = 1; tick <= 100; ++tick) {
        // The limit of 1e30 lies past every hit, so the hit itself comes back.
        const float t = NextTimerHit(timers, 1e30f);
        summed += 3.0f * 0.1f;
        ASSERT_EQ(t, float(3 * tick) * 0.1f) << "hit " << tick;
        ClearFired(timers);
        ASSERT_TRUE(FireTimers(timers, t));
    }
    EXPECT_EQ(timers.slots[0].next_hit, float(303) * 0.1f);
    EXPECT_NE(summed, float(300) * 0.1f); // the sum of 100 additions drifts; the ticks do not
}

TEST(Timers, MultirateStepsMeetEveryHit) {
    // Periods of 0.2 and 0.3 merge into one sequence of hits. Both fire at their common multiples
    // 0.6 and 1.2.
    TimerTable timers = started(0.1f, {2, 3}, {1, 2});
    struct Hit {
        float t;
        bool first, second;
    };
    const Hit expected[] = {{0.2f, true, false}, {0.3f, false, true}, {0.4f, true, false},
                            {0.6f, true, true},  {0.8f, true, false}, {0.9f, false, true},
                            {1.0f, true, false}, {1.2f, true, true}};
    float t = 0.0f;
    for (const Hit& hit : expected) {
        // The result is the earlier of the limit and the next hit of any used timer.
        t = NextTimerHit(timers, t + 1.0f); // an integration interval longer than any period
        EXPECT_NEAR(t, hit.t, 1e-6f);
        ClearFired(timers);
        EXPECT_TRUE(FireTimers(timers, t));
        EXPECT_EQ(IsFired(timers, 1), hit.first) << t;
        EXPECT_EQ(IsFired(timers, 2), hit.second) << t;
    }
}

TEST(Timers, UnusedTimerNeverLimitsTheStepNorFires) {
    // Timer 1 has period 0.5. Timer 2's 0.1 period would be hit first, but it is unused.
    TimerTable timers = started(0.1f, {5, 1}, {1});
    // A limit before the first hit is returned as it is.
    EXPECT_EQ(NextTimerHit(timers, 0.05f), 0.05f);
    EXPECT_EQ(NextTimerHit(timers, 1.0f), 0.5f);
    ClearFired(timers);
    EXPECT_FALSE(FireTimers(timers, 0.2f));
    EXPECT_FALSE(IsFired(timers, 2));
    EXPECT_EQ(highest_timer_in_use(timers), 1);
}

TEST(Timers, HitJustAfterTheStepEndStillFires) {
    TimerTable timers = started(0.1f, {1}, {1});
    const float hit = timers.slots[0].next_hit;
    ClearFired(timers);
    // Dividing by 1.000002 stays below the tolerance and does not fire, while the next float below
    // the hit does.
    EXPECT_FALSE(FireTimers(timers, hit / 1.000002f));
    EXPECT_TRUE(FireTimers(timers, std::nextafter(hit, 0.0f)));
}

TEST(Timers, RolledBackAttemptRestoresTheTick) {
    TimerTable timers = started(0.1f, {2, 3}, {1, 2});
    ClearFired(timers);
    ASSERT_TRUE(FireTimers(timers, 0.2f));
    // The snapshot holds the ticks and hits after the 0.2 firing. The 0.3 attempt advances timer 2
    // and is then undone.
    const TimerTable before = timers;
    ClearFired(timers);
    ASSERT_TRUE(FireTimers(timers, 0.3f));
    UnfireTimers(timers);
    for (int i = 0; i < timers.count(); ++i) {
        EXPECT_EQ(timers.slots[size_t(i)].ticks, before.slots[size_t(i)].ticks);
        EXPECT_EQ(timers.slots[size_t(i)].next_hit, before.slots[size_t(i)].next_hit);
        // Unfiring leaves no fired flag set, not even timer 1's from the snapshot.
        EXPECT_FALSE(timers.slots[size_t(i)].fired);
    }
}

TEST(Timers, UsedTimerThatCannotAdvanceIsRefused) {
    struct Case {
        float base_step;
        int ratio;
        bool used;
        Status status;
        const char* message;
    };
    const Case cases[] = {
        {0.1f, 0, true, Status::TimerSetting,
         "Ratio of timer 2 must be at least 1 when the timer is used\n"},
        {0.0f, 1, true, Status::TimerSetting,
         "Base timer step size must be greater than 0 when timers are used\n"},
        {0.0f, 0, false, Status::Ok, ""}, // only timer 2 is at fault, and no block uses any timer
    };
    for (const Case& c : cases) {
        TimerTable timers;
        timers.base_step = c.base_step;
        resize_timers(timers, 2);
        // Timer 2's ratio is set directly, bypassing set_timer_ratio, so StartTimers is the one to
        // refuse a 0 ratio.
        timers.slots[1].ratio = c.ratio;
        if (c.used) mark_timer_in_use(timers, 2);
        float time = 3.0f;
        std::string message;
        EXPECT_EQ(StartTimers(timers, time, message), c.status);
        EXPECT_EQ(message, c.message);
        // A refused start leaves the time at 3. Only a successful start sets it to 0.
        EXPECT_EQ(time, c.status == Status::Ok ? 0.0f : 3.0f);
    }
}

TEST(Timers, TimerNumbersOutsideTheTableAreGuarded) {
    TimerTable timers;
    resize_timers(timers, 2);
    EXPECT_FALSE(mark_timer_in_use(timers, 0));
    EXPECT_FALSE(mark_timer_in_use(timers, 3));
    EXPECT_FALSE(IsFired(timers, -1));
    EXPECT_FALSE(IsFired(timers, 3));
    EXPECT_EQ(timer_period(timers, 3), 0.0f);
    const SettingResult missing = set_timer_ratio(timers, 3, 1);
    EXPECT_FALSE(missing.accepted);
    EXPECT_EQ(missing.message, "Timer 3 does not exist");

    struct Case {
        float parameter;
        int number;
    };
    const Case cases[] = {
        {1.0f, 1},  {1.5f, 1},  {2.99f, 2},  {0.99f, 0},
        {-1.0f, 0}, {1e10f, 0}, {101.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) EXPECT_EQ(timer_number(c.parameter), c.number) << c.parameter;
}

TEST(Timers, SettingsAndResize) {
    TimerTable timers;
    EXPECT_FALSE(set_base_timer_step(timers, -0.1f).accepted);
    EXPECT_TRUE(set_base_timer_step(timers, 0.05f).accepted);
    EXPECT_EQ(set_timer_ratio(timers, 1, 1000001).message,
              "Please enter an integer between 0 and 1000000.");
    EXPECT_TRUE(set_timer_ratio(timers, 1, 4).accepted);
    // Growing the table keeps timer 1's ratio of 4 and gives the new slots ratio 1.
    resize_timers(timers, 3);
    EXPECT_EQ(timers.slots[0].ratio, 4);
    EXPECT_EQ(timers.slots[2].ratio, 1);
    EXPECT_EQ(timer_period(timers, 1), 4.0f * 0.05f);
    // A count past the limit is clamped to kMaxTimers.
    resize_timers(timers, 1000);
    EXPECT_EQ(timers.count(), kMaxTimers);
}

} // namespace
} // namespace kiv
