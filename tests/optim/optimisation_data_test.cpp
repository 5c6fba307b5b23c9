// The optimisation data: method names, setting ranges, the variables dialog's validation, the
// slots' compaction and the validation before a start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/test_host.h"
#include "model/compiler.h"
#include "optim/optimisation_data.h"
#include "workspace/workspace.h"

namespace kiv {
namespace {

// Each test starts from a freshly compiled model whose blocks cover the cases the variable checks
// tell apart: literal PAR blocks k and m, a GAIN block g, a PAR block p computed from k, and the
// criterion Crit. The data starts at its defaults.
class OptimisationDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        StringTextModel source("k PAR 1;\nm PAR -2.5;\ng GAIN k par: 2;\np PAR k*2;\n"
                               "Crit k*k + m;\n");
        ASSERT_EQ(compile_model(ws, source, ""), Status::Ok);
    }
    int block(const std::string& name) const { return ws.model.find_name(name); }

    TestHost host;
    // ws is declared after host because members are built in declaration order, so host exists
    // before Workspace takes it.
    Workspace ws{host};
    OptimisationData data;
};

// "Gradient Projection" is 19 characters long, and every other name is padded with trailing spaces
// to that same width.
TEST(OptimisationData, MethodNamesArePaddedToOneWidth) {
    const char* names[] = {"Pattern Search + PT", "Pattern Search     ", "Simplex + PT       ",
                           "Simplex            ", "Gradient Projection"};
    // The loop relies on codes 0 to kOptMethodCount - 1 matching the order of names, which has
    // five entries.
    for (int code = 0; code < kOptMethodCount; ++code)
        EXPECT_EQ(method_name(static_cast<OptMethod>(code)), names[code]);
    EXPECT_TRUE(pre_terminating(OptMethod::PatternSearchPT));
    EXPECT_TRUE(pre_terminating(OptMethod::SimplexPT));
    EXPECT_FALSE(pre_terminating(OptMethod::Simplex));
    EXPECT_FALSE(pre_terminating(OptMethod::GradientProjection));
}

// Both float settings accept the closed range from 0 to 1e30. A rejected value leaves the default
// in place: 1.0 for the step size and 0.03 for the accuracy.
TEST(OptimisationData, SettingsKeepTheirRanges) {
    OptimisationData data;
    EXPECT_EQ(data.step_size, 1.0f);
    EXPECT_EQ(data.accuracy, 0.03f);
    EXPECT_EQ(data.max_iterations, 25);
    EXPECT_EQ(data.method, OptMethod::PatternSearchPT);
    const struct {
        float value;
        bool accepted;
    } numbers[] = {{0.0f, true}, {1e30f, true}, {-0.001f, false}, {2e30f, false}, {NAN, false}};
    for (const auto& c : numbers) {
        OptimisationData d;
        EXPECT_EQ(set_step_size(d, c.value).accepted, c.accepted) << c.value;
        EXPECT_EQ(set_accuracy(d, c.value).accepted, c.accepted) << c.value;
        EXPECT_EQ(d.step_size, c.accepted ? c.value : 1.0f);
        EXPECT_EQ(d.accuracy, c.accepted ? c.value : 0.03f);
    }
    const struct {
        int count;
        bool accepted;
    } counts[] = {{0, true}, {65536, true}, {-1, false}, {65537, false}};
    for (const auto& c : counts) {
        OptimisationData d;
        const SettingResult result = set_max_iterations(d, c.count);
        EXPECT_EQ(result.accepted, c.accepted) << c.count;
        EXPECT_EQ(d.max_iterations, c.accepted ? c.count : 25);
        if (!c.accepted) {
            EXPECT_NE(result.message.find("65536"), std::string::npos);
        }
    }
    // set_method takes a raw code. Code 4 is the last method, and 5 or -1 are rejected without
    // changing the method already set.
    EXPECT_TRUE(set_method(data, 4).accepted);
    EXPECT_EQ(data.method, OptMethod::GradientProjection);
    EXPECT_FALSE(set_method(data, 5).accepted);
    EXPECT_FALSE(set_method(data, -1).accepted);
    EXPECT_EQ(data.method, OptMethod::GradientProjection);
}

TEST_F(OptimisationDataTest, NamesAreLookedUpExactly) {
    // block() goes through find_name, which resolves "crit" to the block named Crit.
    // find_block_exact matches case exactly, so "crit" and the empty name both give -1.
    EXPECT_EQ(find_block_exact(ws.model, "Crit"), block("crit"));
    EXPECT_EQ(find_block_exact(ws.model, "crit"), -1);
    EXPECT_EQ(find_block_exact(ws.model, ""), -1);
    // A failed lookup still overwrites criterion_index with -1. The message quotes the name
    // exactly as it was typed.
    EXPECT_EQ(set_criterion(data, ws.model, "CRIT"), "The Criterion variable 'CRIT' is not valid");
    EXPECT_EQ(data.criterion_index, -1);
    EXPECT_EQ(set_criterion(data, ws.model, "Crit"), "");
    EXPECT_EQ(data.criterion_index, block("Crit"));
}

TEST_F(OptimisationDataTest, OnlyPlainParBlocksQualify) {
    EXPECT_TRUE(qualifies_as_variable(ws.model, block("k")));
    // A negative literal still counts as a plain value.
    EXPECT_TRUE(qualifies_as_variable(ws.model, block("m")));  // a negative literal
    EXPECT_FALSE(qualifies_as_variable(ws.model, block("p"))); // an expression
    EXPECT_FALSE(qualifies_as_variable(ws.model, block("g")));
    EXPECT_FALSE(qualifies_as_variable(ws.model, -1));
    EXPECT_EQ(variable_value_shown(ws.model, "m"), -2.5f);
    // A name that finds no block shows 0.
    EXPECT_EQ(variable_value_shown(ws.model, "nothing"), 0.0f);
}

