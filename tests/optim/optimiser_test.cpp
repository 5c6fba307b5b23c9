// Optimisations of compiled models: the log, the labels of failed evaluations, the best point
// written back, and the runs the criterion makes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/run_driver.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "run_data/run_state.h"
#include "workspace/workspace.h"

namespace kiv {
namespace {

// The optimisation log kept apart from the run messages.
class LogHost : public TestHost {
  public:
    bool table_output(std::string_view text) override {
        log += text;
        return true;
    }
    std::string log;
};

class OptimiserTest : public ::testing::Test {
  protected:
    void compile(const std::string& text) {
        StringTextModel source(text);
        ASSERT_EQ(compile_model(ws, source, ""), Status::Ok)
            << (ws.messages.empty() ? "" : ws.messages.entries()[0].text);
    }
    // The criterion and the variables, each NAME:MIN:MAX:GAIN as the dialog takes them.
    void choose(const std::string& criterion, const std::vector<VariableRow>& rows) {
        ws.optimisation.criterion_name = criterion;
        ASSERT_EQ(store_variable_rows(ws.optimisation, ws.model, rows), "");
    }
    OptimisationOutcome optimise(OptMethod method, int iterations = 200) {
        ws.optimisation.method = method;
        ws.optimisation.max_iterations = iterations;
        return start_optimisation(ws, result);
    }
    float value(const std::string& name) const {
        return ws.model.blocks.at(size_t(ws.model.find_name(name))).output;
    }
    // The log after its heading: the evaluations, a blank line and the optimum.
    std::string after_heading() const {
        return host.log.substr(host.log.find("\n\n", host.log.find("\n\n") + 2) + 2);
    }
    // The log's lines of evaluations, from the first after the heading to the blank line.
    std::vector<std::string> evaluation_lines() const {
        std::vector<std::string> lines;
        size_t at = host.log.size() - after_heading().size();
        while (at < host.log.size() && host.log[at] != '\n') {
            const size_t end = host.log.find('\n', at);
            lines.push_back(host.log.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    LogHost host;
    Workspace ws{host};
    OptimisationResult result;
};

// A bowl with its bottom at a = 1, b = -2, the criterion computed at the end of a short run.
constexpr const char* kBowl = "a PAR 0;\nb PAR 0;\nc (a-1)*(a-1) + 2*(b+2)*(b+2);\n";

// A first-order plant with gain 2 and time constant 0.5, and a model of it whose gain (through
// a constant block) and time constant are fitted by the integral of the squared error.
constexpr const char* kPlantFit = "u 1;\n"
                                  "plant INF u par: 0 2 0.5;\n"
                                  "k PAR 1;\n"
                                  "tc PAR 1;\n"
                                  "half 0.5*k;\n"
                                  "fit INF u par: 0 half tc;\n"
                                  "e (fit - plant)*(fit - plant);\n"
                                  "j INT e par: 0;\n";

TEST_F(OptimiserTest, TheLogAsTheMessageWindowShowsIt) {
    compile(kBowl);
    ws.options.final_time = 0.1f;
    choose("c", {{"a", -10.0f, 1.5f, 1.0f}, {"b", -10.0f, 10.0f, 1.0f}});
    ASSERT_EQ(optimise(OptMethod::PatternSearchPT, 6), OptimisationOutcome::Finished);
    EXPECT_EQ(host.log, "*=* Optimization starts with Pattern Search + PT\n"
                        "\n"
                        "             c           a           b\n"
                        "\n"
                        "  1          9           0           0\n"
                        "  2          8           1           0\n"
                        "  3 Pre_termin           1           1\n"
                        "  4          2           1          -1\n"
                        "  5   Boundary        2.31          -2\n"
                        "  6   Boundary        2.31          -1\n"
                        "\n"
                        "*=* Optimal solution found in 0.00 s.\n"
                        "             2           1          -1\n");
    EXPECT_EQ(result.evaluations, 6);
    EXPECT_EQ(value("a"), 1.0f);
    EXPECT_EQ(value("b"), -1.0f);
    EXPECT_FALSE(ws.optimisation_run);
    EXPECT_EQ(ws.status, Status::Ok);
}

TEST_F(OptimiserTest, SevenVariablesTakeTwoLinesEach) {
    std::string text = "s 0";
    for (int i = 1; i <= 7; ++i) {
        text = "v" + std::to_string(i) + " PAR " + std::to_string(i) + ";\n" + text;
        text += " + v" + std::to_string(i);
    }
    compile(text + ";\n");
    std::vector<VariableRow> rows;
    for (int i = 1; i <= 7; ++i) rows.push_back({"v" + std::to_string(i), -10.0f, 10.0f, 1.0f});
    choose("s", rows);
    ASSERT_EQ(optimise(OptMethod::PatternSearch, 0), OptimisationOutcome::Finished);
    const std::string values = "          1           2           3           4           5\n" +
                               std::string(15, ' ') + "          6           7\n";
    EXPECT_EQ(after_heading(), "  1         28 " + values +
                                   "\n*=* Optimal solution found in 0.00 s.\n" + "            28 " +
                                   values);
}

TEST_F(OptimiserTest, AMaximumOfNoIterations) {
    // Pattern Search and Gradient Projection evaluate the start point; Simplex evaluates
    // nothing, and the variables keep their values.
    const struct {
        OptMethod method;
        int evaluations;
    } cases[] = {{OptMethod::PatternSearchPT, 1},
                 {OptMethod::GradientProjection, 1},
                 {OptMethod::Simplex, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(method_name(c.method)));
        host.log.clear();
        compile("a PAR 12;\nb PAR 3;\nc a*b;\n");
        choose("c", {{"a", 0.0f, 10.0f, 1.0f}, {"b", 0.0f, 10.0f, 1.0f}});
        ASSERT_EQ(optimise(c.method, 0), OptimisationOutcome::Finished);
        EXPECT_EQ(result.evaluations, c.evaluations);
        EXPECT_EQ(evaluation_lines().size(), size_t(c.evaluations));
        if (c.evaluations == 0) {
            EXPECT_FALSE(result.best_found);
            EXPECT_EQ(value("a"), 12.0f);
            EXPECT_NE(host.log.find("\n    3.40282E38          12           3\n"),
                      std::string::npos)
                << host.log;
        } else {
            // The start point lies inside the bounds.
            EXPECT_EQ(evaluation_lines()[0], "  1         30          10           3");
            EXPECT_EQ(value("a"), 10.0f);
        }
    }
}

TEST_F(OptimiserTest, SimplexStartsFromAPointClampedIntoTheBounds) {
    compile("a PAR -20;\nb PAR 20;\nc (a-1)*(a-1) + b*b;\n");
    choose("c", {{"a", -5.0f, 5.0f, 1.0f}, {"b", -5.0f, 5.0f, 1.0f}});
    ASSERT_EQ(optimise(OptMethod::Simplex, 1), OptimisationOutcome::Finished);
    EXPECT_EQ(evaluation_lines().at(0), "  1         61          -5           5");
}

TEST_F(OptimiserTest, AnEqualCriterionKeepsTheFirstBestPoint) {
    compile("a PAR 2;\nc 7 + 0*a;\n");
    choose("c", {{"a", -10.0f, 10.0f, 1.0f}});
    ASSERT_EQ(optimise(OptMethod::PatternSearch, 5), OptimisationOutcome::Finished);
    EXPECT_EQ(result.evaluations, 5);
    EXPECT_EQ(result.best_point[0], 2.0f);
    EXPECT_EQ(value("a"), 2.0f);
}

TEST_F(OptimiserTest, OnlyThePreTerminatingMethodsCutRunsShort) {
    // The criterion grows during the run, so a point worse than the value to beat shows early.
    const char* model = "a PAR 3;\nb PAR 3;\nr (a-1)*(a-1) + 2*(b+2)*(b+2) + 1;\nc INT r par: 0;\n";
    for (OptMethod method : {OptMethod::PatternSearchPT, OptMethod::PatternSearch,
                             OptMethod::SimplexPT, OptMethod::Simplex}) {
        SCOPED_TRACE(std::string(method_name(method)));
        host.log.clear();
        compile(model);
        ws.options.final_time = 1.0f;
        choose("c", {{"a", -10.0f, 10.0f, 1.0f}, {"b", -10.0f, 10.0f, 1.0f}});
        ASSERT_EQ(optimise(method, 30), OptimisationOutcome::Finished);
        EXPECT_EQ(host.log.find("Pre_termin") != std::string::npos, pre_terminating(method));
        EXPECT_LT(result.best_value, 2.0f);
    }
}

TEST_F(OptimiserTest, FailedRunsAreCalculationErrors) {
    // Beyond a = 2 the criterion leaves the debug bounds during the run.
    compile("a PAR 1;\nc a*a*time;\n");
    ws.options.final_time = 1.0f;
    ws.options.debug = true;
    ws.options.upper_debug_value = 3.5f;
    choose("c", {{"a", -10.0f, 10.0f, 1.0f}});
    ASSERT_EQ(optimise(OptMethod::PatternSearch, 3), OptimisationOutcome::Finished);
    const std::vector<std::string> lines = evaluation_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "  2 Calc_error           2");
    EXPECT_NE(host.window.find("exceeds debug level"), std::string::npos);
    EXPECT_EQ(value("a"), 0.0f);
}

TEST_F(OptimiserTest, RunInitialisationErrorsAreReportedAfterTheSearch) {
    compile("a PAR 1;\nq QUANT time par: 1 0 0;\nc a*a + q;\n");
    choose("c", {{"a", -10.0f, 10.0f, 1.0f}});
    ASSERT_EQ(optimise(OptMethod::PatternSearchPT, 4), OptimisationOutcome::RunErrors);
    ASSERT_FALSE(ws.messages.empty());
    EXPECT_EQ(ws.messages.entries()[0].text, "Parameter 3 of block q has illegal value");
    for (const std::string& line : evaluation_lines()) EXPECT_EQ(line.substr(4, 10), "Calc_error");
    EXPECT_FALSE(result.best_found);
    EXPECT_EQ(value("a"), 1.0f);
    EXPECT_TRUE(failed(ws.status));
}

TEST_F(OptimiserTest, NothingStartsWithoutVariablesOrCriterion) {
    compile(kBowl);
    choose("nosuch", {{"a", -10.0f, 10.0f, 1.0f}});
    EXPECT_EQ(optimise(OptMethod::PatternSearchPT), OptimisationOutcome::NotStarted);
    choose("c", {});
    EXPECT_EQ(optimise(OptMethod::PatternSearchPT), OptimisationOutcome::NotStarted);
    // A PAR block computed from others is no variable.
    compile("a PAR 1;\nb PAR a*2;\nc b;\n");
    choose("c", {{"b", -10.0f, 10.0f, 1.0f}});
    EXPECT_EQ(optimise(OptMethod::PatternSearchPT), OptimisationOutcome::NotStarted);
    EXPECT_EQ(host.log, "");
}

TEST_F(OptimiserTest, TheSpaceBarStopsAtTheNextCheckWithTheBestPointSoFar) {
    compile(kPlantFit);
    ws.options.final_time = 2.0f;
    choose("j", {{"k", 0.1f, 10.0f, 1.0f}, {"tc", 0.05f, 5.0f, 1.0f}});
    // The SPACE BAR goes down during the fourth run: the three vertices are shown, then the
    // search stops at the check after the run that was stopped, which is not shown.
    host.press_space_at_poll = 1 << 30;
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok);
    host.press_space_at_poll = host.polls * 3 + host.polls / 2;
    host.polls = 0;
    host.log.clear();
    ASSERT_EQ(optimise(OptMethod::Simplex), OptimisationOutcome::Finished);
    EXPECT_TRUE(result.aborted);
    EXPECT_GE(result.evaluations, 4);
    EXPECT_LE(result.evaluations, 5); // the reflection may lie out of bounds and need no run
    EXPECT_EQ(evaluation_lines().size(), size_t(result.evaluations - 1));
    ASSERT_TRUE(result.best_found);
    EXPECT_EQ(value("k"), result.best_point[0]);
    EXPECT_EQ(value("tc"), result.best_point[1]);
    EXPECT_NE(host.window.find("Run stopped by user.\n"), std::string::npos);
}

TEST_F(OptimiserTest, EachMethodFitsAFirstOrderPlant) {
    for (int code = 0; code < kOptMethodCount; ++code) {
        const auto method = static_cast<OptMethod>(code);
        SCOPED_TRACE(std::string(method_name(method)));
        compile(kPlantFit);
        ws.options.final_time = 3.0f;
        choose("j", {{"k", 0.1f, 10.0f, 1.0f}, {"tc", 0.05f, 5.0f, 1.0f}});
        ws.optimisation.accuracy = 0.001f;
        ASSERT_EQ(optimise(method, 400), OptimisationOutcome::Finished);
        EXPECT_NEAR(value("k"), 4.0f, 0.05f);
        EXPECT_NEAR(value("tc"), 0.5f, 0.02f);
        EXPECT_LT(result.best_value, 1e-3f);
    }
}

TEST_F(OptimiserTest, AnEvaluationIsTheValueARunShowsAtItsFinalTime) {
    // Output times that do not fall on the steps cut them in both runs alike, and the
    // variables reach the blocks that read them through parameters and constant blocks.
    compile(kPlantFit);
    ws.options.final_time = 1.0f;
    ws.options.print_interval = 0.015f;
    choose("j", {{"k", 0.1f, 10.0f, 1.0f}, {"tc", 0.05f, 5.0f, 1.0f}});
    ASSERT_EQ(optimise(OptMethod::PatternSearch, 9), OptimisationOutcome::Finished);

    TestHost plain_host;
    Workspace plain(plain_host);
    plain.options.final_time = 1.0f;
    plain.options.print_interval = 0.015f;
    ASSERT_TRUE(resize_memories(plain.memories, 1, plain.memories.memory_size));
    plain.memories.records[0].assigned_name = "j";
    StringTextModel source(kPlantFit);
    ASSERT_EQ(compile_model(plain, source, ""), Status::Ok);
    for (const char* name : {"k", "tc"}) {
        const int b = plain.model.find_name(name);
        plain.model.blocks[size_t(b)].inputs[0][0].value = value(name);
    }
    ASSERT_EQ(RunModel(plain, kRunFresh), Status::Ok);
    EXPECT_EQ(plain.model.blocks[size_t(plain.model.find_name("j"))].output, result.best_value);
}

TEST_F(OptimiserTest, TheCriterionIsEvaluatedWhateverTheMemoriesHold) {
    // With full compiler optimisation the memory on u alone would leave j unevaluated; the
    // optimisation sorts with its criterion needed, and sorts back at its end.
    ASSERT_TRUE(resize_memories(ws.memories, 1, ws.memories.memory_size));
    ws.memories.records[0].assigned_name = "u";
    compile(kPlantFit);
    const int j = ws.model.find_name("j");
    ASSERT_EQ(ws.model.block_class[size_t(j)], kClassNotEvaluated);
    ws.options.final_time = 1.0f;
    choose("j", {{"k", 0.1f, 10.0f, 1.0f}, {"tc", 0.05f, 5.0f, 1.0f}});
    ASSERT_EQ(optimise(OptMethod::PatternSearchPT, 3), OptimisationOutcome::Finished);
    EXPECT_GT(result.best_value, 0.0f);
    EXPECT_EQ(ws.model.block_class[size_t(j)], kClassNotEvaluated);
}

TEST_F(OptimiserTest, FiguresHearNothingOfAnOptimisation) {
    compile(kBowl);
    ws.options.output_mode = OutputMode::XvsTime;
    ws.options.final_time = 0.1f;
    choose("c", {{"a", -10.0f, 10.0f, 1.0f}, {"b", -10.0f, 10.0f, 1.0f}});
    ASSERT_EQ(optimise(OptMethod::PatternSearchPT, 5), OptimisationOutcome::Finished);
    EXPECT_TRUE(host.notifications.empty());
}

} // namespace
} // namespace kiv
