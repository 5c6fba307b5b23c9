// Input expressions: compilation to postfix, messages, capacities, evaluation and folding.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "model/expression.h"
#include "model/limits.h"
#include "model/status.h"

namespace kiv {
namespace {

class ExpressionTest : public ::testing::Test {
  protected:
    // Builds five blocks whose indices 0 to 4 are time, a, b, x and be, with fixed outputs so that
    // values can be worked by hand. For example, a*(b+x) = 3*(4+2) = 18.
    ExpressionTest() {
        const struct {
            const char* name;
            float output;
        } blocks[] = {{"time", 0.5f}, {"a", 3.0f}, {"b", 4.0f}, {"x", 2.0f}, {"be", 10.0f}};
        for (const auto& block : blocks) {
            NameEntry entry;
            entry.name = block.name;
            model.add_name(entry);
            BlockRecord record;
            record.name = block.name;
            record.output = block.output;
            model.blocks.push_back(record);
        }
    }

    ExpressionError compile(const std::string& text, Postfix& out) {
        // The list is cleared first, so after each call it holds only that call's references.
        referenced.clear();
        return compile_expression(text, model, out, referenced);
    }

    // What the compiler's last step does: block references become pointers to outputs.
    void resolve(Postfix& postfix) {
        // Only reference operands are rewritten; literals and operator codes pass through
        // unchanged.
        for (Operand& operand : postfix) {
            if (operand.kind != kOperandReference) continue;
            operand.kind = kOperandResolved;
            operand.source = &model.blocks[size_t(operand.block)].output;
        }
    }

    std::string listing(const std::string& text) {
        Postfix out;
        // A failed compile is recorded as a test failure, but the listing of whatever was produced
        // is still returned.
        const ExpressionError error = compile(text, out);
        EXPECT_EQ(error.status, Status::Ok) << text << ": " << error.message;
        return postfix_to_string(out, model);
    }

    Model model;
    std::vector<int> referenced;
};

TEST_F(ExpressionTest, OperatorTableShape) {
    const auto& table = operator_table();
    // These positions are pinned because the tests also use operator codes directly as numbers,
    // such as 14, which lists as neg.
    EXPECT_EQ(table[0].text, "^");
    EXPECT_EQ(table[7].text, "atan2(");
    EXPECT_EQ(table[36].text, "|");
    EXPECT_EQ(table[38].text, "xor(");
    EXPECT_EQ(table[14].priority_class, 6);
    EXPECT_EQ(table[14].form, OperatorForm::Prefix);
    const std::vector<int> two = {0, 1, 2, 3, 4, 7, 11, 12, 27, 30, 31, 32, 33, 34, 35, 36, 37, 38};
    // The loop runs from -1 to kOperatorCount inclusive, so codes just outside the table must
    // report that they do not take two operands.
    for (int code = -1; code <= kOperatorCount; ++code) {
        const bool expected = std::find(two.begin(), two.end(), code) != two.end();
        EXPECT_EQ(operator_takes_two(code), expected) << code;
    }
}

TEST_F(ExpressionTest, PostfixOrder) {
    const struct {
        const char* text;
        const char* postfix;
    } cases[] = {
        {"a-b-x", "a b - x -"},
        {"2^3^2", "2 3 ^ 2 ^"},
        {"-a^b", "a neg b ^"},
        {"2^-a", "2 a neg ^"},
        {"a+b*x", "a b x * +"},
        {"(a+b)*x", "a b + x *"},
        {"max(a+b, x*a)", "a b + x a * max"},
        {"max(max(1,2),3)", "1 2 max 3 max"},
        {"sin(a)^2", "a sin 2 ^"},
        {"-sin(a)", "a sin neg"},
        {"!a | b & x", "a ! b | x &"},
        {"3 > 2 & a <= b", "3 2 > a b <= &"},
        {"asin(a) + cosh(b)", "a asin b cosh +"},
        {"a >= b", "a b >="},
        {"a <> b", "a b <>"},
        {"-3", "3 neg"}, // the statement parser folds this case, not the compiler
        {"a+", "a +"},   // accepted: the evaluator reports it
        {"1.5e-3 * x", "0.0015 x *"},
        {" be-3", "be 3 -"},
        {"x-1e-5", "x 1e-05 -"},
        {"e-3", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listing(c.text), c.postfix) << c.text;
    }
}

TEST_F(ExpressionTest, NamesAreLookedUpAndListed) {
    Postfix out;
    // Lookup ignores case, and pi becomes a literal rather than a reference. referenced gets one
    // entry per name in text order, duplicates kept: A, B, a and Time give 1, 2, 1, 0.
    ASSERT_EQ(compile("A + B * a + Time + pi", out).status, Status::Ok);
    EXPECT_EQ(referenced, (std::vector<int>{1, 2, 1, 0}));
    resolve(out);
    EXPECT_EQ(postfix_to_string(out, model), "a b a * + time + 3.14159 +");
    // An operand whose index has no name lists as # followed by the index.
    const Operand missing[] = {Operand::reference(99), Operand::op_code(14)};
    EXPECT_EQ(postfix_to_string(missing, model), "#99 neg");
    ASSERT_EQ(compile("pi", out).status, Status::Ok);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out[0].value), 0x40490FDBu);

