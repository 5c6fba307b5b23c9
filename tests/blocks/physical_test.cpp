// Bond-graph, electrical, discrete-event and algebraic-loop blocks, driven pass by pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../model/compile_fixture.h"
#include "blocks/categories.h"
#include "blocks/evaluate.h"
#include "engine/run_driver.h"
#include "engine/run_init.h"
#include "run_data/timers.h"

namespace kiv {
namespace {

// INT blocks with a zero input serve as signal sources: their output is a state that no
// evaluation writes, so a test sets it and every consumer is evaluated in the step passes.
class PhysicalTest : public CompileTest {
  protected:
    void start(const std::string& text) {
        ws.options.final_time = 100.0f;
        ASSERT_EQ(compile(text), Status::Ok) << first_message();
        ASSERT_EQ(InitFreshRun(ws), Status::Ok) << first_message();
    }
    BlockRecord& rec(const std::string& name) {
        const int index = ws.model.find_name(name);
        EXPECT_GE(index, 0) << name;
        return ws.model.blocks.at(size_t(index));
    }
    int index_of(const std::string& name) { return ws.model.find_name(name); }
    void set(const std::string& name, float value) { rec(name).output = value; }
    float y(const std::string& name) { return rec(name).output; }
    float dy(const std::string& name) { return ws.model.derivative.at(size_t(index_of(name))); }
    void fire_timer(int nr, bool fired) { ws.run.timers.slots.at(size_t(nr - 1)).fired = fired; }

