// The after-step effects of the discrete blocks and the events that bound the next step.
#include "blocks/step_effects.h"

#include <cmath>

#include "blocks/evaluate.h"
#include "blocks/scratch_views.h"
#include "model/signal.h"
#include "run_data/run_data.h"

namespace kiv {

// Each loop skips blocks whose block_class entry is zero. The ZZL/ZZZ, INR and TDE loops run only
// when some timer fired, and then act only on blocks whose own timer is among those fired.
void apply_step_effects(RunData& rd, float t, bool timer_fired) {
    Model& model = rd.model;
    const TimerTable& timers = rd.run.timers;
    auto active = [&](int b) { return model.block_class[size_t(b)] != 0; };
    if (timer_fired) {
        for (const StateGroup* group : {&model.zzl, &model.zzz})
            for (int b = group->first; b <= group->last; ++b) {
                HeldScratch block{model.blocks[size_t(b)]};
                if (active(b) && IsFired(timers, block.timer_nr())) block.b.output = block.held();
            }
        for (int b = model.inr.first; b <= model.inr.last; ++b) {
            BlockRecord& block = model.blocks[size_t(b)];
            if (active(b) && IsFired(timers, HeldScratch{block}.timer_nr()))
                block.output = fetch_input(rd, block.inputs[1]);
        }
        for (int b = model.tde.first; b <= model.tde.last; ++b) {
            TdeScratch block{model.blocks[size_t(b)]};
            if (active(b) && IsFired(timers, timer_number(parameter_value(block.b, 1))))
                block.b.output = block.b.real_scratch[size_t(block.position())];
        }
    }
    for (int b = model.tdv.first; b <= model.tdv.last; ++b) {
        TdvScratch block{model.blocks[size_t(b)]};
        // A release counts as reached once t passes it less a thousandth of the sample interval:
        // release 2.0 and interval 0.5 give 1.9995, so t = 1.9996 releases. The comparison is
        // negated so a NaN release never fires.
        if (!active(b) || !(block.release_time() + block.sample_interval() * -0.001f < t)) continue;
        block.released() = 1;
        float y = block.b.real_scratch[size_t(block.position())];
        if (above_threshold(parameter_value(block.b, 2), 0.5f)) y = y / block.sample_interval();
        block.b.output = y;
    }
    for (int b = model.zdl.first; b <= model.zdl.last; ++b) {
        HeldScratch block{model.blocks[size_t(b)]};
        if (active(b)) block.b.output = block.held();
    }
    for (int b = model.dev.first; b <= model.dev.last; ++b) {
        DevScratch block{model.blocks[size_t(b)]};
        // DEV shows true only within the run's time tolerance of its event instant, on either
        // side.
        if (active(b))
            block.b.output = truth(std::fabs(t - block.event_time()) <= rd.run.time_tolerance);
    }
}

// target only ever shrinks, so the result is the earliest candidate; events and releases at or
// before t are ignored, and each TDV compares against the target as lowered so far.
float next_block_event(const Model& model, float t, float target) {
    for (int b = model.dev.first; b <= model.dev.last; ++b) {
        const float event = DevScratch{model.blocks[size_t(b)]}.event_time();
        if (model.block_class[size_t(b)] != 0 && event > t && event < target) target = event;
    }
    for (int b = model.tdv.first; b <= model.tdv.last; ++b) {
        if (model.block_class[size_t(b)] == 0) continue;
        const TdvScratch block{model.blocks[size_t(b)]};
        // Example: target 1.0, interval 0.5 and release 0.9998 fall 0.0002 short, under 0.0005, so
        // the release becomes 1.0 and target stays.
        float release = block.release_time();
        if (!(release > t)) continue;
        // A release just short of the target waits for it rather than leaving a sliver.
        if (release < target && target - release < 0.001f * block.sample_interval())
            release = target;
        if (release < target) target = release;
    }
    return target;
}

} // namespace kiv