    const std::string long_name(kMaxNameLength + 5, 'q');
    NameEntry entry;
    entry.name = long_name.substr(0, kMaxNameLength);
    model.add_name(entry);
    // A name longer than kMaxNameLength is cut before lookup, so it finds the entry of the cut
    // name at index 5.
    ASSERT_EQ(compile(long_name + "*2", out).status, Status::Ok);
    EXPECT_EQ(referenced, (std::vector<int>{5}));
}

TEST_F(ExpressionTest, CompileErrors) {
    const struct {
        const char* text;
        const char* message;
        int offset;
    } cases[] = {
        {"1e-5-x", "1e-5-x is neither a legal variable name nor a value\n", 0},
        {"a + 2$", "2$ is neither a legal variable name nor a value\n", 4},
        {"a +\n  zz", "Variable zz does not exist.\n", 6},
        {"sin x", "Variable sin x does not exist.\n", 0},
        {"e", "Variable e does not exist.\n", 0}, // a name before a number
        {"(a) b", "Incorrect use of variable name b.\n", 4},
        {"(a) 2.5", "Incorrect use of value 2.5.\n", 4},
        {"(a) 2x", "2x is neither a legal variable name nor a value\n", 4},
        {"a(b)", "Operator or function missing.\n", 1},
        {"a sin(b)", "Operator or function missing.\n", 2},
        {"a max(1,2)", "Operator or function missing.\n", 2},
        {"a!b", "Operator or function missing.\n", 1},
        {"*a", "Variable name or value missing.\n", 0},
        {"()", "Variable name or value missing.\n", 1},
        {"max(,a)", "Variable name or value missing.\n", 4},
        {"max(a,)", "Variable name or value missing.\n", 6},
        {"a,b", "Incorrect use of , token.\n", 1},
        {"max(1,2,3)", "Incorrect use of , token.\n", 7},
        {"--a", "Incorrect use of - token.\n", 1},
        {"!!a", "Incorrect use of ! function.\n", 1},
        {"-!a", "Incorrect use of ! function.\n", 1},
        {"max(a)", "Incorrect use of max function.\n", 0},
        {"b+min(max(a", "Incorrect use of min function.\n", 2},
        {"max(a,atan2(b", "Incorrect use of atan2 function.\n", 6},
        {"a)", "Unbalanced parenthesis.\n", 1},
        {"((a)", "Unbalanced parenthesis.\n", 0},
        {"(a)+2*(b+(x)", "Unbalanced parenthesis.\n", 6},
        {"max(a,b", "Unbalanced parenthesis.\n", 0},
    };
    for (const auto& c : cases) {
        Postfix out;
        const ExpressionError error = compile(c.text, out);
        EXPECT_EQ(error.status, Status::Statement) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
        EXPECT_EQ(error.offset, c.offset) << c.text;
        // A failed compile leaves the output empty, whatever it had produced before the fault.
        EXPECT_TRUE(out.empty()) << c.text;
    }
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(ExpressionTest, Capacities) {
    Postfix out;
    // 256 operators and 256 operands fill the token capacity exactly.
    const std::string full = "-a" + repeat("+a", kMaxOperators - 1);
    ASSERT_EQ(compile(full, out).status, Status::Ok);
    EXPECT_EQ(out.size(), size_t(kMaxTokens));

    // The one extra "+" is the first operator beyond the limit, and it is reported at full.size(),
    // where that "+a" begins.
    ExpressionError error = compile(full + "+a", out);
    EXPECT_EQ(error.message, "Number of operators/functions used exceeded maximum of 256.\n");
    EXPECT_EQ(error.offset, int(full.size()));

    // This text has no more operators than the limit allows but one operand more than full, so the
    // token limit fails first, at the last a.
    const std::string operands = "a" + repeat("+a", kMaxOperators);
    error = compile(operands, out);
    EXPECT_EQ(error.message, "Expression too long.\n");
    EXPECT_EQ(error.offset, int(operands.size()) - 1);

    const int deepest = kMaxNestedFunctions;
    // Each "max(1," opens one function level, so the failing text reports offset 6*deepest, the
    // start of the extra "max(". With "min(" the extra level starts at 4*deepest.
    ASSERT_EQ(compile(repeat("max(1,", deepest) + "1" + repeat(")", deepest), out).status,
              Status::Ok);
    error = compile(repeat("max(1,", deepest + 1) + "1" + repeat(")", deepest + 1), out);
    EXPECT_EQ(error.message, "Functions nested too deeply.\n");
    EXPECT_EQ(error.offset, 6 * deepest);
    error = compile(repeat("min(", deepest + 1) + "1", out);
    EXPECT_EQ(error.message, "Functions nested too deeply.\n");
    EXPECT_EQ(error.offset, 4 * deepest);

    // Each level adds 7 to a priority: without a bound, deep nesting overflowed the priority
    // and took minutes. Parentheses and the ones of function calls count alike.
    const struct {
        const char* open; // opens two levels
        int offset;       // of the parenthesis that opens level 257
    } cases[] = {{"((", 256}, {"sin((", 5 * 128 + 3}, {"(-(", 3 * 128}};
    for (const auto& c : cases) {
        const int count = kMaxParenthesisDepth / 2;
        ASSERT_EQ(compile(repeat(c.open, count) + "1" + repeat("))", count), out).status,
                  Status::Ok)
            << c.open;
        error = compile(repeat(c.open, count + 1) + "1" + repeat("))", count + 1), out);
        EXPECT_EQ(error.message, "Parentheses nested deeper than 256 levels.\n") << c.open;
        EXPECT_EQ(error.offset, c.offset) << c.open;
    }
    // The same message comes back for ten million opening parentheses with nothing to close them.
    error = compile(repeat("(", 10000000) + "1", out);
    EXPECT_EQ(error.message, "Parentheses nested deeper than 256 levels.\n");
}

// Each value is computed twice, before and after fold_constants, so folding must not change any
// result. Some rows pin conventions: -2^2 is 4 because negation binds first, mod(-7,3) keeps the
// sign of -7, and sqrt(-4) gives -2.
TEST_F(ExpressionTest, Values) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"2^3^2", 64.0f},
        {"-2^2", 4.0f},
        {"1-2-3", -4.0f},
        {"10/4/5", 0.5f},
        {"2*3+4", 10.0f},
        {"2+3*4", 14.0f},
        {"(2+3)*4", 20.0f},
        {"2*-3", -6.0f},
        {"a--b", 7.0f},
        {"-(-a)", 3.0f},
        {"2^-1", 0.5f},
        {"a*(b+x)", 18.0f},
        {"be-3", 7.0f},
        {"time*2", 1.0f},
        {"max(1,2)", 2.0f},
        {"min(1,2)", 1.0f},
        {"max(a+b, x*x)", 7.0f},
        {"atan2(0,0)", 0.0f},
        {"atan2(0,-0)", 0.0f},
        {"atan2(1,0)*2", 3.14159265f},
        {"mod(-7,3)", -1.0f},
        {"sign(-0)", 0.0f},
        {"sign(-a)", -1.0f},
        {"fix(-2.7)", -2.0f},
        {"sqrt(-4)", -2.0f},
        {"sqrt(b)", 2.0f},
        {"abs(-2)", 2.0f},
        {"ln(exp(1))", 1.0f},
        {"log(100)", 2.0f},
        {"sin(pi/2)", 1.0f},
        {"asin(1)*2", 3.14159265f},
        {"cosh(0)+tanh(0)", 1.0f},
        {"3 > 2 & 1 < 0", 0.0f},
        {"3>=3", 1.0f},
        {"3<=2", 0.0f},
        {"3<>3", 0.0f},
        {"2==2", 1.0f},
        {"0 | -a", 1.0f},
        {"!0", 1.0f},
        {"!(-0)", 1.0f},
        {"!b", 0.0f},
        {"xor(1,1)", 0.0f},
        {"xor(0,-2)", 1.0f},
        {"1.5e-3", 1.5e-3f},
        {"x-1e-5", 2.0f - 1e-5f},
        {"1 +\n1e-3", 1.001f}, // an exponent after a line break is still an exponent
        {"e-3", 0.0f},
    };
    for (const auto& c : cases) {
        Postfix out;
        const ExpressionError error = compile(c.text, out);
        ASSERT_EQ(error.status, Status::Ok) << c.text << ": " << error.message;
        resolve(out);
        Status status = Status::Ok;
        std::string message;
        // EXPECT_FLOAT_EQ allows a few units in the last place, so the pi-based results need not
        // match bit for bit.
        EXPECT_FLOAT_EQ(evaluate_expression(out, status, message), c.value) << c.text;
        EXPECT_EQ(status, Status::Ok) << c.text;
        fold_constants(out);
        EXPECT_FLOAT_EQ(evaluate_expression(out, status, message), c.value) << "folded " << c.text;
    }
}

