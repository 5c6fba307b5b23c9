// Where compiler messages about a whole statement are placed: on the statement's own line, not at
// the line end of the statement before it.
#include <ostream>
#include <vector>

#include "compile_fixture.h"
#include "model/limits.h"

namespace kiv {
namespace {

struct PositionCase {
    std::string model;
    const char* message;
    int line; // 1-based, as the editor and `kiv compile` show them
    int column;
};

// Failures name the case by its message, not by a dump of its model text.
void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << c.message << " at " << c.line << ":" << c.column;
}

std::string numbered(const char* format, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += format_message(format, i, i);
    return text;
}

std::vector<PositionCase> position_cases() {
    return {
        {"u 1;\ny GAIN u;", "Insufficient number of parameters provided, 1 required.", 2, 9},
        {"u 1;\ny INF u;\n", "Insufficient number of parameters provided, 3 required.", 2, 8},
        {"u 1;\ny DPV u;", "Insufficient number of parameters provided, at least 3 required.", 2,
         8},
        {"u 1; % one\n\n  y GAIN u % no parameters\n  ;",
         "Insufficient number of parameters provided, 1 required.", 4, 3},
        {"u 1;\ny INF u par: 1 2;", "Insufficient number of parameters provided, 3 required.", 2,
         13},
        {"u 1;\ny PAR ;", "Insufficient number of inputs provided, 1 required.", 2, 7},
        {numbered("b%d %d;\n", kMaxBlocks - 1) + "over  2 ;\n",
         "Maximum number of variables exceeded.", kMaxBlocks, 9},
        {numbered("u%d USR time par: 0 0 1 lib%d;\n", kMaxUsrBlocks) +
             "extra USR time\n  par: 0 0 1 lib;\n",
         "Maximum number of USR blocks exceeded.", kMaxUsrBlocks + 2, 17},
        {"u 1;\n#define s(in: a) { x GAIN a par: 1;\n", "No terminating '}' in Text_model", 2, 1},
        {"u 1;\n  #include model.inc}\n", "No '{' encountered in #include statement", 2, 3},
        {"u 1;\n#define s(in: a) { x GAIN a; }\nw s u;\n",
         "Insufficient number of parameters provided, 1 required in expansion of block w", 2, 20},
    };
}

class MessagePositions : public CompileTest, public ::testing::WithParamInterface<PositionCase> {
  protected:
    // The line and column of a position in the model text.
    std::pair<int, int> line_and_column(const std::string& text, int position) const {
        int line = 1;
        int column = 1;
        for (int i = 0; i < position && size_t(i) < text.size(); ++i) {
            if (text[size_t(i)] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return {line, column};
    }
};

TEST_P(MessagePositions, PointInsideTheStatement) {
    const PositionCase& c = GetParam();
    EXPECT_NE(compile(c.model), Status::Ok);
    ASSERT_FALSE(ws.messages.empty());
    EXPECT_EQ(first_message(), c.message);
    ASSERT_GE(first_position(), 0);
    const auto [line, column] = line_and_column(c.model, first_position());
    EXPECT_EQ(line, c.line) << c.message;
    EXPECT_EQ(column, c.column) << c.message;
}

INSTANTIATE_TEST_SUITE_P(Compiler, MessagePositions, ::testing::ValuesIn(position_cases()));

} // namespace
} // namespace kiv
