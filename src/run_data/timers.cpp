// Timer table, firing rule and rollback.
#include "run_data/timers.h"

#include <algorithm>
#include <cstdint>

#include "model/message_list.h"

namespace kiv {

namespace {

// The integer product is formed first and converted once, so hits never accumulate rounding;
// 64 bits keep a long run with a large ratio from overflowing.
float hit_time(const Timer& timer, float base_step) {
    // For example, ratio 3 at tick 4 with base step 0.1 gives float(12) * 0.1, rather than 0.3
    // added four times.
    return static_cast<float>(std::int64_t{timer.ratio} * timer.ticks) * base_step;
}

// The slot of a timer number, or nullptr when no such timer exists.
template <typename Table> auto find_timer(Table& timers, int timer_nr) {
    // Serves both const and non-const tables, giving a const or mutable Timer pointer to match;
    // numbers 0, negative or above count() give nullptr.
    return timer_nr >= 1 && timer_nr <= timers.count() ? &timers.slots[size_t(timer_nr - 1)]
                                                       : nullptr;
}

} // namespace

SettingResult set_base_timer_step(TimerTable& timers, float step) {
    // A step of 0 is accepted here; StartTimers refuses it later, once some timer is in use.
    SettingResult result = check_number(step, 0.0f, kMaxSettingValue);
    if (result.accepted) timers.base_step = step;
    return result;
}

SettingResult set_timer_ratio(TimerTable& timers, int timer_nr, int ratio) {
    Timer* timer = find_timer(timers, timer_nr);
    // Existence is checked before the range, so an unknown timer always gets this message,
    // whatever the ratio.
    if (!timer) return {false, format_message("Timer %d does not exist", timer_nr)};
    SettingResult result = check_integer(ratio, 0, kMaxTimerRatio);
    if (result.accepted) timer->ratio = ratio;
    return result;
}

void resize_timers(TimerTable& timers, int count) {
    // A count of 0 still keeps one timer; resize keeps the existing slots and default-constructs
    // any added ones, which are not in use.
    timers.slots.resize(size_t(std::clamp(count, 1, kMaxTimers)));
}

float timer_period(const TimerTable& timers, int timer_nr) {
    const Timer* timer = find_timer(timers, timer_nr);
    // For example, ratio 3 with base step 0.1 gives 0.3.
    return timer ? static_cast<float>(timer->ratio) * timers.base_step : 0.0f;
}

int timer_number(float parameter) {
    // 2.7 gives 2 and 0.5 gives 0; a NaN fails both comparisons and gives 0. The upper bound is
    // exclusive, so kMaxTimers + 0.9 still gives kMaxTimers.
    return parameter >= 1.0f && parameter < float(kMaxTimers + 1) ? static_cast<int>(parameter) : 0;
}

void clear_timers_in_use(TimerTable& timers) {
    for (Timer& timer : timers.slots) timer.in_use = false;
}

bool mark_timer_in_use(TimerTable& timers, int timer_nr) {
    Timer* timer = find_timer(timers, timer_nr);
    if (timer) timer->in_use = true;
    return timer != nullptr;
}

int highest_timer_in_use(const TimerTable& timers) {
    // The scan runs downward, so the first in-use slot found is the highest one.
    for (int nr = timers.count(); nr >= 1; --nr)
        if (timers.slots[size_t(nr - 1)].in_use) return nr;
    return 0;
}

Status StartTimers(TimerTable& timers, float& time, std::string& message) {
    const int highest = highest_timer_in_use(timers);
    // Written as !(base_step > 0) so that a NaN step is refused as well.
    if (highest > 0 && !(timers.base_step > 0.0f)) {
        message = "Base timer step size must be greater than 0 when timers are used\n";
        return Status::TimerSetting;
    }
    // All checks finish before anything is written, so a refusal leaves time and every timer
    // untouched.
    for (int nr = 1; nr <= highest; ++nr) {
        const Timer& timer = timers.slots[size_t(nr - 1)];
        if (timer.in_use && timer.ratio < 1) {
            message =
                format_message("Ratio of timer %d must be at least 1 when the timer is used\n", nr);
            return Status::TimerSetting;
        }
    }
    time = 0.0f;
    for (Timer& timer : timers.slots) {
        if (!timer.in_use) continue;
        timer.fired = true;
        timer.ticks = 1;
        // With ticks at 1, the first hit after 0 lies at ratio * base step.
        timer.next_hit = hit_time(timer, timers.base_step);
    }
    return Status::Ok;
}

float NextTimerHit(const TimerTable& timers, float target) {
    for (const Timer& timer : timers.slots)
        if (timer.in_use && timer.next_hit < target) target = timer.next_hit;
    return target;
}

void ClearFired(TimerTable& timers) {
    for (Timer& timer : timers.slots) timer.fired = false;
}

bool FireTimers(TimerTable& timers, float t) {
    // For example, with t = 0.3 a hit that rounded slightly above 0.3 is still at or below the
    // limit, so it fires in this step.
    const float limit = t * kTimerHitTolerance;
    bool any = false;
    for (Timer& timer : timers.slots) {
        // fired is reassigned for every slot, so a timer that does not hit now loses any earlier
        // mark.
        timer.fired = timer.in_use && timer.next_hit <= limit;
        if (!timer.fired) continue;
        any = true;
        ++timer.ticks;
        timer.next_hit = hit_time(timer, timers.base_step);
    }
    return any;
}

void UnfireTimers(TimerTable& timers) {
    for (Timer& timer : timers.slots) {
        // Only timers marked by the last FireTimers are rolled back. Calling ClearFired first
        // would leave their ticks advanced.
        if (!timer.in_use || !timer.fired) continue;
        --timer.ticks;
        // The hit is recomputed from the restored tick count, so it is exactly the value it had
        // before firing.
        timer.next_hit = hit_time(timer, timers.base_step);
        timer.fired = false;
    }
}

bool IsFired(const TimerTable& timers, int timer_nr) {
    const Timer* timer = find_timer(timers, timer_nr);
    return timer && timer->fired;
}

} // namespace kiv