TEST_F(ExpressionTest, UnbalancedStackIsReportedNotOverrun) {
    const Operand add = Operand::op_code(3);
    const Operand negate = Operand::op_code(14);
    const Operand one = Operand::literal(1.0f);
    // Each malformed postfix returns 0 with Status::Statement and reports the stack pointer it
    // ended at. Empty input ends at -1, a lone add at -2, two literals at 1, an
    // opening-parenthesis code or the unknown code 99 after one literal at 0, and kMaxTokens+1
    // literals at kMaxTokens.
    const struct {
        std::vector<Operand> postfix;
        int stack_pointer;
    } cases[] = {
        {{}, -1},
        {{add}, -2},
        {{one, add}, -1},
        {{negate}, -1},
        {{one, one}, 1},
        {{one, Operand::op_code(kOpOpen)}, 0},
        {{one, Operand::op_code(99)}, 0},
        {std::vector<Operand>(kMaxTokens + 1, one), kMaxTokens},
    };
    for (const auto& c : cases) {
        Status status = Status::Ok;
        std::string message = "untouched";
        EXPECT_EQ(evaluate_expression(c.postfix, status, message), 0.0f);
        EXPECT_EQ(status, Status::Statement);
        EXPECT_EQ(message, "Error evaluating expression, stack pointer = " +
                               std::to_string(c.stack_pointer) + "\n");
    }

    // An unresolved reference reads as 0; a success leaves an earlier status alone.
    Postfix out;
    ASSERT_EQ(compile("a+2", out).status, Status::Ok);
    Status status = Status::Define; // any value: a good evaluation leaves it alone
    std::string message;
    EXPECT_EQ(evaluate_expression(out, status, message), 2.0f);
    EXPECT_EQ(status, Status::Define);
    EXPECT_TRUE(message.empty());
}

