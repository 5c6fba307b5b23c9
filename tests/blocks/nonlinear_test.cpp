// Nonlinear and auxiliary blocks: the maps at their break points, the blocks with memory, the
// selector, the generators and the display of another block's parameter.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "blocks/categories.h"
#include "blocks/random.h"
#include "engine/run_driver.h"
#include "engine/run_init.h"
#include "model/compile_fixture.h"

namespace kiv {
namespace {

// Every model reads its signals from the integrators u and v, whose outputs the tests set.
class NonlinearTest : public CompileTest {
  protected:
    void start(const std::string& blocks) {
        ASSERT_EQ(compile("u INT 0 par: 0;\nv INT 0 par: 0;\n" + blocks), Status::Ok)
            << first_message();
        ASSERT_EQ(InitFreshRun(ws), Status::Ok) << first_message();
    }
    BlockRecord& record(const std::string& name) {
        return ws.model.blocks.at(size_t(ws.model.find_name(name)));
    }
    // One full evaluation at time t with the inputs u and v.
    float step(const std::string& name, float u, float v = 0.0f, float t = 0.0f) {
        record("u").output = u;
        record("v").output = v;
        ws.run.time = t;
        ws.run.phase = kPhaseStep;
        ws.run.full_evaluation = 1;
        EvaluateBlocks(ws);
        return record(name).output;
    }
};

TEST_F(NonlinearTest, StaticMapsAtTheirBreakPoints) {
    struct Case {
        const char* statement;
        float input;
        float expected;
    };
    const Case cases[] = {
        {"y BNG u par: -1 1 0.5;", 0.5f, 1.0f}, // equal to the offset: the positive value
        {"y BNG u par: -1 1 0.5;", 0.25f, -1.0f},
        {"y DSP u par: -1 2 3;", -1.0f, 0.0f}, // both bounds lie in the dead zone
        {"y DSP u par: -1 2 3;", 2.0f, 0.0f},
        {"y DSP u par: -1 2 3;", 3.0f, 3.0f},
        {"y DSP u par: -1 2 3;", -2.0f, -3.0f},
        {"y LIM u par: -1 1 2;", 0.25f, 0.5f},
        {"y LIM u par: -1 1 2;", 3.0f, 1.0f},
        {"y LIM u par: -1 1 2;", -3.0f, -1.0f},
        {"y LIM u par: 1 -1 1;", 0.0f, -1.0f}, // crossed limits: the upper one wins
        {"y MON u par: 3 1;", 2.0f, 2.0f},
        {"y QUANT u par: 1 0 1;", 2.7f, 2.0f},
        {"y QUANT u par: 1 0 1;", -2.7f, -2.0f},
        {"y QUANT u par: 1 0 1;", -0.0f, 0.0f},
        {"y QUANT u par: 2 0.5 4;", 1.5f, 0.75f}, // floor(3.5) / 4
        {"y RELAY u, 10, 20;", 0.0f, 10.0f},
        {"y RELAY u, 10, 20;", -0.0f, 10.0f},
        {"y RELAY u, 10, 20;", 1e-45f, 20.0f}, // a positive denormal is on
        {"y DPV u par: 0.5 0.5 1;", 4.5f, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.statement) + " input " + std::to_string(c.input));
        ws.messages.clear();
        start(c.statement);
        const float y = step("y", c.input);
        EXPECT_EQ(y, c.expected);
        EXPECT_FALSE(std::signbit(y) && c.expected == 0.0f);
    }
}

TEST_F(NonlinearTest, HysteresisMovesOnlyOnceTheInputLeavesTheBand) {
    // y(0) 0, gain 2, band -0.5 .. 0.5 around y / gain, output limits -10 .. 10
    start("h HYS u par: 0 2 -0.5 0.5 -10 10;");
    const std::vector<std::pair<float, float>> path = {
        {0.25f, 0.0f}, {1.0f, 1.0f},    {0.5f, 1.0f},  {0.0f, 1.0f}, {-0.25f, 0.5f},
        {0.75f, 0.5f}, {100.0f, 10.0f}, {5.5f, 10.0f}, {4.0f, 9.0f}, {-100.0f, -10.0f},
    };
    for (const auto& [input, output] : path) EXPECT_EQ(step("h", input), output) << input;
}

TEST_F(NonlinearTest, PeakBlocksHoldOnlyWhenAsked) {
    start("follow MAXR u, v par: 0 0;\nhold MAXR u, v par: 0 1;\n"
          "dip MINR u, v par: 0 1;\n");
    struct Point {
        float u, v, follow, hold, dip;
    };
    const Point points[] = {
        {1.0f, 2.0f, 2.0f, 2.0f, 0.0f},
        {3.0f, -1.0f, 3.0f, 3.0f, -1.0f},
        {0.5f, 0.25f, 0.5f, 3.0f, -1.0f},
        {-4.0f, 0.0f, 0.0f, 3.0f, -4.0f},
    };
    for (const Point& p : points) {
        step("follow", p.u, p.v);
        EXPECT_EQ(record("follow").output, p.follow);
        EXPECT_EQ(record("hold").output, p.hold);
        EXPECT_EQ(record("dip").output, p.dip);
    }
}

TEST_F(NonlinearTest, SelectorEvaluatesOnlyTheSelectedInput) {
    // An input left with two values on the evaluation stack fails when it is evaluated.
    Postfix failing = {Operand::literal(1.0f), Operand::literal(2.0f)};
    struct Case {
        const char* input_nr;
        int selected; // from 0
        float expected;
    };
    const Case cases[] = {
        {"0", 0, 3.0f}, {"1.9", 1, 4.0f}, {"7", 2, 6.0f}, {"-1", 0, 3.0f}, {"2", 2, 6.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input_nr);
        ws.messages.clear();
        start(std::string("s SELEC u, u+1, u*2 par: ") + c.input_nr + ";");
        BlockRecord& s = record("s");
        for (int k = 0; k < 3; ++k)
            if (k != c.selected) s.inputs[size_t(k)] = failing;
        EXPECT_EQ(step("s", 3.0f), c.expected);
        EXPECT_EQ(ws.status, Status::Ok);
        EXPECT_EQ(ws.message_buffer, "");
    }
    // The same input, selected, does fail: the check above can see an evaluation.
    record("s").inputs[2] = failing;
    step("s", 3.0f);
    EXPECT_NE(ws.status, Status::Ok);
}

TEST_F(NonlinearTest, GeneratorWaveFormsAtExactPhasePoints) {
    // y(0) -7, delay 0.5, amplitude 2, period 1, offset 3
    struct Case {
        int function;
        float t;
        float expected;
    };
    const Case cases[] = {
        {1, 0.25f, -7.0f},                  // before the delay the output keeps y(0)
        {1, 0.5f, 3.0f},                    // the sine starts at 0
        {1, 0.75f, 5.0f},                   // sin(2 pi / 4) rounds to 1 in single precision
        {2, 0.75f, 5.0f},  {2, 1.0f, 1.0f}, // half a period: -1
        {3, 0.75f, 5.0f},                   // a quarter: the top of the triangle
        {3, 1.0f, 3.0f},   {3, 1.25f, 1.0f}, {3, 1.375f, 2.0f}, {4, 1.25f, 4.5f},
        {4, 1.5f, 3.0f}, // a whole period starts the next tooth
        {5, 1.25f, 5.0f},  {5, 1.5f, 3.0f},  {6, 0.5f, 5.0f},   {2, 3.0f, 1.0f}, // 2.5 periods on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("function " + std::to_string(c.function) + " t " + std::to_string(c.t));
        ws.messages.clear();
        start("g GEN par: -7 0.5 " + std::to_string(c.function) + " 2 1 3;");
        EXPECT_EQ(step("g", 0.0f, 0.0f, c.t), c.expected);
    }
}

TEST_F(NonlinearTest, GeneratorKeepsThePeriodStartAndRestoresItOnARejectedStep) {
    start("g GEN par: 0 0.5 4 1 1 0;");
    BlockRecord& g = record("g");
    EXPECT_EQ(g.int_scratch[0], 4);
    EXPECT_EQ(g.real_scratch[0], 0.5f); // the delay
    EXPECT_EQ(step("g", 0.0f, 0.0f, 3.25f), 0.75f);
    EXPECT_EQ(g.real_scratch[0], 2.5f);
    step_state_nonlinear(g, StepStateOp::Save);
    step("g", 0.0f, 0.0f, 4.0f);
    EXPECT_EQ(g.real_scratch[0], 3.5f);
    step_state_nonlinear(g, StepStateOp::Restore);
    EXPECT_EQ(g.real_scratch[0], 2.5f);
}

TEST_F(NonlinearTest, GeneratorWithoutAPeriodNeverWraps) {
    start("g GEN par: 0 0 4 1 0 0;");
    EXPECT_TRUE(std::isinf(step("g", 0.0f, 0.0f, 2.0f)));
    EXPECT_EQ(record("g").real_scratch[0], 0.0f);
}

TEST(NonlinearUniformRandom, MinimalStandardSequence) {
    std::int32_t seed = 1;
    const std::int32_t seeds[] = {16807, 282475249, 1622650073, 984943658, 1144108930};
    for (std::int32_t expected : seeds) {
        const float u = UniformRandom(seed);
        EXPECT_EQ(seed, expected);
        EXPECT_EQ(u, float(expected) * float(1.0 / 2147483647.0));
    }
    seed = 1;
    for (int k = 0; k < 10000; ++k) UniformRandom(seed);
    EXPECT_EQ(seed, 1043618065); // the generator's published check value
}

TEST_F(NonlinearTest, NoiseDrawsFromTheGeneratorInFullPasses) {
    start("uniform NOI par: 1 3 1;");
    std::int32_t seed = 1;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(step("uniform", 0.0f), 2.0f * UniformRandom(seed) + 1.0f);
    ws.run.full_evaluation = 0;
    EvaluateBlocks(ws);
    EXPECT_EQ(ws.run.noise_seed, seed); // an intermediate stage draws nothing
}

TEST_F(NonlinearTest, NoiseRestartsWithEveryFreshRun) {
    start("uniform NOI par: 1 3 1;\nnormal NOI par: 5 2 2;\nflat NOI par: 5 0 2;\n");
    std::vector<float> first;
    for (int k = 0; k < 4; ++k) {
        step("uniform", 0.0f);
        first.push_back(record("uniform").output);
        first.push_back(record("normal").output);
        EXPECT_EQ(record("flat").output, 5.0f); // a zero deviation gives the mean
    }
    EXPECT_NE(first[0], first[2]);
    ASSERT_EQ(InitFreshRun(ws), Status::Ok);
    for (size_t k = 0; k < first.size(); k += 2) {
        step("uniform", 0.0f);
        EXPECT_EQ(record("uniform").output, first[k]);
        EXPECT_EQ(record("normal").output, first[k + 1]);
    }
}

TEST_F(NonlinearTest, DisplayShowsALiteralOnceAndAReferenceAlways) {
    ws.options.full_optimization = false; // keep the reference to c
    start("c PAR 4;\nk GAIN u par: 2.5;\nr GAIN u par: c;\n"
          "dk DPP k par: 0.5 0.5 1 1;\ndr DPP r par: 0.5 0.5 1 1;\n");
    BlockRecord& dk = record("dk");
    BlockRecord& dr = record("dr");
    EXPECT_EQ(dk.int_scratch[0], ws.model.find_name("k"));
    EXPECT_EQ(dk.int_scratch[1], 0);
    const std::int16_t literal_states[] = {1, 2, 2};
    for (std::int16_t state : literal_states) {
        record("c").output = float(state);
        step("dk", 0.0f);
        EXPECT_EQ(dk.output, 2.5f);
        EXPECT_EQ(dk.int_scratch[1], state);
        EXPECT_EQ(dr.output, float(state));
        EXPECT_EQ(dr.int_scratch[1], 1);
    }
}

TEST_F(NonlinearTest, GeneratorPeriodOverAWholeRun) {
    // Square wave of period 0.5 sampled every 0.125 s by the run's output points.
    ASSERT_EQ(compile("g GEN par: 0 0 2 1 0.5 0;"), Status::Ok) << first_message();
    ASSERT_TRUE(assign_memory(ws.memories, 0, ws.model, "g"));
    ws.options.final_time = 1.0f;
    ws.options.print_interval = 0.125f;
    ws.options.integration_interval = 0.125f;
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok) << first_message();
    const MemoryRecord& m = ws.memories.records[0];
    ASSERT_EQ(stored_point_count(m), 9);
    const float expected[] = {1, 1, -1, -1, 1, 1, -1, -1, 1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(m.values[size_t(k)], expected[k]) << k;
}

} // namespace
} // namespace kiv
