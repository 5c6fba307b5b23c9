// The run driver: Table output, step choice, stops, endless runs and initialisation errors.
#include <cmath>

#include "model/status.h"
#include "run_data/run_state.h"
#include "run_fixture.h"

namespace kiv {
namespace {

// y starts at 1 and integrates k = 2, and z is 10y. With rows every 0.1, the table runs from 0 to
// 0.3 and then adds the run-time line: 5 lines in all. At 0.3, y = 1 + 2 * 0.3 = 1.6.
TEST_F(RunTest, TableOutputFromZeroToTheFinalTime) {
    compile("k PAR 2;\ny INT k par: 1;\nz y*10;", {"y", "z"});
    ws.options.final_time = 0.3f;
    ASSERT_EQ(run(), Status::Ok);
    // The header is everything in the window before the first blank line.
    EXPECT_EQ(host.window.substr(0, host.window.find("\n\n")), "      Time:          y          z");
    const std::vector<std::string> lines = table_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "         0:          1         10");
    EXPECT_EQ(lines[3], "        .3:        1.6         16");
    EXPECT_EQ(lines[4].rfind("This run required ", 0), 0u);
    // y is assigned to memory 1, and its fourth value (index 3, time 0.3) must match y's output at
    // the end.
    EXPECT_EQ(ws.memories.records[0].values[3], output("y"));
}

TEST_F(RunTest, FinalPointDespiteRounding) {
    compile("y INT 1 par: 0;", {"y"});
    ws.options.final_time = 5.0f;
    ws.options.print_interval = 0.1f;
    ASSERT_EQ(run(), Status::Ok);
    const std::vector<std::string> lines = table_lines();
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[50].substr(0, 11), "         5:");
}

TEST_F(RunTest, StepsStretchRatherThanLeaveASliver) {
    // Timer hits every 0.011 s with a nominal step of 0.01: one step of 0.011 each.
    compile("r INR 1, 0 par: 0 1;", {"r"});
    // The timer period equals the print interval. So 0.033 / 0.011 gives three hits, and each is
    // reached in one step rather than a 0.01 step followed by a 0.001 sliver.
    ws.run.timers.base_step = 0.011f;
    ws.options.final_time = 0.033f;
    ws.options.print_interval = 0.011f;
    ASSERT_EQ(run(), Status::Ok);
    EXPECT_EQ(ws.run.accepted_steps, 3);
    EXPECT_EQ(output("r"), 0.0f); // reset on every hit
}

// A press at poll 10 leaves 10 accepted steps. A stopped run writes the stop line but not the
// run-time summary.
TEST_F(RunTest, SpaceBarStopsTheRun) {
    compile("y INT 1 par: 0;", {"y"});
    host.press_space_at_poll = 10; // poll 0 is the one that clears an earlier press
    EXPECT_EQ(run(), Status::StoppedByUser);
    EXPECT_NE(host.window.find("Run stopped by user.\n"), std::string::npos);
    EXPECT_EQ(host.window.find("This run required"), std::string::npos);
    EXPECT_EQ(ws.run.accepted_steps, 10);
}

// With steps of 0.01, poll 250 falls at time 2.5, inside the third extension from 2 to 3. y, which
// grows by 1 per unit time from 0, is then 2.5.
TEST_F(RunTest, EndlessRunsExtendByOneFinalTime) {
    compile("y INT 1 par: 0;", {"y"});
    ws.options.final_time = 1.0f;
    host.press_space_at_poll = 250;
    EXPECT_EQ(run(kRunFresh | kRunEndless), Status::StoppedByUser);
    EXPECT_EQ(ws.run.start_time, 2.0f);
    EXPECT_EQ(ws.run.end_time, 3.0f);
    EXPECT_NEAR(output("y"), 2.5f, 1e-4f);
}

