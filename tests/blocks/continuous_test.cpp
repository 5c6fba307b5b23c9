// Continuous and arithmetic blocks: the equations of INC, INTMOD, PIC, PDC, MUL and VRS in single
// passes, and the resets and delays that the run driver applies for INR, TDE and TDV over runs.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "blocks/evaluate.h"
#include "engine/run_fixture.h"
#include "engine/run_init.h"
#include "model/compile_fixture.h"
#include "results/memory.h"
#include "run_data/options.h"
#include "run_data/run_state.h"
#include "run_data/timers.h"

namespace kiv {
namespace {

// The integrators u, v and w with input 0 are the signal sources: an evaluation writes only
// their derivative, so a test sets their outputs. A block fed by them is continuous, and so
// evaluated in the intermediate stages too, only when an integrator reads it.
class ContinuousTest : public CompileTest {
  protected:
    void start(const std::string& blocks) {
        ASSERT_EQ(compile("u INT 0 par: 0;\nv INT 0 par: 0;\nw INT 0 par: 0;\n" + blocks), 0)
            << first_message();
        ASSERT_EQ(InitFreshRun(ws), 0) << first_message();
    }
    BlockRecord& rec(const std::string& name) {
        return ws.model.blocks.at(size_t(ws.model.find_name(name)));
    }
    float dy(const std::string& name) {
        return ws.model.derivative.at(size_t(ws.model.find_name(name)));
    }
    void set(const std::string& name, float value) { rec(name).output = value; }
    // An intermediate stage of the integration method, or the full pass after a step.
    void pass(bool full) {
        ws.run.phase = kPhaseStep;
        ws.run.full_evaluation = full ? 1 : 0;
        EvaluateBlocks(ws);
    }
};

TEST_F(ContinuousTest, IncResetsHoldsOrIntegratesByItsInitializeInput) {
    start("k INC u, v, w par: 5;\n");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float initialize;
        float y, dy;
    } cases[] = {
        {"1: reset and go on integrating", 1.0f, 7, 2},
        {"between 0 and 1: reset", 0.5f, 7, 2},
        {"the smallest positive denormal is on", 1e-45f, 7, 2},
        {"above 1: hold", 1.5f, 5, 0},
        {"just above 1: hold", std::nextafter(1.0f, 2.0f), 5, 0},
        {"infinity: hold", std::numeric_limits<float>::infinity(), 5, 0},
        {"NaN with the sign bit clear lies above 1 bit for bit: hold", nan, 5, 0},
        {"NaN with the sign bit set is off: integrate", -nan, 5, 2},
        {"0: integrate", 0.0f, 5, 2},
        {"-0 is off: integrate", -0.0f, 5, 2},
        {"negative: integrate", -1.0f, 5, 2},
    };
    for (const auto& c : cases) {
        set("u", c.initialize);
        set("v", 2.0f);
        set("w", 7.0f);
        set("k", 5.0f);
        pass(false);
        EXPECT_EQ(rec("k").output, c.y) << c.what;
        EXPECT_EQ(dy("k"), c.dy) << c.what;
    }
}

TEST_F(ContinuousTest, IntmodWrapsOnceEachWayInFullPassesOnly) {
    start("m INTMOD u par: 0 1;\n");
    const struct {
        bool full;
        float before, after;
    } cases[] = {
        {true, 1.1f, 1.1f - 2.0f},   {true, 1.0f, 1.0f}, // exactly the increment: left alone
        {true, -1.1f, -1.1f + 2.0f}, {true, -1.0f, -1.0f},
        {true, 3.5f, 1.5f}, // one correction per pass, even when still above the increment
        {true, -3.5f, -1.5f},        {false, 1.1f, 1.1f}, // an intermediate stage never wraps
        {false, -3.5f, -3.5f},
    };
    set("u", 0.25f);
    for (const auto& c : cases) {
        set("m", c.before);
        pass(c.full);
        EXPECT_EQ(rec("m").output, c.after) << c.before << (c.full ? " full" : " stage");
        EXPECT_EQ(dy("m"), 0.25f) << c.before;
    }
}

// The proportional part moves the output by the change of the input since the last full pass;
// the integrator state y is set by hand before each pass, as the integration method would.
TEST_F(ContinuousTest, PicAndPdcStepOnTheInputChangeSinceTheLastFullPass) {
    start("i PIC u par: 1 2 4;\n"       // Kp 2, tau 4: dy = 0.5 u
          "d PDC u par: 1 2 4 0.5;\n"); // gain 2, tameness 4, time constant 0.5: dy = (2u - y)/2
    const struct {
        bool full;
        float u;
        float pic_before, pic_after, pic_dy;
        float pdc_before, pdc_after, pdc_dy;
    } passes[] = {
        // The previous input starts at 0: y jumps by 3 Kp and by 2*3/4, and the PDC derivative
        // takes the jumped output: (6 - 2.5) / 2.
        {true, 3, 1, 7, 1.5f, 1, 2.5f, 1.75f},
        // Stages measure the change from the last full pass (3) and do not remember the input.
        {false, 5, 7, 11, 2.5f, 2.5f, 3.5f, 3.25f},
        {false, 4, 7, 9, 2, 2.5f, 3, 2.5f},
        {true, 4, 7, 9, 2, 2.5f, 3, 2.5f},
        {true, 4, 9, 9, 2, 3, 3, 2.5f}, // no change since the last full pass: no step
    };
    for (const auto& p : passes) {
        set("u", p.u);
        set("i", p.pic_before);
        set("d", p.pdc_before);
        pass(p.full);
        EXPECT_EQ(rec("i").output, p.pic_after) << p.u << (p.full ? " full" : " stage");
        EXPECT_EQ(dy("i"), p.pic_dy) << p.u;
        EXPECT_EQ(rec("d").output, p.pdc_after) << p.u << (p.full ? " full" : " stage");
        EXPECT_EQ(dy("d"), p.pdc_dy) << p.u;
    }
}

TEST_F(ContinuousTest, MulMultipliesInInputOrder) {
    start("one MUL u;\nthree MUL u, v, w;\nfive MUL u + 1, v*2, w, u, v;\n"
          "sink INT one + three + five par: 0;\n");
    const struct {
        float u, v, w;
        float one, three, five;
    } cases[] = {
        {2, -3, 0.5f, 2, -3, 54}, // five: 3 * -6 * 0.5 * 2 * -3
        // u*v overflows before w can bring it back: w*v*u would give 1e30.
        {1e30f, 1e30f, 1e-30f, 1e30f, std::numeric_limits<float>::infinity(),
         std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        set("u", c.u);
        set("v", c.v);
        set("w", c.w);
        pass(false);
        EXPECT_EQ(rec("one").output, c.one) << c.u;
        EXPECT_EQ(rec("three").output, c.three) << c.u;
        EXPECT_EQ(rec("five").output, c.five) << c.u;
    }
}

TEST_F(ContinuousTest, VrsFollowsItsInputOnlyInFullPasses) {
    start("s VRS u;\na VAR u;\nsink INT s + a par: 0;\n");
    const struct {
        bool full;
        float u;
        float vrs, var;
    } passes[] = {
        {false, 3, 0, 3},
        {true, 3, 3, 3},
        {false, 4, 3, 4},
        {true, -1, -1, -1},
    };
    for (const auto& p : passes) {
        set("u", p.u);
        pass(p.full);
        EXPECT_EQ(rec("s").output, p.vrs) << p.u << (p.full ? " full" : " stage");
        EXPECT_EQ(rec("a").output, p.var) << p.u << (p.full ? " full" : " stage");
    }
}

// Whole runs in Table mode; the memories hold the outputs at every print instant.
class ContinuousRunTest : public RunTest {
  protected:
    void run_model(const std::string& text, IntegrationMethod method, float h, float final_time,
                   const std::vector<std::string>& memories) {
        compile(text, memories);
        ws.options.integration_method = method;
        ws.options.integration_interval = h;
        ws.options.print_interval = 0.1f;
        ws.options.final_time = final_time;
        ASSERT_EQ(run(), 0);
    }
    void expect_points(int memory, const std::vector<float>& expected) {
        const MemoryRecord& m = ws.memories.records.at(size_t(memory));
        ASSERT_EQ(m.write_index + 1, int(expected.size()));
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR(m.values[k], expected[k], 1e-5f) << "point " << k;
    }
};

TEST_F(ContinuousRunTest, ControllersAndHoldsOverARun) {
    const struct {
        const char* what;
        const char* model;
        IntegrationMethod method;
        float h;
        float final_time;
        const char* block;
        float expected; // its output at the final time
        float tolerance;
    } cases[] = {
        // 1 + Kp t + (Kp / tau) times the integral of t, which Euler sums to 0.1 * 4.5.
        {"PIC on a ramp, Euler", "c PIC time par: 1 2 4;", IntegrationMethod::Euler, 0.1f, 1.0f,
         "c", 3.225f, 1e-5f},
        // The stages' jumps are undone by the method: exactly 1 + 2 + 0.5 * 0.5.
        {"PIC on a ramp, RK4", "c PIC time par: 1 2 4;", IntegrationMethod::RungeKutta4, 0.1f, 1.0f,
         "c", 3.25f, 1e-5f},
        // Jumps to 2 * 1 / 4 at once, then relaxes to 2 with time constant 4 * 0.25: 2 - 1.5/e.
        {"PDC on a step, RK4", "p PDC 1 par: 0 2 4 0.25;", IntegrationMethod::RungeKutta4, 0.01f,
         1.0f, "p", 1.4481808f, 1e-5f},
        // Wraps at 0.3 and at 0.9: 1.0 - 4 * 0.3.
        {"INTMOD on a ramp", "w INTMOD 1 par: 0 0.3;", IntegrationMethod::Euler, 0.01f, 1.0f, "w",
         -0.2f, 1e-4f},
        // y integrates x = t exactly.
        {"VAR in the stages", "x INT 1 par: 0;\nv VAR x;\ny INT v par: 0;",
         IntegrationMethod::RungeKutta4, 0.1f, 1.0f, "y", 0.5f, 1e-5f},
        // The stages see x held from the last full pass: 0.1 * (0 + 0.1 + ... + 0.9).
        {"VRS held through the stages", "x INT 1 par: 0;\nv VRS x;\ny INT v par: 0;",
         IntegrationMethod::RungeKutta4, 0.1f, 1.0f, "y", 0.45f, 1e-5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_model(c.model, c.method, c.h, c.final_time, {});
        EXPECT_NEAR(output(c.block), c.expected, c.tolerance);
    }
}

TEST_F(ContinuousRunTest, InrResetsToItsResetValueAtItsOwnTimerHits) {
    // s = t; r climbs with slope 1 and is set to -s at the hits of timer 1 (every 0.3 s), not at
    // the hits of timer 2 (every 0.1 s, used by the ZZZ block).
    const std::string model = "s INT 1 par: 0;\nr INR 1, -s par: 5 1;\nz ZZZ s par: 0 2;\n";
    resize_timers(ws.run.timers, 2);
    ws.options.number_of_timers = 2;
    ws.run.timers.slots[0].ratio = 3;
    for (IntegrationMethod method : {IntegrationMethod::Euler, IntegrationMethod::RungeKutta4}) {
        SCOPED_TRACE(method_info(method).display_name);
        run_model(model, method, 0.1f, 1.0f, {"r"});
        expect_points(0, {5, 5.1f, 5.2f, -0.3f, -0.2f, -0.1f, -0.6f, -0.5f, -0.4f, -0.9f, -0.8f});
    }
}

TEST_F(ContinuousRunTest, TdeShowsTheSampleTakenOneDelayEarlier) {
    const struct {
        int ratio;
        const char* model;
        std::vector<float> points; // at 0, 0.1, ... 1.2
    } cases[] = {
        {1,
         "d TDE time par: 7 1 0.3;",
         {7, 7, 7, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}},
        // Samples every 0.2 s, held between the hits.
        {2,
         "d TDE time par: 7 1 0.4;",
         {7, 7, 7, 7, 0, 0, 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f}},
        // 0.9 / 0.3 is 2.9999998 in single precision: still three timer periods.
        {3, "d TDE time par: 7 1 0.9;", {7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0.3f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ws.run.timers.slots[0].ratio = c.ratio;
        run_model(c.model, IntegrationMethod::Euler, 0.1f, 1.2f, {"d"});
        expect_points(0, c.points);
    }
}

TEST_F(ContinuousRunTest, TdvSampleIntervalFollowsTheDelay) {
    // Three samples of time per delay; the delay goes from 0.3 to 0.6 after t = 0.45, so the
    // interval goes from 0.1 to 0.2. The release after the sample at 0.5 still uses the old
    // interval (0.6), the next ones the new one (0.8, 1.0, 1.2).
    const std::string inputs = "d TDV time, 0.3 + 0.3*(time > 0.45) par: -1 3 ";
    const struct {
        const char* mode;
        std::vector<float> points; // at 0, 0.1, ... 1.2
    } cases[] = {
        {"0", {-1, -1, -1, 0, 0.1f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f, 0.5f, 0.5f, 0.6f}},
        // Energy mode stores interval * input and divides by the interval of the release: the
        // samples taken at 0.3 and 0.4 (interval 0.1) come out at half their value.
        {"1", {-1, -1, -1, 0, 0.1f, 0.2f, 0.15f, 0.15f, 0.2f, 0.2f, 0.5f, 0.5f, 0.6f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        run_model(inputs + c.mode + ";", IntegrationMethod::Euler, 0.1f, 1.2f, {"d"});
        expect_points(0, c.points);
    }
}

} // namespace
} // namespace kiv
