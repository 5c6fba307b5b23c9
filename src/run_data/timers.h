// The timers that drive the discrete blocks: each ticks at an integer multiple (its ratio) of one
// base timer step. Timer numbers count from 1, as in the Text_model; slot index = number - 1.
#pragma once

#include <string>
#include <vector>

#include "model/status.h"
#include "run_data/options.h"

namespace kiv {

inline constexpr int kMaxTimerRatio = 1000000;

// Hit times float(ratio * ticks) * base step stay distinct in single precision up to this tick.
inline constexpr int kMaxTimerTicks = 1 << 23;

// A timer whose next hit lies at most this factor beyond the step's end still fires in the step
// (the single-precision value nearest 1.000001), so rounding never pushes a hit into the next step.
inline constexpr float kTimerHitTolerance = 1.0000009536743164f;

struct Timer {
    int ratio = 1;         // period in base timer steps
    bool in_use = false;   // some block of the Model names this timer
    int ticks = 0;         // number of the next tick
    float next_hit = 0.0f; // float(ratio * ticks) * base step
    bool fired = false;    // the timer hit in the step being completed
};

struct TimerTable {
    float base_step = 0.1f; // seconds
    std::vector<Timer> slots = std::vector<Timer>(kDefaultTimers);

    int count() const { return static_cast<int>(slots.size()); }
};

// Settings of the Timer Definitions dialog; ranges 0 .. 1e30 and 0 .. 1000000. A timer number
// that does not exist is refused with "Timer %d does not exist".
SettingResult set_base_timer_step(TimerTable& timers, float step);
SettingResult set_timer_ratio(TimerTable& timers, int timer_nr, int ratio);

// Changes the number of timers (kept within 1 .. kMaxTimers); existing timers keep their ratio,
// new ones get ratio 1.
void resize_timers(TimerTable& timers, int count);

// ratio * base step: the "Actual" time of a timer; 0 for a timer number that does not exist.
float timer_period(const TimerTable& timers, int timer_nr);

// The timer number a block parameter names: truncated toward zero, 0 (no timer) when the value is
// not a number or lies outside any timer number.
int timer_number(float parameter);

// In-use marks, set by run initialisation for every timer a block names. Marking a timer number
// that does not exist does nothing and answers false.
void clear_timers_in_use(TimerTable& timers);
bool mark_timer_in_use(TimerTable& timers, int timer_nr);
int highest_timer_in_use(const TimerTable& timers); // 0 when no timer is in use

// Starts a fresh run's timers: time := 0, and every timer in use fires at 0 and next hits at
// ratio * base step. A timer in use with ratio 0, or a base step that is not above 0, would hit
// at 0 for ever: then nothing changes, message holds the reason and Status::TimerSetting is
// returned.
Status StartTimers(TimerTable& timers, float& time, std::string& message);

// The smaller of target and the next hit of every timer in use.
float NextTimerHit(const TimerTable& timers, float target);

void ClearFired(TimerTable& timers);

// After the stages of an accepted attempt ending at t: every timer in use whose next hit is at
// or before t (within kTimerHitTolerance) fires and moves to its next tick. Answers whether any
// timer fired.
bool FireTimers(TimerTable& timers, float t);

// Rolls a rejected attempt back: every fired timer counts its tick back and is no longer fired.
void UnfireTimers(TimerTable& timers);

// Whether the timer fired in the step just completed; false for a timer number that does not
// exist.
bool IsFired(const TimerTable& timers, int timer_nr);

} // namespace kiv
