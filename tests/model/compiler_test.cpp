// The statement parser, positioning, fan-out lists and model checks, through whole compilations.
#include <cstring>

#include "compile_fixture.h"
#include "model/status.h"

namespace kiv {
namespace {

TEST_F(CompileTest, StatementFormsGiveTheirBlockTypes) {
    // Each line tries one statement form. The forms are a bare number, "=" with an expression, an
    // expression without "=", a single name, an expression of constants, a negative literal, an
    // explicit type with a parenthesised input, and typed blocks with and without parameters.
    ASSERT_EQ(compile("u 1.5;\n"
                      "x = u + 2;\n"
                      "y u*3;\n"
                      "z u;\n"
                      "p 2*3;\n"
                      "q = -4;\n"
                      "g VAR (u);\n"
                      "h Gain (u) par: 2;\n"
                      "r RLT ;\n"
                      "i INT x par: 0;\n"),
              Status::Ok)
        << first_message();
    EXPECT_EQ(type_of("u"), kPar);
    EXPECT_EQ(block("u").int_scratch[0], 1); // single-valued
    EXPECT_EQ(block("u").output, 1.5f);
    EXPECT_EQ(type_of("x"), kVar);
    EXPECT_EQ(type_of("y"), kVar);
    EXPECT_EQ(type_of("z"), kVar);
    EXPECT_EQ(type_of("p"), kVar); // an expression of constants is not a single value
    EXPECT_EQ(type_of("q"), kPar); // the unary minus folds into the literal
    EXPECT_EQ(block("q").output, -4.0f);
    EXPECT_EQ(type_of("g"), kVar);
    EXPECT_EQ(block("g").inputs[0].size(), 1u);
    EXPECT_EQ(block("h").params[0].value, 2.0f);
    // With a space before the ';', RLT is read as a type keyword. In the StatementMessages cases,
    // "r RLT;" without the space is read as a reference to a variable rlt and fails.
    EXPECT_EQ(type_of("r"), kRlt);
    EXPECT_EQ(ws.model.integrating.count(), 1);
    // The INT block i is the only integrating block, so positioning moves it to index 0, ahead of
    // u. Lookup ignores case, which is why "I" finds i.
    EXPECT_EQ(ws.model.find_name("I"), 0); // integrators come first
}

TEST_F(CompileTest, ParametersAreLiteralsPiNamesOrText) {
    ASSERT_EQ(compile("k PAR 2;\n"
                      "u 1;\n"
                      "a GAIN u par: -1.5e-3;\n"
                      "b GAIN u par: PI;\n"
                      "c GAIN u par: k;\n"
                      "f FNG u par: 0 1 1 MyTable;\n"),
              Status::Ok)
        << first_message();
    EXPECT_EQ(block("a").params[0].value, -1.5e-3f);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &block("b").params[0].value, sizeof bits);
    // The raw bits are compared rather than the float value, so the stored PI constant must match
    // this exact bit pattern.
    EXPECT_EQ(bits, 0x40490FDBu);
    EXPECT_EQ(block("c").params[0].kind, kParamResolved);
    // A parameter that names another block is resolved to a pointer to that block's output. The
    // block then records that not all of its parameters are literals.
    EXPECT_EQ(block("c").params[0].source, &block("k").output);
    EXPECT_EQ(block("c").params_all_literal, 0);
    EXPECT_EQ(block("f").text_parameter, "mytable"); // the statement is lowered after the type
    // FNG keeps four parameter slots: the three numbers plus the table name, whose text is stored
    // separately.
    EXPECT_EQ(block("f").params.size(), 4u);
}

TEST_F(CompileTest, CommentsTrailingTextAndTime) {
    const std::string model = "% a comment; with a semicolon\n"
                              "x time*2; % trailing ; comment\n"
                              "  % only a comment after the last statement";
    ASSERT_EQ(compile(model), Status::Ok) << first_message();
    // The name time resolves to the run's clock field, ws.run.time, rather than to a block output.
    EXPECT_EQ(block("x").inputs[0][0].source, &ws.run.time);
    // text_position is the byte offset of the statement's first character in the model text. Here
    // it comes just after the leading comment line.
    EXPECT_EQ(ws.model.names[size_t(ws.model.find_name("x"))].text_position,
              int(model.find("x time")));
}

TEST_F(CompileTest, ControlCharactersInMessagesAreEscaped) {
    // A crafted name could otherwise clear the screen or retitle the terminal that shows it.
    const struct {
        std::string model;
        const char* message;
    } cases[] = {
        {"9\x1b[2J 1;", "Block name 9\\x1b[2J is invalid."},
        {"9\x07\x7f\x01 1;", "Block name 9\\x07\\x7f\\x01 is invalid."},
        {"x \x1b]0;title\x07 1;", "Variable \\x1b]0 does not exist."},
        // C1 controls: a Latin-1 byte, and the UTF-8 character; other UTF-8 text stays whole.
        {"x GAIN 1 par: a\x9b\x1b;",
         "Block a\\x9b\\x1b used as parameter 1 of block x does not exist."},
        {"x GAIN 1 par: \xc3\xa9\xc2\x9b\xe2\x82\xac\xe9;",
         "Block \xc3\xa9\\xc2\\x9b\xe2\x82\xac\xe9 used as parameter 1 of block x does not exist."},
    };
    for (const auto& c : cases) {
        // Each crafted name or parameter fails, and the message shows control bytes as \x escapes
        // while other text stays as written. In the third case, the ';' inside the sequence ends
        // the statement early, so only the text before it is reported.
        EXPECT_NE(compile(c.model), Status::Ok) << c.model;
        EXPECT_EQ(first_message(), c.message) << c.model;
    }
}

TEST_F(CompileTest, ALastStatementWithoutItsTerminatorIsReported) {
    // It used to be dropped without a word.
    const std::string model = "x time*2;\n  y x par: 3 % not ended\n";
    // The unended y statement gives Status::Statement and exactly one message, positioned at y
    // after the leading spaces.
    EXPECT_EQ(compile(model), Status::Statement);
    ASSERT_EQ(ws.messages.size(), 1);
    EXPECT_EQ(first_message(), "No terminating ';' in Text_model");
    EXPECT_EQ(first_position(), int(model.find("y x")));
}

struct MessageCase {
    const char* model;
    const char* message;
    const char* at; // the message's position is the last occurrence of this text
};

class StatementMessages : public CompileTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(StatementMessages, ReportTextAndPosition) {
    const MessageCase& c = GetParam();
    EXPECT_NE(compile(c.model), Status::Ok);
    ASSERT_FALSE(ws.messages.empty());
    EXPECT_EQ(first_message(), c.message);
    const std::string model = c.model;
    // The expected position is the last occurrence of the "at" text, so text that also appears
    // earlier still points at the fault. For "u 1; ;", the empty name is expected at offset 5, the
    // second ';'.
    const int expected = static_cast<int>(model.rfind(c.at));
    EXPECT_EQ(first_position(), expected) << c.model;
    EXPECT_EQ(ws.model.compiled, false);
}

// Messages quote names as written, except after the statement is lowered: RLT is reported as rlt.
// Names clash regardless of case, so U repeats u, and lowercase gain is still reserved.
const MessageCase kStatementMessages[] = {
    {"x;", "Block definition incomplete, type missing.", "x"},
    {"u 1; ;", "Block name  is invalid.", ";"},
    {"2x INT u par: 0;", "Block name 2x is invalid.", "2x"},
    {"a-b 1;", "Block name a-b is invalid.", "a-b"},
    {"u 1;\n  Time 2;", "Block name Time is reserved.", "Time"},
    {"gain 2;", "Block name gain is reserved.", "gain"},
    {"u 1;\nU 2;", "Block name U multiply defined.", "U 2"},
    {"r RLT;", "Variable rlt does not exist.", "RLT"},
    {"u 1;\ny GAIN u, u par: 1;", "Too many inputs provided, 1 required.", "u par"},
    {"u 1;\ny GAIN par: 1;", "Insufficient number of inputs provided, 1 required.", "par"},
    {"u 1;\ny ADD par: 1;", "Insufficient number of inputs provided, at least 1 required.", "par"},
    {"u 1;\ny GAIN u par: 1 2;", "Too many parameters provided, 1 required.", "2;"},
    {"u 1;\ny INF u par: 1 2;", "Insufficient number of parameters provided, 3 required.", " 1 2"},
    {"u 1;\ny GAIN u par: k;", "Block k used as parameter 1 of block y does not exist.", "k;"},
    {"u 1;\ny GAIN u par: 2$;", "Parameter 1 of block y is neither a legal block name nor a value.",
     "2$"},
    {"u 1;\ny GAIN u par: );", "Unbalanced parenthesis.", ");"},
    {"u 1;\ny ADD u, );", "Unbalanced parenthesis.", ");"},
    {"u 1;\ny GAIN u+v par: 1;", "Variable v does not exist.", "v par"},
    {"x 1;\ny PAR x+z;", "Variable z does not exist.", "z;"},
};
INSTANTIATE_TEST_SUITE_P(Compiler, StatementMessages, ::testing::ValuesIn(kStatementMessages));

TEST_F(CompileTest, ErrorsInPassOneAreAllCollected) {
    // Pass one continues past invalid statements, so all three bad names are reported while ok
    // stays valid. Because errors occurred, no blocks are kept.
    EXPECT_EQ(compile("1a 1;\n2b 2;\nok 3;\n3c 4;\n"), Status::Statement);
    ASSERT_EQ(ws.messages.size(), 3);
    EXPECT_EQ(ws.messages.error_count(), 3);
    EXPECT_EQ(ws.messages.entries()[2].text, "Block name 3c is invalid.");
    EXPECT_EQ(ws.model.block_count(), 0); // no model is left behind
}

TEST_F(CompileTest, PositioningGroupsStateBlocks) {
    ASSERT_EQ(compile("u 1;\n"
                      "d ZZZ u par: 0 1;\n"
                      "a INL u par: 0 -1 1;\n"
                      "b INT u par: 0;\n"
                      "c INR u, u par: 0 1;\n"
                      "e INF u par: 0 1 1;\n"
                      "f TDE u par: 0 1 1;\n"),
              Status::Ok)
        << first_message();
    const Model& m = ws.model;
    // Integrating blocks (INT, then INF) come first, followed by INL, INR, ZZZ and TDE. u has no
    // state and follows at index 6.
    const char* order[] = {"b", "e", "a", "c", "d", "f"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.names[size_t(i)].name, order[i]);
    EXPECT_EQ(m.integrating.first, 0);
    EXPECT_EQ(m.integrating.last, 1);
    EXPECT_EQ(m.inl.first, 2);
    EXPECT_EQ(m.inr.first, 3);
    EXPECT_EQ(m.zzz.first, 4);
    EXPECT_EQ(m.tde.first, 5);
    EXPECT_EQ(m.zdl.count(), 0);
    EXPECT_EQ(m.state_count(), 4); // integrating blocks plus INL and INR
    // derivative holds one entry per state, matching state_count.
    EXPECT_EQ(m.derivative.size(), 4u);
    for (int i = 0; i < m.block_count(); ++i)
        EXPECT_EQ(m.blocks[size_t(i)].name, m.names[size_t(i)].name);
}

TEST_F(CompileTest, FanOutListsAreSortedAndUnique) {
    // u is used twice by a and twice by b, yet its users list holds a and b once each. b's refs
    // keep u, a and the parameter u as three entries, with the parameter reference last.
    ASSERT_EQ(compile("u 1;\na u+u;\nb GAIN u*a par: u;\nc a;\n"), Status::Ok) << first_message();
    const auto& users = ws.model.references[size_t(ws.model.find_name("u"))].users;
    ASSERT_EQ(users.size(), 2u);
    EXPECT_LT(users[0], users[1]);
    const auto& refs = ws.model.references[size_t(ws.model.find_name("b"))].refs;
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[2].source, kSourceParameter);
}

