// Discrete, logical and control blocks: timer-driven blocks, counters, flip-flops, real-time
// pacing, state events, stop requests and their step state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "blocks/block_init.h"
#include "blocks/categories.h"
#include "blocks/crossing.h"
#include "blocks/evaluate.h"
#include "engine/run_driver.h"
#include "engine/run_init.h"
#include "model/compile_fixture.h"
#include "run_data/run_state.h"

namespace kiv {
namespace {

TEST(DiscreteCrossingTime, EstimatesTheRootOrFallsBackToTheLine) {
    struct Case {
        const char* what;
        float h_prev, h, x2, x1, x0;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {"no change in the step: half the step", 0.1f, 0.2f, 5.0f, 1.0f, 1.0f, 0.1f, 0.0f},
        {"no previous step: straight line", 0.0f, 0.1f, 7.0f, 1.0f, -1.0f, 0.05f, 0.0f},
        {"samples on a line (c = 0): straight line", 1.0f, 1.0f, 3.0f, 1.0f, -1.0f, 0.5f, 0.0f},
        // x1 + s t + c t^2 with s = -1, c = -1.5: roots (-1 +- sqrt 7) / 3.
        {"parabola, the positive root", 0.5f, 1.0f, 1.5f, 1.0f, -1.5f, 0.54858377f, 1e-6f},
        // Roots 0.01 and 1 (ratio 100): the nearer root, where the line says 0.0196.
        {"parabola, the nearer of two roots", 1.0f, 0.5f, 1.02f, 0.01f, -0.245f, 0.01f, 1e-6f},
        // Roots 1e-6 and 1 (ratio 1e6): too far apart, the line says 2e-6.
        {"roots too far apart: straight line", 1.0f, 0.5f, 1.000002f, 1e-6f, -0.2499995f, 2e-6f,
         1e-8f},
        // Both roots behind (-1, -2) and the line behind too (-0.5): never negative.
        {"everything behind: zero", 1.0f, 1.0f, -1.0f, 2.0f, 6.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CrossingTime(c.h_prev, c.h, c.x2, c.x1, c.x0), c.expected, c.tolerance)
            << c.what;
}

// A compiled model after a fresh-run initialisation. Integrators with input 0 serve as inputs:
// an evaluation writes only their derivative, so a test sets their outputs by hand, and the
// blocks that read them stay out of the constant section.
class DiscreteTest : public CompileTest {
  protected:
    void start(const std::string& text, int timers = 1) {
        resize_timers(ws.run.timers, timers);
        ASSERT_EQ(compile(text), Status::Ok) << first_message();
        ASSERT_EQ(InitFreshRun(ws), Status::Ok) << first_message();
    }
    int index(const std::string& name) const { return ws.model.find_name(name); }
    BlockRecord& rec(const std::string& name) { return ws.model.blocks.at(size_t(index(name))); }
    float y(const std::string& name) { return rec(name).output; }
    void set(const std::string& name, float value) { rec(name).output = value; }

    void fire(const std::vector<int>& timer_numbers) {
        for (Timer& slot : ws.run.timers.slots) slot.fired = false;
        for (int nr : timer_numbers) ws.run.timers.slots[size_t(nr - 1)].fired = true;
    }
    void evaluate(float t, bool full) {
        ws.run.time = t;
        ws.run.phase = kPhaseStep;
        ws.run.full_evaluation = full ? 1 : 0;
        EvaluateBlocks(ws);
    }
    // The first evaluation of a run: every timer has fired and no step came before.
    void first_pass() {
        fire({1});
        evaluate(0.0f, true);
    }
    // The full pass after a step in which the given timers hit, with the run driver's output
    // transfer of the delay blocks before it.
    void step(float t, const std::vector<int>& fired) {
        fire(fired);
        for (BlockRecord& b : ws.model.blocks) {
            const bool own_hit =
                (b.type == kZzz || b.type == kZzl) && IsFired(ws.run.timers, b.int_scratch[0] + 1);
            if (own_hit || b.type == kZdl) b.output = b.real_scratch[0];
        }
        evaluate(t, true);
    }
};

TEST_F(DiscreteTest, DelaysHoldTheInputOfThePreviousInstant) {
    start("x INT 0 par: 0;\n"
          "z ZZZ x par: 7 2;\n"
          "l ZZL x par: 7 2 -1 2.5;\n"
          "w ZZL x par: 7 2 3 1;\n" // limits crossed: the lower one wins
          "d ZDL x par: 7;\n",
          2);
    struct Pass {
        std::vector<int> fired;
        float x;
        float z, l, w, d;
    };
    // The first pass keeps y(0); after that each output is the input stored at the previous
    // hit of timer 2 (ZDL: at the previous pass), and a hit of timer 1 alone changes nothing.
    const Pass passes[] = {
        {{1, 2}, 1, 7, 7, 7, 7}, {{2}, 5, 1, 1, 3, 1},     {{1}, -4, 1, 1, 3, 5},
        {{}, 8, 1, 1, 3, -4},    {{2}, -6, 5, 2.5f, 3, 8}, {{2}, 0, -6, -1, 3, -6},
    };
    bool first = true;
    float t = 0.0f;
    for (const Pass& p : passes) {
        set("x", p.x);
        if (first) {
            fire(p.fired);
            evaluate(0.0f, true);
            first = false;
        } else {
            step(t += 0.1f, p.fired);
        }
        EXPECT_EQ(y("z"), p.z) << "t " << t;
        EXPECT_EQ(y("l"), p.l) << "t " << t;
        EXPECT_EQ(y("w"), p.w) << "t " << t;
        EXPECT_EQ(y("d"), p.d) << "t " << t;
    }
}

TEST_F(DiscreteTest, ControllersActOnlyAtTheirTimer) {
    start("x INT 0 par: 0;\n"
          "d PDZ x par: 0.5 1 2 3;\n"
          "i PIZ x par: 0.5 1 2 3;\n"
          "v VRZ x par: 1;\n");
    EXPECT_EQ(y("d"), 0.5f); // initial_condition
    set("x", 1.0f);
    first_pass();
    EXPECT_EQ(y("d"), 1.0f * 2.0f + (1.0f - 0.5f) * 3.0f); // Kp u + Kd (u - initial_condition)
    EXPECT_EQ(y("i"), 1.0f * 2.0f + (0.5f + 1.0f * 3.0f)); // Kp u + (initial_condition + Ki u)
    EXPECT_EQ(y("v"), 1.0f);
    set("x", 4.0f);
    step(0.1f, {});
    EXPECT_EQ(y("d"), 3.5f);
    EXPECT_EQ(y("i"), 5.5f);
    EXPECT_EQ(y("v"), 1.0f);
    set("x", 2.0f);
    step(0.2f, {1});
    EXPECT_EQ(y("d"), 2.0f * 2.0f + (2.0f - 1.0f) * 3.0f);
    EXPECT_EQ(y("i"), 2.0f * 2.0f + (3.5f + 2.0f * 3.0f));
    EXPECT_EQ(y("v"), 2.0f);
}

TEST_F(DiscreteTest, CountSequences) {
    struct Case {
        const char* what;
        float start_value, function;
        std::vector<int> pulse, reset;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"pulse on every third pulse, the first one included",
         3.0f,
         0.0f,
         {1, 1, 1, 1, 1, 1, 1},
         {0, 0, 0, 0, 0, 0, 0},
         {1, 0, 0, 1, 0, 0, 1}},
        {"running count, held between pulses and cleared by reset",
         3.0f,
         1.0f,
         {1, 1, 0, 1, 1, 1, 0, 1, 1},
         {0, 0, 0, 0, 0, 0, 1, 0, 1},
         {3, 1, 1, 2, 3, 1, 0, 1, 0}},
        {"start value 1: every pulse", 1.0f, 0.0f, {1, 0, 1, 1}, {0, 0, 0, 0}, {1, 0, 1, 1}},
        {"fractional start value truncates", 2.9f, 1.0f, {1, 1, 1}, {0, 0, 0}, {2, 1, 2}},
        {"a start value beyond the 16-bit counter counts to its end",
         100000.0f,
         1.0f,
         {1, 1},
         {0, 0},
         {32767, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ws.model.reset();
        start("p INT 0 par: 0;\nr INT 0 par: 0;\nc COUNT p, r par: " +
              std::to_string(c.start_value) + " " + std::to_string(c.function) + ";\n");
        for (size_t k = 0; k < c.expected.size(); ++k) {
            set("p", float(c.pulse[k]));
            set("r", c.reset[k] ? 1.0f : -0.0f);
            evaluate(0.1f * float(k), true);
            EXPECT_EQ(y("c"), c.expected[k]) << "pass " << k;
        }
    }
}

TEST_F(DiscreteTest, CountStartsAnewAtAContinuedRun) {
    start("p INT 0 par: 1;\nr INT 0 par: 0;\nc COUNT p, r par: 4 1;\n");
    evaluate(0.0f, true); // the first pulse completes a cycle: 4
    evaluate(0.1f, true);
    EXPECT_EQ(y("c"), 1.0f);
    ASSERT_EQ(InitBlock(ws, index("c"), 2, false), Status::Ok);
    evaluate(0.2f, true);
    EXPECT_EQ(y("c"), 4.0f);
}

TEST_F(DiscreteTest, FlipFlopSetsResetsAndLatches) {
    start("l INT 0 par: 0;\nr INT 0 par: 0;\ns INT 0 par: 0;\nf FFL l, r, s par: 0.5 0.25;\n");
    struct Case {
        float latch, reset, set, before, after;
    };
    const Case cases[] = {
        {0, 1, 0, 1, 0},     {0, 0, 1, 0, 1},
        {0, 1, 1, 1, 0.25f}, {0, 0, 0, 1, 1},
        {1, 1, 0, 1, 1},     {1, 1, 1, 0, 0},              // latched
        {-0.0f, 1, 0, 1, 0}, {0, -0.0f, -2, 0.75f, 0.75f}, // -0 and negatives are off
    };
    for (const Case& c : cases) {
        set("l", c.latch);
        set("r", c.reset);
        set("s", c.set);
        set("f", c.before);
        evaluate(0.0f, true);
        EXPECT_EQ(y("f"), c.after) << c.latch << " " << c.reset << " " << c.set;
    }
}

TEST_F(DiscreteTest, SamplerTimerPulseAndTrigger) {
    start("s INT 0 par: 0;\nx INT 0 par: 0;\nh SPL s, x par: 9;\nm TIM s par: 1;\ng TRG s;\n");
    EXPECT_EQ(y("h"), 9.0f);
    struct Case {
        const char* what;
        float s, x;
        bool fired, full;
        float h, m, g;
    };
    const Case cases[] = {
        {"sample at a hit", 1, 2, true, true, 2, 1, 1},
        {"hold; no hit, no pulse", 0, 3, false, true, 2, 0, 0},
        {"sample without a hit", 0.5f, 4, false, true, 4, 0, 1},
        {"a -0 trigger is off", -0.0f, 5, true, true, 4, 0, 0},
        // SPL is discrete and sits out the stages; TIM and TRG are evaluated there.
        {"an integration stage: no trigger", 1, 6, false, false, 4, 0, 0},
    };
    for (const Case& c : cases) {
        set("s", c.s);
        set("x", c.x);
        if (c.fired) {
            fire({1});
        } else {
            fire({});
        }
        evaluate(0.0f, c.full);
        EXPECT_EQ(y("h"), c.h) << c.what;
        EXPECT_EQ(y("m"), c.m) << c.what;
        EXPECT_EQ(y("g"), c.g) << c.what;
    }
}

TEST_F(DiscreteTest, StopAsksToStopOrToRestart) {
    start("s INT 0 par: 0;\nq STOP s par: 2;\n");
    struct Case {
        float trigger, stop_or_restart;
        Status stop;
        int restart;
    };
    const Case cases[] = {
        {1, 2, Status::StoppedByBlock, 0},
        {1, std::nextafter(1.5f, 2.0f), Status::StoppedByBlock, 0},
        {1, 1.5f, Status::Ok, 1},
        {1, 1, Status::Ok, 1},
        {1, -3, Status::Ok, 1},
        {-0.0f, 2, Status::Ok, 0},
        {-1, 1, Status::Ok, 0},
    };
    for (const Case& c : cases) {
        ws.run.stop_request = Status::Ok;
        ws.run.restart_request = 0;
        set("s", c.trigger);
        rec("q").params[0].value = c.stop_or_restart;
        evaluate(0.1f, true);
        EXPECT_EQ(ws.run.stop_request, c.stop) << c.trigger << " " << c.stop_or_restart;
        EXPECT_EQ(ws.run.restart_request, c.restart) << c.trigger << " " << c.stop_or_restart;
    }
}

class DiscreteSteTest : public DiscreteTest {
  protected:
    // An attempt of a step of h after one of h_prev: the driver clears the flags and saves
    // the step state first.
    void attempt(float x, bool full, float h = 0.01f, float h_prev = 0.01f) {
        ws.run.discontinuity = 0;
        ws.run.crossing_step = 0;
        ws.run.ste_step_limit = 5.0f;
        ws.run.block_step = h_prev;
        ws.run.last_step = h;
        step_state_discrete(rec("s"), StepStateOp::Save);
        set("x", x);
        evaluate(0.0f, full);
    }
    void reject() { step_state_discrete(rec("s"), StepStateOp::Restore); }
    void direction(float up_down) { rec("s").params[1].value = up_down; }
};

TEST_F(DiscreteSteTest, ReportsCrossingsInTheWatchedDirection) {
    start("x INT 0 par: 0;\ns STE x par: 0.01 1;\n");
    attempt(0.2f, true);
    ASSERT_EQ(rec("s").real_scratch[0], 0.2f);

    // 0.2 to -0.3 goes down: an upward watch lets it pass.
    attempt(-0.3f, true);
    EXPECT_EQ(ws.run.discontinuity, 0);
    EXPECT_EQ(y("s"), 0.0f);
    reject();

    for (float watch : {-1.0f, 0.0f, -0.0f}) {
        SCOPED_TRACE(watch);
        direction(watch);
        attempt(-0.3f, true);
        EXPECT_EQ(ws.run.discontinuity, 1);
        EXPECT_EQ(ws.run.discontinuity_step_limit,
                  CrossingTime(0.01f, 0.01f, 0.0f, 0.2f, -0.3f) * 1.00001f);
        EXPECT_EQ(y("s"), 0.0f);
        reject();
        EXPECT_EQ(rec("s").real_scratch[0], 0.2f);
    }

    // An intermediate stage asks for a shorter step however close it lands.
    attempt(-0.005f, false);
    EXPECT_EQ(ws.run.discontinuity, 1);
    reject();

    // Within accuracy at the full pass: the crossing is reported for that one pass.
    attempt(-0.005f, true);
    EXPECT_EQ(ws.run.discontinuity, 0);
    EXPECT_EQ(ws.run.crossing_step, 1);
    EXPECT_EQ(y("s"), 1.0f);
    attempt(-0.2f, true);
    EXPECT_EQ(y("s"), 0.0f);
    EXPECT_EQ(ws.run.crossing_step, 0);
    EXPECT_EQ(rec("s").real_scratch[3], -0.005f);
}

TEST_F(DiscreteSteTest, AcceptsAnOvershootWhenTheDriverInsists) {
    start("x INT 0 par: 0;\ns STE x par: 0.01 0;\n");
    attempt(-1.0f, true);
    ws.run.accept_anyway = 1;
    attempt(2.0f, true);
    EXPECT_EQ(ws.run.discontinuity, 0);
    EXPECT_EQ(y("s"), 1.0f);
    EXPECT_EQ(ws.run.crossing_step, 1);
}

TEST_F(DiscreteSteTest, TwoRequestsKeepTheShorterStep) {
    start("x INT 0 par: 0;\ny INT 0 par: 0;\ns STE x par: 0.01 0;\nt STE y par: 0.01 0;\n");
    set("y", -1.0f);
    attempt(1.0f, true);
    // x crosses near the end of the step, y near its start.
    set("y", 10.0f);
    attempt(-0.1f, false, 0.1f, 0.0f);
    ASSERT_EQ(ws.run.discontinuity, 1);
    EXPECT_EQ(ws.run.discontinuity_step_limit,
              CrossingTime(0.0f, 0.1f, 0.0f, -1.0f, 10.0f) * 1.00001f);
    EXPECT_LT(ws.run.discontinuity_step_limit, CrossingTime(0.0f, 0.1f, 0.0f, 1.0f, -0.1f));
}

TEST_F(DiscreteSteTest, LandingOnZeroLeavesItAtOnce) {
    start("x INT 0 par: 0;\ns STE x par: 0.01 -1;\n");
    attempt(0.5f, true);
    attempt(0.0f, false); // a stage changes nothing
    EXPECT_EQ(ws.run.ste_step_limit, 5.0f);
    attempt(-0.0f, true);
    EXPECT_EQ(ws.run.ste_step_limit, 0.0f);
    EXPECT_EQ(y("s"), 0.0f);
    attempt(0.0f, true);  // still on zero: the side it came from is kept
    attempt(-0.5f, true); // off zero on the far side: that was the crossing
    EXPECT_EQ(y("s"), 1.0f);
    EXPECT_EQ(ws.run.crossing_step, 1);

    // Wrong direction: downward watch, coming up through zero.
    attempt(0.0f, true);
    EXPECT_EQ(ws.run.ste_step_limit, 5.0f);
    attempt(0.5f, true);
    EXPECT_EQ(y("s"), 0.0f);
    EXPECT_EQ(ws.run.crossing_step, 0);
}

TEST_F(DiscreteSteTest, TinyValuesOnBothSidesStillCross) {
    start("x INT 0 par: 0;\ns STE x par: 0.01 0;\n");
    attempt(1e-30f, true);
    attempt(-1e-30f, true); // the product of the two underflows to -0
    EXPECT_EQ(y("s"), 1.0f);
}

TEST_F(DiscreteTest, StepStateSaveAndRestore) {
    start("x INT 0 par: 0;\nd PDZ x par: 0 1 1 1;\ni PIZ x par: 0 1 1 1;\ne ZDL x par: 0;\n"
          "l ZZL x par: 0 1 0 1;\nz ZZZ x par: 0 1;\nc COUNT x, x par: 1 0;\n"
          "s STE x par: 0.1 0;\n");
    struct Cells {
        const char* name;
        std::vector<int> real_live, real_copy, int_live, int_copy;
    };
    const Cells cells[] = {
        {"d", {0}, {1}, {}, {}},       {"i", {0}, {1}, {}, {}}, {"e", {0}, {1}, {}, {}},
        {"l", {0}, {1}, {}, {}},       {"z", {0}, {1}, {}, {}}, {"c", {}, {}, {0}, {1}},
        {"s", {0, 3}, {1, 2}, {}, {}},
    };
    for (const Cells& c : cells) {
        SCOPED_TRACE(c.name);
        BlockRecord& b = rec(c.name);
        for (size_t k = 0; k < b.real_scratch.size(); ++k) b.real_scratch[k] = float(10 + k);
        for (size_t k = 0; k < b.int_scratch.size(); ++k) b.int_scratch[k] = std::int16_t(20 + k);
        step_state_discrete(b, StepStateOp::Save);
        for (size_t k = 0; k < c.real_live.size(); ++k) {
            EXPECT_EQ(b.real_scratch[size_t(c.real_copy[k])], float(10 + c.real_live[k]));
            b.real_scratch[size_t(c.real_live[k])] = -1.0f;
        }
        for (size_t k = 0; k < c.int_live.size(); ++k) {
            EXPECT_EQ(b.int_scratch[size_t(c.int_copy[k])], 20 + c.int_live[k]);
            b.int_scratch[size_t(c.int_live[k])] = -1;
        }
        step_state_discrete(b, StepStateOp::Restore);
        for (int k : c.real_live) EXPECT_EQ(b.real_scratch[size_t(k)], float(10 + k));
        for (int k : c.int_live) EXPECT_EQ(b.int_scratch[size_t(k)], 20 + k);
    }
}

TEST_F(DiscreteTest, RealTimeWaitsForTheClock) {
    start("r RLT ;\n");
    host.clock = 5000;
    evaluate(0.0f, true); // time zero: the clock's reading is the start
    EXPECT_EQ(host.clock, 5001u);
    evaluate(0.25f, true); // waits until 0.25 s have passed
    EXPECT_GE(host.clock, 5250u);
    EXPECT_LE(host.clock, 5252u);
    host.clock = 9000;
    evaluate(0.5f, true); // behind real time: one look, no wait
    EXPECT_EQ(host.clock, 9001u);

    // A continued run paces from where it continues.
    ws.run.time = 3.0f;
    ASSERT_EQ(InitBlock(ws, index("r"), 2, false), Status::Ok);
    evaluate(3.1f, true);
    EXPECT_GE(host.clock, 9100u);
    EXPECT_LE(host.clock, 9103u);
}

// Whole runs: the driver's transfers, steps and requests together with the blocks.
class DiscreteRunTest : public DiscreteTest {
  protected:
    Status run(const std::string& text, IntegrationMethod method, float final_time) {
        ws.options.full_optimization = false;
        ws.options.integration_method = method;
        ws.options.integration_interval = 0.1f;
        ws.options.final_time = final_time;
        EXPECT_EQ(compile(text), Status::Ok) << first_message();
        return RunModel(ws, kRunFresh);
    }
};

TEST_F(DiscreteRunTest, ZzzDelaysByOneTimerPeriod) {
    ws.run.timers.slots[0].ratio = 2;
    EXPECT_EQ(run("x INT 1 par: 0;\nz ZZZ x par: 7 1;\n", IntegrationMethod::Euler, 1.0f),
              Status::Ok);
    EXPECT_NEAR(y("x"), 1.0f, 1e-5f);
    EXPECT_NEAR(y("z"), 0.8f, 1e-5f); // stored at the hit at 0.8, shown at 1.0
}

TEST_F(DiscreteRunTest, SteLandsTheStepOnTheCrossing) {
    // x = cos t: down through zero at pi/2, up at 3 pi/2; a STOP block ends the run there.
    struct Case {
        int direction;
        float crossing;
    };
    for (const Case& c : {Case{-1, 1.5707964f}, Case{0, 1.5707964f}, Case{1, 4.712389f}}) {
        SCOPED_TRACE(c.direction);
        ws.model.reset();
        const std::string model = "v INT -x par: 0;\nx INT v par: 1;\ns STE x par: 0.0001 " +
                                  std::to_string(c.direction) + ";\nq STOP s par: 2;\n";
        EXPECT_EQ(run(model, IntegrationMethod::RungeKutta4, 6.0f), Status::StoppedByBlock);
        EXPECT_LE(std::fabs(y("x")), 0.0001f);
        EXPECT_NEAR(ws.run.time, c.crossing, 0.001f);
    }
}

} // namespace
} // namespace kiv