TEST_F(ExpressionTest, FoldingChains) {
    const struct {
        const char* text;
        const char* folded; // "" when nothing folds
    } cases[] = {
        {"1-2-3", "-4"},
        {"-(-(-2))", "-2"},
        {"2*3+a", "6 a +"},
        {"a*(sin(0)+cos(0)*4)", "a 4 *"},
        {"max(1,2)-min(a,b)", "2 a b min -"},
        {"a+1+2", ""}, // left to right: nothing to fold without reordering
        {"a*b", ""},
        {"1+", ""},
    };
    for (const auto& c : cases) {
        Postfix out;
        ASSERT_EQ(compile(c.text, out).status, Status::Ok) << c.text;
        const std::string before = postfix_to_string(out, model);
        // fold_constants reports whether anything changed. When nothing folds, the listing must be
        // exactly as before.
        const bool folded = fold_constants(out);
        EXPECT_EQ(folded, *c.folded != '\0') << c.text;
        EXPECT_EQ(postfix_to_string(out, model), folded ? c.folded : before) << c.text;
    }
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// The walk's bound evaluator gives the same values, and the same messages, as the general one.
TEST_F(ExpressionTest, BoundEvaluationAgreesWithTheGeneralOne) {
    // The texts include a/0 and the malformed "a+", so the two evaluators must also agree on
    // division by zero and on failure messages.
    const char* texts[] = {
        "a*(1 - x*x)*b - x",    "-a^2", "2^3^2", "max(a, b) + min(a, b)",  "atan2(0, 0) + sqrt(-4)",
        "!(a > b) & xor(1, 0)", "a/0",  "a+",    "mod(-7, 3) - fix(-2.7)", "time*be"};
    for (const char* text : texts) {
        Postfix postfix;
        ASSERT_EQ(compile(text, postfix).status, Status::Ok) << text;
        resolve(postfix);
        Status general_status = Status::Ok;
        std::string general_message;
        const float general = evaluate_expression(postfix, general_status, general_message);
        // bind_codes prepares the postfix for evaluate_bound. The results are compared as raw bits
        // rather than with EXPECT_FLOAT_EQ, so any NaN or signed zero must match exactly.
        bind_codes(postfix);
        Status bound_status = Status::Ok;
        std::string bound_message;
        const float bound = evaluate_bound(postfix, bound_status, bound_message);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(bound), std::bit_cast<std::uint32_t>(general))
            << text;
        EXPECT_EQ(bound_status, general_status) << text;
        EXPECT_EQ(bound_message, general_message) << text;
    }
}

} // namespace
} // namespace kiv
