// Transfer Optimal Values: the numbers of the variables' statements replaced, nothing else of
// the text touched, and statements that live in another text left alone and reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/test_host.h"
#include "model/compiler.h"
#include "optim/transfer.h"
#include "workspace/workspace.h"

namespace kiv {
namespace {

// Each test compiles a text into the workspace, sets variable values with set, then calls
// transfer_optimal_values; set looks names up in the compiled model, so compile must come first.
class TransferTest : public ::testing::Test {
  protected:
    // The folder goes to compile_model; the test with an #include passes the folder holding the
    // included file. On failure the assertion shows the first workspace message, or nothing when
    // there is none.
    void compile(const std::string& text, const std::string& folder = {}) {
        StringTextModel source(text);
        ASSERT_EQ(compile_model(ws, source, folder), Status::Ok)
            << (ws.messages.empty() ? "" : ws.messages.entries()[0].text);
    }
    // Names the variables and gives each the value an optimisation would have left.
    void set(const std::vector<std::pair<std::string, float>>& values) {
        std::vector<VariableRow> rows;
        for (const auto& [name, value] : values) {
            // Every row carries the name with the constants -1e6, 1e6 and 1; only the name and the
            // value written below vary.
            rows.push_back({name, -1e6f, 1e6f, 1.0f});
            const int block = ws.model.find_name(name);
            ASSERT_GE(block, 0) << name;
            // The value goes into the first operand of the block's first input, the slot whose
            // kind the internal-error test changes.
            ws.model.blocks[size_t(block)].inputs[0][0].value = value;
        }
        // store_variable_rows answers an empty string when it accepts the rows.
        ASSERT_EQ(store_variable_rows(ws.optimisation, ws.model, rows), "");
    }

    TestHost host;
    Workspace ws{host};
};

TEST_F(TransferTest, OnlyTheNumbersChange) {
    const std::string text = "% gains\n"
                             "a PAR 1.5;\n"
                             "b   PAR (-2e-3) ;  % in parentheses\n"
                             "c PAR\n  7e+1;\n"
                             "d 3;\n"
                             "y GAIN d par: 2.5;\n"
                             "s a + b + c + d + y;\n";
    compile(text);
    set({{"a", 0.25f}, {"b", -1234.5f}, {"c", 1e-7f}, {"d", 100000.0f}});
    TransferResult result = transfer_optimal_values(text, ws.model, ws.optimisation);
    EXPECT_TRUE(result.messages.empty());
    // Only the literals change: 0.25 is written ".25", 1e-7 "1E-7" and 100000 in full. The
    // parentheses, spacing, comment and line break around them stay, and y's "par: 2.5" is
    // untouched because y is not a variable.
    EXPECT_EQ(result.text, "% gains\n"
                           "a PAR .25;\n"
                           "b   PAR (-1234.5) ;  % in parentheses\n"
                           "c PAR\n  1E-7;\n"
                           "d 100000;\n"
                           "y GAIN d par: 2.5;\n"
                           "s a + b + c + d + y;\n");

    // The positions moved with the edits: a second transfer into the new text finds its
    // statements, here in the reverse order of the slots.
    set({{"d", -1.0f}, {"c", 2.0f}, {"b", 3.0f}, {"a", 4.0f}});
    result = transfer_optimal_values(result.text, ws.model, ws.optimisation);
    // Every number the first transfer wrote, "1E-7" and "100000" among them, is replaced again in
    // the same place.
    EXPECT_EQ(result.text, "% gains\n"
                           "a PAR 4;\n"
                           "b   PAR (3) ;  % in parentheses\n"
                           "c PAR\n  2;\n"
                           "d -1;\n"
                           "y GAIN d par: 2.5;\n"
                           "s a + b + c + d + y;\n");
}

TEST_F(TransferTest, StatementsOfOtherTextsAreLeftAloneAndNamed) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("kiv_transfer_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "parts.inc") << "kin PAR 5;\n";
    const std::string text = "#define s(in: u) { g PAR 2; y u*g; }\n"
                             "#include {parts.inc}\n"
                             "r PAR 1;\n"
                             "i s r;\n"
                             "t i.y + kin;\n";
    compile(text, dir.string());
    std::filesystem::remove_all(dir);
    set({{"kin", 6.0f}, {"i.g", 7.0f}, {"r", 8.0f}});
    const TransferResult result = transfer_optimal_values(text, ws.model, ws.optimisation);
    EXPECT_EQ(result.text, "#define s(in: u) { g PAR 2; y u*g; }\n"
                           "#include {parts.inc}\n"
                           "r PAR 8;\n"
                           "i s r;\n"
                           "t i.y + kin;\n");
    // kin comes from the included file and i.g from the body of macro s, so only r is replaced and
    // each of the other two gets one message.
    ASSERT_EQ(result.messages.size(), 2u);
    EXPECT_EQ(result.messages[0],
              "Variable kin is not defined in the Text_model itself: its value 6 is not "
              "transferred");
    // Only the start of the second message is checked.
    EXPECT_NE(result.messages[1].find("Variable i.g "), std::string::npos);
}

TEST_F(TransferTest, AVariableWithoutALiteralIsAnInternalError) {
    const std::string text = "k PAR 2;\nm PAR 3;\n";
    compile(text);
    set({{"k", 9.0f}, {"m", 1.0f}});
    // What a folded or damaged model would hold: no literal where the value belongs.
    ws.model.blocks[size_t(ws.model.find_name("m"))].inputs[0][0].kind = kOperandResolved;
    // k still gets 9, while m, whose slot no longer holds a literal, keeps its 3 and gives the one
    // message below.
    const TransferResult result = transfer_optimal_values(text, ws.model, ws.optimisation);
    EXPECT_EQ(result.text, "k PAR 9;\nm PAR 3;\n");
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], "Internal KIV error: non - CON_VALUE block used in optimization");
}

} // namespace
} // namespace kiv