TEST_F(RunTest, DebugBoundsStopTheRunWithOneReport) {
    // Four stages of RK4 see the block out of bounds; the stop is reported once.
    compile("y INT 1 par: 0;\nz GAIN y par: 1;", {"y"});
    ws.options.integration_method = IntegrationMethod::RungeKutta4;
    ws.options.debug = true;
    // y rises by 0.01 per step, so it first exceeds 0.5 at the step ending at 0.51.
    ws.options.upper_debug_value = 0.5f;
    EXPECT_EQ(run(), Status::DebugBounds);
    const std::string report = "Run stopped. Block y exceeds debug level.\n";
    const size_t first = host.window.find(report);
    ASSERT_NE(first, std::string::npos);
    // The search starts past the first report, so any second report of the same stop would be
    // found.
    EXPECT_EQ(host.window.find("exceeds debug level", first + report.size()), std::string::npos)
        << host.window;
    EXPECT_NEAR(ws.run.time, 0.51f, 1e-5f);
}

// An interval is refused if it is not positive or if adding it to the final time leaves that time
// unchanged in float, as 1e9 + 1 rounds back to 1e9. The message prints the time with six
// significant digits.
TEST_F(RunTest, IntervalsThatCannotMoveTimeOnAreRefused) {
    const struct {
        float interval;
        float final_time;
        const char* message;
    } cases[] = {
        {0.0f, 1.0f, "Integration interval must be greater than 0"},
        {-0.1f, 1.0f, "Integration interval must be greater than 0"},
        {1.0f, 1e9f, "Integration interval 1 is too small to advance time beyond 1e+09"},
        // 16777218 + 1 rounds up, but from 16777216 on a step of 1 rounds back to its start.
        {1.0f, 16777218.0f,
         "Integration interval 1 is too small to advance time beyond 1.67772e+07"},
    };
    for (const auto& c : cases) {
        compile("y INT 1 par: 0;", {"y"});
        ws.options.integration_interval = c.interval;
        ws.options.final_time = c.final_time;
        // Each refusal must return StepSetting and leave exactly one message.
        EXPECT_EQ(run(), Status::StepSetting) << c.interval;
        ASSERT_EQ(ws.messages.size(), 1);
        EXPECT_EQ(ws.messages.entries()[0].text, c.message);
    }
}

// The message reports the timer step as base times ratio, so base 1e-8 with ratio 10 reads 1e-07,
// the same as the second case.
TEST_F(RunTest, TimersThatCannotMoveTimeOnAreRefused) {
    const struct {
        float base;
        int ratio;
        const char* message;
    } cases[] = {
        {1e-30f, 1, "Timer 1 step 1e-30 is too small to advance time beyond 1"},
        {1e-7f, 1, "Timer 1 step 1e-07 is too small to advance time beyond 1"},
        {1e-8f, 10, "Timer 1 step 1e-07 is too small to advance time beyond 1"},
    };
    for (const auto& c : cases) {
        compile("r INR 1, 0 par: 0 1;", {"r"});
        ws.run.timers.base_step = c.base;
        ws.run.timers.slots[0].ratio = c.ratio;
        ws.options.final_time = 1.0f;
        EXPECT_EQ(run(), Status::StepSetting) << c.base;
        ASSERT_EQ(ws.messages.size(), 1);
        EXPECT_EQ(ws.messages.entries()[0].text, c.message);
    }
}

TEST_F(RunTest, TimeThatStopsAdvancingEndsTheRun) {
    // At 16777216 a final time of 1 no longer moves the end time: an endless continue there
    // would extend its run for ever, whatever the method.
    for (const IntegrationMethod method :
         {IntegrationMethod::Euler, IntegrationMethod::RungeKutta23}) {
        compile("y INT 1 par: 0;", {"y"});
        ws.options.integration_method = method;
        // An interval and print interval of a quarter of 16777216 reach the final time in four
        // steps of a power of two.
        ws.options.integration_interval = 4194304.0f;
        ws.options.print_interval = 4194304.0f;
        ws.options.final_time = 16777216.0f;
        ASSERT_EQ(run(), Status::Ok);
        // The continue below adds a final time of 1 to an end time of 16777216, which leaves the
        // end time where it is.
        ws.options.final_time = 1.0f;
        host.window.clear();
        // The flags omit kRunFresh, so this call continues the finished run instead of starting
        // again.
        EXPECT_EQ(run(kRunEndless), Status::StepSetting);
        EXPECT_NE(host.window.find("Run stopped at time 1.67772e+07: the next step cannot advance "
                                   "time.\n"),
                  std::string::npos)
            << host.window;
    }
}

