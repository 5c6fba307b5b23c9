// Define Initial Condition: the state a run reached written into the Model and the text.
#include "documents/define_initial_condition.h"

#include "files/format_value.h"
#include "side_file_fixture.h"

namespace kiv {
namespace {

// Uses SideFileTest's workspace, compile, run, text and parameter helpers unchanged.
class DefineInitialConditionTest : public SideFileTest {};

TEST_F(DefineInitialConditionTest, TheStateOfTheRunBecomesTheInitialCondition) {
    ws.options.final_time = 2.0f;
    compile("u PAR 2;\n"
            "k PAR 3;\n"
            "a INT u par: 1;\n"
            "b INT u par: k;\n"
            "p PIC u par: 0.5 3 1;\n"
            "d PDC u par: 0 k 1 1;\n"
            "g GEN par: 0 0.75 1 1 1 0;\n");
    // A run of 2 time units, so each state has an output to write.
    ASSERT_EQ(run(), Status::Ok);
    // The expected first parameter of p: its output less 3 times u, that is less 6.
    const float pic = block("p").output - 3.0f * 2.0f;
    const float gen = block("g").real_scratch.at(0) - ws.run.time;
    // PDC divides by its third parameter: at 0 it has no initial condition to write.
    ws.model.blocks[size_t(ws.model.find_name("d"))].params[2].value = 0.0f;

    ASSERT_EQ(define_initial_condition(ws, text), Status::Ok) << ws.message_buffer;
    // a integrates u = 2 from 1 for 2 time units: 1 + 2 * 2 = 5.
    EXPECT_FLOAT_EQ(param("a", 0), 5.0f);
    // A parameter that refers to a block keeps the reference instead of taking a value.
    EXPECT_EQ(block("b").params[0].block, ws.model.find_name("k"));
    EXPECT_EQ(param("p", 0), pic);
    // d is left alone, so its first parameter keeps 0.
    EXPECT_EQ(param("d", 0), 0.0f);
    EXPECT_EQ(param("g", 1), gen);
    // Only the literals change in the text; each new value is printed with format_value_trimmed at
    // 10.
    EXPECT_EQ(text, "u PAR 2;\n"
                    "k PAR 3;\n"
                    "a INT u par: 5;\n"
                    "b INT u par: k;\n"
                    "p PIC u par: " +
                        format_value_trimmed(pic, 10) +
                        " 3 1;\n"
                        "d PDC u par: 0 k 1 1;\n"
                        "g GEN par: " +
                        format_value_trimmed(block("g").output, 10) + " " +
                        format_value_trimmed(gen, 10) + " 1 1 1 0;\n");
}

TEST_F(DefineInitialConditionTest, ItNeedsTheOutputsOfARun) {
    // Without a compiled model nothing can be defined.
    EXPECT_EQ(define_initial_condition(ws, text), Status::ModelCheck);
    EXPECT_EQ(ws.message_buffer, kNoDataModelText);
    compile("a INT 1 par: 1;\n");
    const std::string source = text;
    // Compiled but not yet run: no outputs.
    EXPECT_EQ(define_initial_condition(ws, text), Status::ModelCheck);
    EXPECT_EQ(ws.message_buffer, kNoRunOutputsText);
    ASSERT_EQ(run(), Status::Ok);
    // After a run, compiling again discards the outputs; the text and a's parameter stay as they
    // were.
    compile(source); // a new compilation has no outputs yet
    EXPECT_EQ(define_initial_condition(ws, text), Status::ModelCheck);
    EXPECT_EQ(text, source);
    EXPECT_EQ(param("a", 0), 1.0f);
}

} // namespace
} // namespace kiv