TEST_F(CompileTest, ModelChecks) {
    const struct {
        const char* model;
        const char* message;
    } cases[] = {
        {"u 1;\nv u*2;\ny INF u par: v 1 1;",
         "Parameter 1 of block y must be a value, PAR, CON or ALB block"},
        {"u 1;\nv u*2;\np PAR v;", "Block v used as input for PAR block p must be a PAR, CON or "
                                   "ALB block"},
        {"u 1;\nd DPP u*2 par: 1 1 1 1;", "The input of a DPP block must be a single block"},
        {"u 1;\nx u + 1;\na ALB x par: 0;", "There must be an equal number of ALB and ALS blocks"},
        {"u 1;\nx u + 1;\ns ALS x, u par: 0.001 0.01;",
         "Block u connected to input 2 of ALS block s must be an ALB block"},
        {"u 1;\nx u + 1;\na ALB u par: 0;\ns ALS x, a par: 0.001 0.01;",
         "Input 1 of ALB block a must be connected to input 1 of ALS block s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compile(c.model), Status::ModelCheck) << c.model;
        EXPECT_EQ(first_message(), c.message) << c.model;
    }
}

TEST_F(CompileTest, AlbOnParameterBecomesAbp) {
    // An ALB whose input is a PAR block is retyped to ABP, and its ALS partner is retyped to ASP.
    ASSERT_EQ(compile("k 1;\np PAR 2*k;\na ALB p par: 0;\ns ALS p, a par: 0.001 0.01;\n"),
              Status::Ok)
        << first_message();
    EXPECT_EQ(type_of("a"), kAbp);
    EXPECT_EQ(type_of("s"), kAsp);
}

TEST_F(CompileTest, ProgressReachesReady) {
    ASSERT_EQ(compile("u 1;\ny u*2;\n"), Status::Ok);
    // statuses records every progress report. The last one must be Ready and Success, counting the
    // two blocks u and y, and a Sorting phase must appear along the way.
    ASSERT_FALSE(host.statuses.empty());
    EXPECT_EQ(host.statuses.back().phase, CompilePhase::Ready);
    EXPECT_EQ(host.statuses.back().result, CompileResult::Success);
    EXPECT_EQ(host.statuses.back().blocks_compiled, 2);
    bool sorted = false;
    for (const CompileStatus& s : host.statuses) sorted |= s.phase == CompilePhase::Sorting;
    EXPECT_TRUE(sorted);
    // A failed compile still reports its end, with result Errors and the number of errors.
    EXPECT_EQ(compile("1u 1;"), Status::Statement);
    EXPECT_EQ(host.statuses.back().result, CompileResult::Errors);
    EXPECT_EQ(host.statuses.back().errors, 1);
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

TEST_F(CompileTest, BlockFilterOffersWhatListsShow) {
    // x refers to its own output. As the comment below notes, the compiler inserts _alb_1 and
    // _als_1 blocks for it, and the filter does not offer them.
    ASSERT_EQ(compile("k PAR 2;\nj PAR 2*k;\nc CON par: 1;\ny INT k par: 0;\nx 0.5*x + k;\n"),
              Status::Ok)
        << first_message();
    // Lists, in model order and separated by spaces, the names of the blocks that block_qualifies
    // accepts under the given filter.
    auto offered = [&](const BlockFilter& filter) {
        std::string names;
        for (int b = 0; b < ws.model.block_count(); ++b)
            if (block_qualifies(ws.model, b, filter)) names += ws.model.names[size_t(b)].name + " ";
        return names;
    };
    EXPECT_EQ(offered({}), "y time k j c x "); // the inserted _alb_1/_als_1 are not offered
    // {true,-1,false} drops only c, the CON block. {false,kPar,false} keeps the two PAR blocks.
    // {false,-1,true} keeps k alone and not j, which is defined from an expression.
    EXPECT_EQ(offered({true, -1, false}), "y time k j x ");
    EXPECT_EQ(offered({false, kPar, false}), "k j ");
    EXPECT_EQ(offered({false, -1, true}), "k ");
}

} // namespace
} // namespace kiv