// The table write fails at the first row, before any step is accepted.
TEST_F(RunTest, TableOutputThatCannotBeWrittenEndsTheRun) {
    compile("y INT 1 par: 0;", {"y"});
    host.fail_table_output = true;
    EXPECT_EQ(run(), Status::FileWrite);
    // The window holds only this one line: no table and no summary follow the failure.
    EXPECT_EQ(host.window, "Error writing the Table output\n"); // told once, and no run time
    EXPECT_EQ(ws.run.accepted_steps, 0);
}

TEST_F(RunTest, AnExpressionFailingAtInitialisationIsReportedAtItsBlock) {
    // "a+" compiles but leaves the evaluation stack unbalanced.
    compile("a 1;\ns GAIN a+ par: 2;", {"s"});
    EXPECT_EQ(run(), Status::Statement);
    ASSERT_EQ(ws.messages.size(), 1);
    EXPECT_EQ(ws.messages.entries()[0].text, "Error evaluating expression, stack pointer = -1");
    // 5 is the offset of the s block in the source: "a 1;" and its newline take offsets 0 to 4.
    EXPECT_EQ(ws.messages.entries()[0].position, 5);
}

// y = 1/0 gives infinity, not an error, and integrating it keeps z infinite. The run still ends
// Ok.
TEST_F(RunTest, DivisionByZeroPropagates) {
    compile("u 0;\ny 1/u;\nz INT y par: 0;", {"y", "z"});
    ASSERT_EQ(run(), Status::Ok);
    EXPECT_TRUE(std::isinf(output("y")));
    EXPECT_TRUE(std::isinf(output("z")));
}

TEST_F(RunTest, ParameterErrorsAreListed) {
    // Parameter 2 of each INR names a timer: a gives 0, b gives 2 and c gives 1.5.
    compile("u 1;\na INR u, 0 par: 0 0;\nb INR u, 0 par: 0 2;\nc INR u, 0 par: 0 1.5;", {"a"});
    // Once there are two timers, only a's 0 is refused, so exactly one message is listed. Position
    // 5 is where a starts, after "u 1;" and its newline.
    resize_timers(ws.run.timers, 2);
    ws.options.number_of_timers = 2;
    EXPECT_EQ(run(), Status::ModelCheck);
    ASSERT_EQ(ws.messages.size(), 1);
    EXPECT_EQ(ws.messages.entries()[0].text, "Parameter 2 of block a has illegal value");
    EXPECT_EQ(ws.messages.entries()[0].position, 5);
}

TEST_F(RunTest, DifferentiatorIsFiniteAtTheStart) {
    // At time 0 the previous input is the parameter 0 and the input time*time is 0. The first row
    // therefore shows 0.
    compile("d DIF time*time par: 0;", {"d"});
    ws.options.final_time = 0.2f;
    ASSERT_EQ(run(), Status::Ok);
    EXPECT_EQ(table_lines()[0], "         0:          0");
    EXPECT_NEAR(output("d"), 0.39f, 1e-4f); // (0.2^2 - 0.19^2) / 0.01
}

TEST_F(RunTest, DifferentiatorTakesItsPreviousInputFromAParameterBlock) {
    // The DIF's previous input is k = 2 * 1 + 1 = 3, which comes from another parameter block, so
    // k must be ready before d's first output.
    compile("a PAR 1;\nk PAR 2*a + 1;\nd DIF time par: k;", {"d"});
    ws.options.final_time = 0.1f;
    ASSERT_EQ(run(), Status::Ok);
    EXPECT_EQ(table_lines()[0], "         0:       -300"); // (0 - 3) / 0.01
}