    // One full pass at time t, as the driver makes after an accepted step.
    void full_pass(float t) {
        ws.run.time = t;
        ws.run.time_tolerance = t * 2e-7f;
        ws.run.event_time = ws.run.end_time;
        ws.run.phase = kPhaseStep;
        ws.run.full_evaluation = 1;
        EvaluateBlocks(ws);
    }
};

// -------------------------------------------------------------------------------------------
// Bond-graph elements

TEST_F(PhysicalTest, BondGraphElements) {
    start("a INT 0 par: 0; b INT 0 par: 0;\n"
          "gy -GY- a, b; tf -TF- a, b; c --C a par: 1.5 2; i --I a par: -1 4;\n"
          "g --G a par: 3; r --R a par: 5; s S-- a;\n");
    EXPECT_EQ(y("c"), 1.5f); // y(0) of the integrating elements
    EXPECT_EQ(y("i"), -1.0f);
    set("a", 2.0f);
    set("b", -3.0f);
    full_pass(0.5f);
    struct Case {
        const char* block;
        float value;
        bool derivative;
    };
    for (const Case& k : {Case{"gy", -6.0f, false}, Case{"tf", -6.0f, false}, Case{"c", 1.0f, true},
                          Case{"i", 0.5f, true}, Case{"g", 6.0f, false}, Case{"r", 10.0f, false},
                          Case{"s", 2.0f, false}})
        EXPECT_EQ(k.derivative ? dy(k.block) : y(k.block), k.value) << k.block;
    EXPECT_EQ(y("c"), 1.5f) << "the engine, not the element, integrates";
}

// -------------------------------------------------------------------------------------------
// Electrical blocks

TEST_F(PhysicalTest, MotorStictionAndReversal) {
    // J 2, f_viscous 0.5, f_coulomb 1, stiction 0.5: breaking loose takes |torque| >= 1.5.
    start("tq INT 0 par: 0; m MOT tq par: 0 2 0.5 1 0.5;");
    struct Case {
        const char* what;
        float speed, previous, torque;
        float speed_after, derivative;
    };
    const Case cases[] = {
        {"at rest, torque below stiction", 0.0f, 0.0f, 1.4f, 0.0f, 0.0f},
        {"at rest, negative torque below stiction", 0.0f, 0.0f, -1.4f, 0.0f, 0.0f},
        {"breaks loose forward", 0.0f, 0.0f, 2.0f, 0.0f, 0.5f},
        {"breaks loose backward, friction opposing", 0.0f, 0.0f, -2.0f, 0.0f, -0.5f},
        {"-0 counts as at rest", -0.0f, 0.0f, 1.4f, 0.0f, 0.0f},
        {"keeps moving with little torque", 0.4f, 0.4f, 0.5f, 0.4f, -0.35f},
        {"keeps moving backward", -0.4f, -0.2f, 0.0f, -0.4f, 0.6f},
        {"reversed with torque below f_coulomb stops", -0.1f, 0.4f, 0.5f, 0.0f, 0.0f},
        {"reversed with torque at f_coulomb goes on", -0.1f, 0.4f, 1.0f, -0.1f, 1.025f},
    };
    for (const Case& k : cases) {
        set("m", k.speed);
        rec("m").real_scratch[0] = k.previous;
        set("tq", k.torque);
        full_pass(1.0f);
        EXPECT_EQ(y("m"), k.speed_after) << k.what;
        EXPECT_FLOAT_EQ(dy("m"), k.derivative) << k.what;
        EXPECT_EQ(rec("m").real_scratch[0], k.speed_after) << k.what;
    }
}

TEST_F(PhysicalTest, MotorWithoutInertiaStaysFinite) {
    start("tq INT 0 par: 0; m MOT tq par: 0 0 0 0 0;");
    set("tq", 1.0f);
    full_pass(1.0f);
    EXPECT_TRUE(std::isfinite(dy("m")));
    EXPECT_GT(dy("m"), 1e29f);
}

TEST_F(PhysicalTest, ThyristorLatchesUntilTheVoltageFalls) {
    // current 2, sensitivity 0.5
    start("tr INT 0 par: 0; v INT 0 par: 0; th THY tr, v par: 0 2 0.5;");
    const auto conducting = [](float v) { return (std::exp(0.5f * v) - 1.0f) * 2.0f; };
    const auto blocking = [](float v) { return (1.0f - std::exp(-0.5f * v)) * 2.0f; };
    struct Case {
        float trigger, voltage;
        int flag;
        bool conducts;
    };
    const Case sequence[] = {
        {0.0f, 1.0f, 0, false},  // blocking
        {1.0f, 1.0f, 1, true},   // fired
        {0.0f, 1.0f, 1, true},   // latched without the trigger
        {0.0f, -0.0f, 0, true},  // the voltage falls: off (-0 is off)
        {0.0f, 1.0f, 0, false},  // blocks again
        {1.0f, 0.0f, 0, true},   // no voltage, no firing
        {0.0f, -1.0f, 0, true},  // reverse voltage follows the conducting characteristic
        {-1.0f, 1.0f, 0, false}, // a negative trigger is off
    };
    for (size_t s = 0; s < std::size(sequence); ++s) {
        const Case& k = sequence[s];
        set("tr", k.trigger);
        set("v", k.voltage);
        full_pass(float(s + 1));
        EXPECT_EQ(rec("th").int_scratch[0], k.flag) << "step " << s;
        EXPECT_EQ(y("th"), k.conducts ? conducting(k.voltage) : blocking(k.voltage))
            << "step " << s;
    }
}

TEST_F(PhysicalTest, ThyristorStartsConductingWithPositiveInitialOutput) {
    start("tr INT 0 par: 0; v INT 0 par: 0; on THY tr, v par: 0.1 1 1; off THY tr, v par: -0 1 1;");
    EXPECT_EQ(rec("on").int_scratch[0], 1);
    EXPECT_EQ(rec("off").int_scratch[0], 0);
}

TEST_F(PhysicalTest, PulseFrequencyModulatorTiming) {
    // Width 0.1, period 1, amplitude 2; the driver steps onto every event time it is given.
    start("tr INT 0 par: 0; p PFM tr, 0.1, 1 par: 2;");
    set("tr", 1.0f);
    full_pass(0.0f);
    EXPECT_EQ(y("p"), 2.0f);
    EXPECT_EQ(ws.run.event_time, 0.1f);
    set("tr", 0.0f);

    struct Step {
        float t;
        float output;
        float next_event;
    };
    const Step steps[] = {
        {0.05f, 2.0f, 0.1f}, // within the pulse
        {0.1f, 0.0f, 1.0f},  // pulse over; the period end is next
        {0.5f, 0.0f, 1.0f},  //
        {1.0f, 2.0f, 1.1f},  // retriggers itself at the period end
        {1.1f, 0.0f, 2.0f},  //
        {2.0f, 2.0f, 2.1f},  //
    };
    for (const Step& s : steps) {
        full_pass(s.t);
        EXPECT_EQ(y("p"), s.output) << "t = " << s.t;
        EXPECT_EQ(ws.run.event_time, s.next_event) << "t = " << s.t;
    }
}

TEST_F(PhysicalTest, PulseFrequencyModulatorSignAndRetrigger) {
    start("tr INT 0 par: 0; w INT 0 par: 0; p PFM tr, w, 1 par: 2;");
    set("w", -0.5f);  // the width's sign sets the pulse's
    set("tr", -1.0f); // a trigger of either sign fires
    full_pass(0.0f);
    EXPECT_EQ(y("p"), -2.0f);
    set("tr", 0.0f);
    full_pass(0.4f);
    EXPECT_EQ(y("p"), -2.0f);
    set("w", 0.25f);
    set("tr", 1.0f); // a trigger restarts pulse and period at once
    full_pass(0.6f);
    EXPECT_EQ(y("p"), 2.0f);
    EXPECT_EQ(ws.run.event_time, 0.85f);
    set("tr", 0.0f);
    full_pass(0.85f);
    EXPECT_EQ(y("p"), 0.0f);
    EXPECT_EQ(ws.run.event_time, 1.6f);
}

TEST_F(PhysicalTest, PulseWidthModulatorFollowsItsTimer) {
    ASSERT_TRUE(set_timer_ratio(ws.run.timers, 1, 5).accepted); // period 0.5
    start("d INT 0 par: 0; w PWM d par: 1 0.5 3;");
    EXPECT_EQ(rec("w").real_scratch[2], 0.5f);
    struct Case {
        const char* what;
        float duty;
        float pulse_end;
        float output;
    };
    const Case cases[] = {
        {"half duty", 0.25f, 1.25f, 3.0f},
        {"full duty lasts the whole period", 0.5f, 1.5f, 3.0f},
        {"negative duty", -0.25f, 1.25f, -3.0f},
        {"zero duty", 0.0f, 1.0f, 0.0f},
    };
    for (const Case& k : cases) {
        set("d", k.duty);
        fire_timer(1, true);
        full_pass(1.0f);
        EXPECT_EQ(y("w"), k.output) << k.what;
        EXPECT_EQ(ws.run.event_time, k.output == 0.0f ? ws.run.end_time : k.pulse_end) << k.what;
        fire_timer(1, false);
        set("d", 0.1f); // read only at the timer's hits
        full_pass(k.pulse_end);
        EXPECT_EQ(y("w"), 0.0f) << k.what;
    }
    // With full duty the next hit renews the pulse before it ends.
    set("d", 0.5f);
    fire_timer(1, true);
    full_pass(2.0f);
    full_pass(2.5f);
    EXPECT_EQ(y("w"), 3.0f);
    EXPECT_EQ(ws.run.event_time, 3.0f);
}

TEST_F(PhysicalTest, MagnetisationLoop) {
    // Hmax 1, Bmax 1, Hc 0.3, Bc 0.5; H swept up to saturation, down to negative saturation
    // and up again.
    start("h INT 0 par: 0; m MAG h par: 0.4 1 1 0.3 0.5;");
    EXPECT_EQ(rec("m").real_scratch[0], 0.2f);
    set("h", 0.0f);
    full_pass(0.0f);
    // At t = 0 the loop's amplitude follows y(0): its remanence is Bc * 0.4.
    EXPECT_NEAR(y("m"), 0.2f, 1e-6f);

    std::vector<float> sweep;
    for (int k = 0; k <= 10; ++k) sweep.push_back(0.1f * float(k));
    for (int k = 9; k >= -10; --k) sweep.push_back(0.1f * float(k));
    for (int k = -9; k <= 10; ++k) sweep.push_back(0.1f * float(k));
    std::vector<float> flux;
    float t = 0.0f;
    for (float h : sweep) {
        set("h", h);
        full_pass(t += 0.01f);
        const float b = y("m") - 1.2566370614e-6f * h;
        EXPECT_LE(std::fabs(b), 1.0f) << "H = " << h;
        flux.push_back(b);
    }
    const float top = flux[10], bottom = flux[30];
    EXPECT_GT(top, 0.9f);
    EXPECT_LT(bottom, -0.9f);
    EXPECT_GT(flux[20], 0.0f) << "remanence after positive saturation";
    EXPECT_LT(flux[40], 0.0f) << "remanence after negative saturation";
    EXPECT_GT(flux[17], flux[43]) << "H = 0.3 coming down lies above H = 0.3 going up";
    EXPECT_EQ(rec("m").int_scratch[0], -1) << "last turn was at the negative tip";
}

// -------------------------------------------------------------------------------------------
// Discrete-event blocks

TEST_F(PhysicalTest, EventGeneratorSchedules) {
    start("tr INT 0 par: 0; tu INT 0 par: 0;\n"
          "free DEV tr, tu par: 5 0; held DEV tr, tu par: 5 1;");
    for (const char* block : {"free", "held"}) {
        EXPECT_EQ(rec(block).real_scratch[0], 5.0f) << block;
        EXPECT_EQ(rec(block).real_scratch[2], 1.0f) << block;
    }
    struct Step {
        float t, trigger, units;
        float free_event, held_event;
    };
    const Step steps[] = {
        {1.0f, 1.0f, 0.0f, 5.0f, 5.0f}, // no time units: no trigger
        {1.0f, 1.0f, 2.0f, 3.0f, 5.0f}, // held ignores a trigger while its event is pending
        {5.0f, 1.0f, 2.0f, 7.0f, 5.0f}, // at the event itself it is still pending
        {6.0f, 0.5f, 2.0f, 8.0f, 8.0f}, // passed: scheduled again
        {7.0f, 0.0f, 2.0f, 8.0f, 8.0f}, // no trigger
        {9.0f, 1.0f, 1e-9f, 9.0f + 9.0f * 2e-7f, 9.0f + 9.0f * 2e-7f}, // at least tol_t ahead
    };
    for (const Step& s : steps) {
        set("tr", s.trigger);
        set("tu", s.units);
        full_pass(s.t);
        EXPECT_EQ(rec("free").real_scratch[0], s.free_event) << "t = " << s.t;
        EXPECT_EQ(rec("held").real_scratch[0], s.held_event) << "t = " << s.t;
    }
}

TEST_F(PhysicalTest, EventJoinWaitsForEveryInput) {
    // Four event inputs need more arrival flags than the block starts with.
    start("tr INT 0 par: 0; a INT 0 par: 0; b INT 0 par: 0; c INT 0 par: 0; d INT 0 par: 0;\n"
          "j DEVX tr, a, b, c, d;");
    struct Step {
        float tr, a, b, c, d;
        float joined;
    };
    const Step steps[] = {
        {0, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 1}, // all arrived once
        {0, 0, 0, 0, 0, 0},                                         // a join clears the flags
        {0, 1, 1, 1, 0, 0}, {1, 0, 0, 0, 1, 0},                     // the trigger clears them
        {0, 1, 1, 1, 0, 1},                                         // d arrived with the trigger
        {0, 1, 1, 1, 1, 1},                                         // all on at once joins again
    };
    for (size_t s = 0; s < std::size(steps); ++s) {
        const Step& k = steps[s];
        set("tr", k.tr);
        set("a", k.a);
        set("b", k.b);
        set("c", k.c);
        set("d", k.d);
        full_pass(float(s + 1));
        EXPECT_EQ(y("j"), k.joined) << "step " << s;
    }
}

TEST_F(PhysicalTest, ServerServesOnceEveryInputHasAUnit) {
    start("a INT 0 par: 0; b INT 0 par: 0; s SERV a, b;");
    struct Step {
        float a, b;
        float served;
    };
    const Step steps[] = {
        {1, 0, 0},    {0, 1, 1},    {0, 0, 0}, // one unit each: served once
        {0, 1, 0},    {0, 0, 0},    {1, 0, 1}, // and again when both have another
        {2, 0.5f, 0}, {0, 0.5f, 1},            // values add up
        {0, 0, 0},    {0, 1, 1},               // the second unit of a waited for b
        {-1, 0, 0},   {0, 1, 0},    {1, 0, 1}, // negative inputs do not count
    };
    for (size_t s = 0; s < std::size(steps); ++s) {
        set("a", steps[s].a);
        set("b", steps[s].b);
        full_pass(float(s + 1));
        EXPECT_EQ(y("s"), steps[s].served) << "step " << s;
    }
}

TEST_F(PhysicalTest, QueueCountsUpAndDownToZero) {
    start("arrive INT 0 par: 0; leave INT 0 par: 0; q QUEUE arrive, leave par: 2;");
    EXPECT_EQ(y("q"), 2.0f);
    struct Step {
        float in, out;
        float length;
    };
    const Step steps[] = {{3, 0, 5}, {-1, 0, 5}, {0, 4, 1}, {2, 1, 2}, {0, 10, 0}, {0, -1, 0}};
    for (const Step& s : steps) {
        set("arrive", s.in);
        set("leave", s.out);
        full_pass(1.0f);
        EXPECT_EQ(y("q"), s.length) << s.in << " in, " << s.out << " out";
    }
}

// -------------------------------------------------------------------------------------------
// Algebraic loops

TEST_F(PhysicalTest, AlgebraicLoopConverges) {
    // x = 0.5 x + k, so x = 2 k; h is in the loop, o reads the solved loop.
    start("k INT 0 par: 1;\n"
          "x ALB g par: 0; h GAIN x par: 0.5; g ADD h, k; s ALS g, x par: 1e-5 1;\n"
          "o SUB g, x;");
    for (float k : {1.0f, 3.0f, -7.5f}) {
        set("k", k);
        full_pass(1.0f);
        EXPECT_NEAR(y("x"), 2.0f * k, 1e-4f * std::fabs(k)) << k;
        EXPECT_EQ(y("h"), 0.5f * y("x")) << "the last pass ran with the solved x";
        EXPECT_EQ(y("g"), y("h") + k);
        EXPECT_EQ(y("o"), y("g") - y("x"));
        EXPECT_EQ(rec("s").int_scratch[0], 0);
        EXPECT_EQ(rec("s").int_scratch[1], 0);
        EXPECT_EQ(ws.run.loop_active, 0);
    }
    EXPECT_EQ(ws.message_buffer, "");
}

TEST_F(PhysicalTest, AlgebraicLoopSolvedInEveryWalk) {
    // Inserted pairs: a loop on a VAR solved in the step passes, and one on a PAR block
    // solved when the parameter blocks are evaluated.
    start("k INT 0 par: 4; v VAR 0.25 * v + k; p PAR 0.5 * p + 1; w INT v par: p;");
    EXPECT_EQ(ws.model.alb_als_inserted, 2);
    EXPECT_NEAR(y("p"), 2.0f, 2e-3f);
    EXPECT_NEAR(y("w"), 2.0f, 2e-3f) << "y(0) from the solved parameter";
    full_pass(1.0f);
    EXPECT_NEAR(y("v"), 16.0f / 3.0f, 16.0f / 3.0f * 1e-3f);
    ws.run.full_evaluation = 0; // an intermediate stage walks the continuous list
    set("k", 1.0f);
    EvaluateBlocks(ws);
    EXPECT_NEAR(y("v"), 4.0f / 3.0f, 4.0f / 3.0f * 1e-3f);
}

TEST_F(PhysicalTest, AlgebraicLoopWithoutSolution) {
    // x = x^2 + 1 has no real root: the best x found is used and the failure is reported.
    start("x ALB g par: 0; g ADD x * x, 1; s ALS g, x par: 1e-4 0.5;");
    const std::string prefix = "Algebraic loop could not be solved. Error = ";
    ASSERT_EQ(ws.message_buffer.rfind(prefix, 0), 0u) << ws.message_buffer;
    const float best = rec("s").real_scratch[0];
    const float error = rec("s").real_scratch[2];
    EXPECT_EQ(ws.message_buffer, prefix + format_message("%e\n", double(error)));
    EXPECT_EQ(y("x"), best);
    EXPECT_EQ(y("g"), best * best + 1.0f);
    EXPECT_NEAR(best, 0.5f, 0.05f) << "x^2 - x + 1 is least at 0.5";
    EXPECT_EQ(rec("s").int_scratch[1], 0);
    EXPECT_EQ(ws.run.loop_active, 0);
}

// x = x + 1 keeps an error of 1 wherever x is. The Newton steps make x large until that error
// is within the relative accuracy, which ends the solve; the loop then takes the x with the
// least error found, the first probe, without a message.
TEST_F(PhysicalTest, AlgebraicLoopWithConstantErrorEndsOnTheBestX) {
    start("x ALB g par: 0; g ADD x, 1; s ALS g, x par: 1e-3 1;");
    EXPECT_EQ(ws.message_buffer, "");
    EXPECT_EQ(y("x"), 1e-3f);
    EXPECT_EQ(rec("s").real_scratch[0], y("x"));
    EXPECT_EQ(y("g") - y("x"), rec("s").real_scratch[2]);
    EXPECT_GT(std::fabs(rec("s").real_scratch[3]), 1e2f) << "the last probe was far out";
    EXPECT_EQ(rec("s").int_scratch[1], 0);
}

// The walk goes back to the block after the ALB, with the loop-active flag set, until the
// loop is solved; the final pass runs with the flag clear.
TEST_F(PhysicalTest, AlgebraicLoopSteersTheWalk) {
    start("k INT 0 par: 1;\n"
          "x ALB g par: 0; g ADD 0.5 * x, k; s ALS g, x par: 1e-5 1;");
    const std::vector<int>& order = ws.model.evaluation_order;
    const auto position = [&](const std::string& name) {
        return int(std::find(order.begin(), order.end(), index_of(name)) - order.begin());
    };
    const int alb = position("x"), als = position("s");
    ASSERT_LT(alb, als);
    ASSERT_EQ(position("g") + 1, als) << "the ALS follows the block its ALB guesses";

    EvalContext c{ws, ws.model, ws.run, ws.model.derivative.data()};
    c.order = order.data();
    c.index = index_of("s");
    c.block = &rec("s");
    c.p[0] = 1e-5f;
    c.p[1] = 1.0f;
    rec("x").int_scratch[0] = std::int16_t(alb);
    set("x", 1.0f);
    ws.run.loop_active = 0;

    c.u[0] = 1.5f; // g, for x = 1
    c.u[1] = 1.0f;
    c.position = als;
    evaluate_physical(c);
    EXPECT_EQ(c.position, alb);
    EXPECT_EQ(ws.run.loop_active, 1);
    EXPECT_EQ(y("x"), 1.001f) << "a probe of 0.001 |x|";

    c.u[0] = 1.5005f; // g, for the probe
    c.u[1] = 1.001f;
    c.position = als;
    evaluate_physical(c);
    EXPECT_EQ(c.position, alb);
    EXPECT_NEAR(y("x"), 2.0f, 1e-3f) << "one Newton step solves a linear loop";

    for (int pass = 0; pass < 10 && ws.run.loop_active; ++pass) {
        c.u[0] = 0.5f * y("x") + 1.0f;
        c.u[1] = y("x");
        c.position = als;
        evaluate_physical(c);
        EXPECT_EQ(c.position, alb);
    }
    EXPECT_EQ(ws.run.loop_active, 0) << "converged: once more with the best x";
    EXPECT_NEAR(y("x"), 2.0f, 2e-5f);

    c.position = als;
    evaluate_physical(c);
    EXPECT_EQ(c.position, als) << "the walk goes on after the ALS";
    EXPECT_EQ(rec("s").int_scratch[1], 0);
}

// -------------------------------------------------------------------------------------------
// Run start and step undo

TEST_F(PhysicalTest, FreshRunResetsWhatTheLastRunLeft) {
    start("tr INT 0 par: 0; v INT 0 par: 0;\n"
          "p PFM tr, 1, 2 par: 1; e DEV tr, v par: 3 0; m MOT v par: 0.5 1 0 0 0;\n"
          "th THY tr, v par: 0 1 1; sv SERV v, v; g MAG v par: 0.2 1 1 0.3 0.5;");
    set("tr", 1.0f);
    set("v", 1.0f);
    full_pass(1.0f);
    full_pass(2.0f);
    set("m", 2.0f);
    full_pass(3.0f);
    ASSERT_EQ(InitFreshRun(ws), Status::Ok);
    EXPECT_EQ(rec("p").real_scratch, std::vector<float>(6, 0.0f));
    EXPECT_EQ(rec("e").real_scratch, (std::vector<float>{3, 3, 1, 1}));
    EXPECT_EQ(rec("m").real_scratch[0], 0.5f);
    EXPECT_EQ(rec("th").int_scratch[0], 0);
    EXPECT_EQ(rec("sv").real_scratch, std::vector<float>(6, 0.0f));
    EXPECT_EQ(rec("g").real_scratch[0], 0.1f);
    EXPECT_EQ(rec("g").int_scratch[0], 0);
}

// Restoring after a rejected attempt brings back exactly the state saved before it.
TEST_F(PhysicalTest, StepStateRestoresTheSavedState) {
    start("tr INT 0 par: 0; s INT 0 par: 0;\n"
          "th THY tr, s par: 0 1 1; dv DEV tr, s par: 5 0; mg MAG s par: 0 1 1 0.3 0.5;\n"
          "pf PFM tr, s, s par: 1; pw PWM s par: 1 1 1; mo MOT s par: 0 1 0 0 0;\n"
          "dx DEVX tr, s, s; sv SERV s, s;");
    const char* blocks[] = {"th", "dv", "mg", "pf", "pw", "mo", "dx", "sv"};
    full_pass(0.5f);
    for (const char* b : blocks) step_state_physical(rec(b), StepStateOp::Save);
    std::vector<std::vector<float>> reals;
    std::vector<std::vector<std::int16_t>> ints;
    for (const char* b : blocks) {
        reals.push_back(rec(b).real_scratch);
        ints.push_back(rec(b).int_scratch);
    }

    set("tr", 1.0f);
    set("s", 2.0f);
    set("mo", 0.3f);
    fire_timer(1, true);
    full_pass(1.0f);
    for (size_t k = 0; k < std::size(blocks); ++k) {
        const BlockRecord& b = rec(blocks[k]);
        EXPECT_TRUE(b.real_scratch != reals[k] || b.int_scratch != ints[k])
            << blocks[k] << " kept its state: the attempt shows nothing";
        step_state_physical(rec(blocks[k]), StepStateOp::Restore);
        EXPECT_EQ(b.real_scratch, reals[k]) << blocks[k];
        EXPECT_EQ(b.int_scratch, ints[k]) << blocks[k];
    }
}

// -------------------------------------------------------------------------------------------
// Whole runs

TEST_F(PhysicalTest, ModulatorPulsesOverARun) {
    // The driver steps onto every pulse edge, so the integrals of the pulses come out whole:
    // five PFM pulses of 0.1 * 2, ten PWM pulses of 0.25 * 3 on a timer of period 0.5.
    ASSERT_TRUE(set_timer_ratio(ws.run.timers, 1, 5).accepted);
    ASSERT_EQ(compile("f PFM 0, 0.1, 1 par: 2; w PWM 0.25 par: 1 0.5 3;\n"
                      "fi INT f par: 0; wi INT w par: 0;"),
              Status::Ok)
        << first_message();
    ws.options.final_time = 5.0f;
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok) << host.window;
    EXPECT_NEAR(y("fi"), 1.0f, 1e-4f);
    EXPECT_NEAR(y("wi"), 7.5f, 1e-3f);
    // A continued run keeps the pulse timing where the last one left it.
    ASSERT_EQ(RunModel(ws, kRunContinueMark), Status::Ok) << first_message();
    EXPECT_NEAR(y("fi"), 2.0f, 2e-4f);
    EXPECT_NEAR(y("wi"), 15.0f, 2e-3f);
}

TEST_F(PhysicalTest, MotorBreaksLooseOverARun) {
    // Torque t against f_coulomb 1 and stiction 1: at rest until t = 2, then dy = t - 1, so
    // the speed at 5 is 7.5.
    ASSERT_EQ(compile("tq GAIN time par: 1; m MOT tq par: 0 1 0 1 1;"), Status::Ok)
        << first_message();
    ws.options.integration_method = IntegrationMethod::RungeKutta4;
    ws.options.final_time = 1.9f;
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok) << host.window;
    EXPECT_EQ(y("m"), 0.0f);
    ws.options.final_time = 5.0f;
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok) << host.window;
    EXPECT_NEAR(y("m"), 7.5f, 0.05f);
}

TEST_F(PhysicalTest, AlgebraicLoopOverARun) {
    // v = 0.5 v + t is solved at every integration stage: v = 2 t, and its integral t^2. An
    // error within the accuracy 1e-3 of the loop leaves v within 2e-3 of 2 t.
    ASSERT_EQ(compile("v VAR 0.5 * v + time; w INT v par: 0;"), Status::Ok) << first_message();
    ws.options.integration_method = IntegrationMethod::RungeKutta4;
    ws.options.final_time = 5.0f;
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok) << host.window;
    EXPECT_NEAR(y("v"), 10.0f, 10.0f * 2e-3f);
    EXPECT_NEAR(y("w"), 25.0f, 25.0f * 2e-3f);
    EXPECT_EQ(host.window.find("Algebraic loop"), std::string::npos);
}

} // namespace
} // namespace kiv