// Every row is checked before anything is stored, and one line is written per problem. The empty
// row is skipped. "K" fails because lookup is exact. Gain 0 is illegal, and MIN must be strictly
// below MAX, so 5 to 5 fails. The duplicate k is reported after all the per-row messages.
TEST_F(OptimisationDataTest, TheDialogListsEveryProblemAtOnceAndStoresNothing) {
    data.variables[0].name = "k";
    data.variables[0].block = static_cast<std::uint16_t>(block("k"));
    const OptimisationData before = data;
    const std::vector<VariableRow> rows = {
        {"nosuch", -10.0f, 10.0f, 1.0f}, {"g", -10.0f, 10.0f, 1.0f}, {"k", -10.0f, 10.0f, 0.0f},
        {"m", 5.0f, 5.0f, 1.0f},         {"", 0.0f, 0.0f, 0.0f},     {"k", 0.0f, 1.0f, 1.0f},
        {"K", 0.0f, 1.0f, 1.0f},
    };
    EXPECT_EQ(store_variable_rows(data, ws.model, rows),
              "Variable nosuch does not exist\n"
              "Variable g is not constant\n"
              "Variable k has illegal gain value\n"
              "MIN scaling of variable m must be smaller than its MAX scaling\n"
              "Variable K does not exist\n"
              "Variable k defined more than once\n");
    // Because at least one row failed, slot 0 keeps the name it had and slot 1 stays unused.
    EXPECT_EQ(data.variables[0].name, before.variables[0].name);
    EXPECT_FALSE(data.variables[1].in_use());
}

// Empty rows are dropped and the remaining rows fill slots from 0 upward in their original order.
// Every slot past the last one stays unused and unnamed.
TEST_F(OptimisationDataTest, StoredRowsCloseUpInOrder) {
    const std::vector<VariableRow> rows = {
        {"", 0.0f, 0.0f, 0.0f},  {"m", -3.0f, 3.0f, 0.5f}, {"", 0.0f, 0.0f, 0.0f},
        {"p", 0.0f, 4.0f, 2.0f}, // a PAR block: the dialog takes it, a start leaves it out
        {"k", 0.0f, 2.0f, 1.0f},
    };
    ASSERT_EQ(store_variable_rows(data, ws.model, rows), "");
    const char* names[] = {"m", "p", "k"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(data.variables[i].name, names[i]);
        EXPECT_EQ(data.variables[i].block, block(names[i]));
    }
    EXPECT_EQ(data.variables[0].min, -3.0f);
    EXPECT_EQ(data.variables[0].gain, 0.5f);
    EXPECT_EQ(data.variables[2].max, 2.0f);
    for (size_t i = 3; i < data.variables.size(); ++i) {
        EXPECT_FALSE(data.variables[i].in_use());
        EXPECT_EQ(data.variables[i].name, "");
    }

    data.criterion_name = "Crit";
    // validate_variables drops p because it is an expression, then closes the gap. It returns 2,
    // and k moves from slot 2 to slot 1 with its bounds. It also resolves criterion_name by exact
    // match.
    EXPECT_EQ(validate_variables(data, ws.model), 2);
    EXPECT_EQ(data.variables[0].name, "m");
    EXPECT_EQ(data.variables[1].name, "k");
    EXPECT_EQ(data.variables[1].min, 0.0f);
    EXPECT_EQ(data.variables[2].name, "");
    EXPECT_EQ(data.criterion_index, block("Crit"));
    // A lowercase name fails the exact lookup, so criterion_index is reset to -1.
    data.criterion_name = "crit";
    validate_variables(data, ws.model);
    EXPECT_EQ(data.criterion_index, -1);
}

TEST_F(OptimisationDataTest, CompactionResetsSlotsNamingNoBlock) {
    // The fields are block, min, max, gain and name; the min read back from slot 0 later shows
    // this order.
    data.variables[0] = {0, 1.0f, 2.0f, 3.0f, "gone"};
    data.variables[1] = {0, 1.0f, 2.0f, 3.0f, "gone too"};
    data.variables[2] = {7, 4.0f, 5.0f, 6.0f, "m"};
    data.variables[9] = {0, 4.0f, 5.0f, 6.0f, "also gone"};
    // Only m names a block, so the count is 1. m overwrites slot 0 and takes its block index from
    // a new lookup rather than the stored 7.
    EXPECT_EQ(compact_variables(data, ws.model), 1);
    EXPECT_EQ(data.variables[0].name, "m");
    EXPECT_EQ(data.variables[0].block, block("m")); // looked up again
    EXPECT_EQ(data.variables[0].min, 4.0f);
    // The slot m left, and the slot it moved into, are empty now.
    EXPECT_EQ(data.variables[2].name, "");
    EXPECT_FALSE(data.variables[2].in_use());
    // Unknown names stay where nothing moved in, with the defaults.
    EXPECT_EQ(data.variables[1].name, "gone too");
    // Slots whose name finds no block are reset to MIN -10, MAX 10 and gain 1, and marked unused.
    // Their name is kept unless a found variable moved into the slot.
    EXPECT_EQ(data.variables[9].name, "also gone");
    EXPECT_EQ(data.variables[9].min, -10.0f);
    EXPECT_EQ(data.variables[9].max, 10.0f);
    EXPECT_EQ(data.variables[9].gain, 1.0f);
    EXPECT_FALSE(data.variables[9].in_use());
}

} // namespace
} // namespace kiv