TEST_F(RunTest, VariableStepMethodsGrowTheStep) {
    // y' = -y from 1 gives y(2) = e^-2 ≈ 0.1353. A fixed 0.01 step would take 200 steps, so fewer
    // than 100 accepted steps shows the step grew.
    compile("y INT -y par: 1;", {"y"});
    ws.options.integration_method = IntegrationMethod::RungeKutta23;
    ws.options.minimum_step = 0.0001f;
    ws.options.maximum_step = 0.1f;
    ws.options.final_time = 2.0f;
    ASSERT_EQ(run(), Status::Ok);
    EXPECT_NEAR(output("y"), 0.13533528f, 5e-4f);
    EXPECT_LT(ws.run.accepted_steps, 100);
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

TEST_F(RunTest, SpaceBarTakesPrecedenceOverAStopBlock) {
    // The STOP fires at the same step as the key press. The user stop wins: its status and message
    // are kept, and the STOP message is never written.
    compile("y INT 1 par: 0;\ns STOP y > 0.095 par: 2;", {"y"});
    host.press_space_at_poll = 10; // the step that ends at 0.1, where STOP fires too
    EXPECT_EQ(run(), Status::StoppedByUser);
    EXPECT_NE(host.window.find("Run stopped by user.\n"), std::string::npos);
    EXPECT_EQ(host.window.find("Run stopped by STOP block."), std::string::npos);
}

TEST_F(RunTest, StopBlockEndsTheRun) {
    // Parameter 2 of the STOP ends the run, while parameter 1 restarts it, as in the test below.
    compile("y INT 1 par: 0;\ns STOP y > 0.25 par: 2;", {"y"});
    EXPECT_EQ(run(), Status::StoppedByBlock);
    EXPECT_NE(host.window.find("Run stopped by STOP block.\n"), std::string::npos);
    EXPECT_NEAR(ws.run.time, 0.25f, 1e-5f); // y = 0.25000003 at the step that ends at 0.25
}

TEST_F(RunTest, RestartBeginsTheTableAnewAndKeepsTheStates) {
    // y keeps integrating through the restarts at y = 0.3 and 0.6; time starts again at 0.
    compile("y INT 1 par: 0;\ns STOP (y > 0.2995 & y < 0.3005) | (y > 0.5995 & y < 0.6005) par: 1;",
            {"y"});
    // Each pass from time 0 runs until y reaches a band: y grows to 0.3, restarts, grows to 0.6,
    // restarts, and then runs the full 0.5 to 1.1. That makes three table headers.
    ws.options.final_time = 0.5f;
    ASSERT_EQ(run(), Status::Ok);
    size_t headers = 0;
    // Each restart writes a fresh header, so counting "Time:" counts the passes.
    for (size_t at = host.window.find("Time:"); at != std::string::npos;
         at = host.window.find("Time:", at + 1))
        ++headers;
    EXPECT_EQ(headers, 3u);
    EXPECT_NEAR(output("y"), 1.1f, 1e-4f);
    // After the last restart, memory 1's first value is y's value at that restart, 0.6.
    EXPECT_NEAR(ws.memories.records[0].values[0], 0.6f, 1e-4f); // the memories start over
}

TEST_F(RunTest, SpaceBarStopsARunThatRestartsAtEveryStep) {
    // Restarts at every step would go on for ever; a tap seen at one poll ends the run.
    for (const char* restart : {"1", "0", "1.5"}) {
        compile(std::string("y INT 1 par: 0;\ns STOP 1 par: ") + restart + ";", {"y"});
        // The poll count is reset for each case, so the press at poll 5 yields 5 accepted steps
        // for all three STOP parameters.
        host.polls = 0;
        host.press_space_at_poll = 5;
        host.space_tapped = true;
        EXPECT_EQ(run(), Status::StoppedByUser) << restart;
        EXPECT_EQ(ws.run.accepted_steps, 5) << restart;
    }
}

TEST_F(RunTest, ContinueAfterAStopResumesWhereItStopped) {
    compile("y INT 1 par: 0;", {"y"});
    ws.options.final_time = 1.0f;
    // With 0.01 steps, poll 30 stops the run at 0.3.
    host.press_space_at_poll = 30;
    EXPECT_EQ(run(), Status::StoppedByUser);
    EXPECT_NEAR(ws.run.time, 0.3f, 1e-5f);
    // -1 means no press, so the continue can run to its end.
    host.press_space_at_poll = -1;
    // Flags 0 continue from 0.3 with y's state kept, so the run reaches 1 with y = 1.
    ASSERT_EQ(run(0), Status::Ok);
    EXPECT_EQ(ws.run.time, 1.0f);
    EXPECT_NEAR(output("y"), 1.0f, 1e-4f);
    ASSERT_EQ(run(0), Status::Ok); // a continue from the end time runs one more final time
    EXPECT_EQ(ws.run.start_time, 1.0f);
    EXPECT_NEAR(output("y"), 2.0f, 1e-4f);
}

} // namespace
} // namespace kiv
