// The evaluation walk's shortcuts against the general paths they stand for, bit for bit: the
// compiled walks (kernels and expressions in register form) and their native form, the direct
// input pointers, the bound postfix evaluator with its fused operand-operator codes, and the
// folding of constant inputs at run initialisation. Each model runs twice: once as a run takes it,
// once with every shortcut taken away from its data, so that evaluate_block and evaluate_expression
// compute it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "blocks/evaluate.h"
#include "blocks/walk_program.h"
#include "engine/native_build.h"
#include "engine/run_driver.h"
#include "engine/run_init.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "model/expression.h"
#include "model/limits.h"
#include "results/memory.h"
#include "run_data/run_state.h"
#include "run_data/timers.h"
#include "temp_folder.h"
#include "workspace/workspace.h"

namespace kiv {
namespace {

std::uint32_t bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Where two NaNs meet in a sum or a product, the operand order the compiler gives the machine
// instruction picks the one that comes out, and it differs between the fused codes, the general
// evaluator and folding, and between builds: such results need only both be NaN. A single NaN keeps
// its bits on every path.
bool agree(float x, float y) {
    return bits(x) == bits(y) || (std::isnan(x) && std::isnan(y));
}

// ---------------------------------------------------------------------------------------------
// The bound evaluator against evaluate_expression, and both against folding, which computes with
// the operator table's own functions.

class BoundEvaluatorTest : public ::testing::Test {
  protected:
    BoundEvaluatorTest() {
        for (const char* name : {"a", "b", "c"}) {
            NameEntry entry;
            entry.name = name;
            model.add_name(entry);
            model.blocks.emplace_back();
        }
    }

    // The postfix of text with its references pointing at the outputs of a, b and c.
    Postfix resolved(const char* text) {
        Postfix postfix;
        std::vector<int> referenced;
        const ExpressionError error = compile_expression(text, model, postfix, referenced);
        EXPECT_EQ(error.status, Status::Ok) << text << ": " << error.message;
        for (Operand& operand : postfix) {
            if (operand.kind != kOperandReference) continue;
            operand.kind = kOperandResolved;
            operand.source = &model.blocks[size_t(operand.block)].output;
        }
        return postfix;
    }

    Model model;
};

TEST_F(BoundEvaluatorTest, EveryCodeAgreesWithTheGeneralEvaluatorAndFolding) {
    const char* texts[] = {
        // Fused pairs, a literal or a reference with each arithmetic operator, and the same
        // operators unfused between two computed values.
        "a*2", "a/2", "a+2", "a-2", "a*b", "a/b", "a+b", "a-b", "2*a", "2/a", "2-a", "(a+1)*(b-2)",
        "(a*2)/(b*c)", "(a/2)+(b/c)", "(a-1)-(b+c)", "a-b-c+a*b*c/a", "a*(b+c*(a-b/(c+1)))",
        // After a function, a negation, a comparison and a power.
        "-a*b", "sin(a)/c", "(a>b)-c", "a^b*c", "max(a,b)+2",
        // Every other operator.
        "a^b", "sin(a)", "cos(a)", "tan(a)", "asin(a)", "acos(a)", "atan(a)", "sinh(a)", "cosh(a)",
        "tanh(a)", "exp(a)", "ln(a)", "log(a)", "sqrt(a)", "abs(a)", "sign(a)", "fix(a)", "!a",
        "-a", "atan2(a,b)", "max(a,b)", "min(a,b)", "mod(a,b)", "xor(a,b)", "a>=b", "a<=b", "a<>b",
        "a>b", "a<b", "a==b", "a|b", "a&b",
        // A literal alone, and a chain that keeps a deep stack.
        "2.5", "a-(b-(c-(a-(b-(c-(a*(b/(c+(a-2)))))))))"};
    const float values[] = {0.0f,   -0.0f, 1.0f, -2.5f, 0.5f, 1e-45f,
                            -3e38f, 3e38f, kInf, -kInf, kNan, -kNan};

    std::set<int> codes; // the dispatch codes the table reaches
    for (const char* text : texts) {
        const Postfix general = resolved(text);
        Postfix bound = general;
        bind_codes(bound);
        for (const Operand& token : bound) codes.insert(token.code);
        for (float a : values) {
            for (float b : values) {
                for (float c : values) {
                    model.blocks[0].output = a;
                    model.blocks[1].output = b;
                    model.blocks[2].output = c;
                    Status general_status = Status::Ok, bound_status = Status::Ok;
                    std::string general_message, bound_message;
                    const float expected =
                        evaluate_expression(general, general_status, general_message);
                    const float got = evaluate_bound(bound, bound_status, bound_message);
                    Postfix folded = general;
                    for (Operand& operand : folded) {
                        if (operand.kind != kOperandResolved) continue;
                        operand.value = *operand.source;
                        operand.kind = kOperandLiteral;
                    }
                    fold_constants(folded);
                    const auto where = ::testing::Message()
                                       << text << " at a=" << a << " b=" << b << " c=" << c;
                    ASSERT_EQ(general_status, Status::Ok) << where;
                    ASSERT_TRUE(agree(got, expected))
                        << where << ": " << bits(got) << " against " << bits(expected);
                    ASSERT_EQ(bound_status, Status::Ok) << where;
                    ASSERT_EQ(folded.size(), 1u) << where;
                    ASSERT_TRUE(agree(folded[0].value, expected))
                        << "folded " << where << ": " << bits(folded[0].value) << " against "
                        << bits(expected);
                }
            }
        }
    }
    for (int code = 0; code < kOperatorCount; ++code) {
        const OperatorForm form = operator_table()[size_t(code)].form;
        if (form == OperatorForm::Open || form == OperatorForm::Close ||
            form == OperatorForm::Comma)
            continue;
        EXPECT_TRUE(codes.count(code)) << "operator " << operator_table()[size_t(code)].text;
    }
    for (int k = 0; k < 8; k += 2) {
        EXPECT_TRUE(codes.count(kCodeFusedLiteral + k)) << "fused literal " << k;
        EXPECT_TRUE(codes.count(kCodeFusedResolved + k)) << "fused reference " << k;
    }
}

// One NaN operand, on either side of any arithmetic code, fused or not, keeps its sign and
// payload the same on every path.
TEST_F(BoundEvaluatorTest, OneNanComesOutTheSameOnEveryPath) {
    const char* texts[] = {
        "a*b",         "a/b",         "a+b",         "a-b", "b*a",         "b/a",
        "b+a",         "b-a",         "a*2",         "a/2", "a+2",         "a-2",
        "2*a",         "2/a",         "2+a",         "2-a", "(b+1)*(a+1)", "(b+1)/(a+1)",
        "(b*1)+(a*1)", "(b*1)-(a*1)", "(a+1)-(b*1)", "-a*b"};
    const float nans[] = {kNan, -kNan, std::bit_cast<float>(0x7FC12345u),
                          std::bit_cast<float>(0xFFC54321u)};
    model.blocks[1].output = 2.5f;
    for (const char* text : texts) {
        const Postfix general = resolved(text);
        Postfix bound = general;
        bind_codes(bound);
        for (float nan : nans) {
            model.blocks[0].output = nan;
            Status status = Status::Ok;
            std::string message;
            const float expected = evaluate_expression(general, status, message);
            EXPECT_EQ(bits(evaluate_bound(bound, status, message)), bits(expected))
                << text << " with a = " << bits(nan);
        }
    }
}

// Postfix the compiler never makes: the bound evaluator hands it to the general one, which
// reports it, and a stack that fills up is reported at the same depth.
TEST_F(BoundEvaluatorTest, OddPostfixEndsAsInTheGeneralEvaluator) {
    const Operand one = Operand::literal(1.0f);
    const Operand two = Operand::literal(2.0f);
    const Operand add = Operand::op_code(kOpAdd);
    const Operand mul = Operand::op_code(kOpMul);
    Operand a = Operand::reference(0);
    a.kind = kOperandResolved;
    a.source = &model.blocks[0].output;
    model.blocks[0].output = 3.0f;
    const auto chain = [&](int operands, int adds) {
        std::vector<Operand> postfix(size_t(operands), one);
        postfix.insert(postfix.end(), size_t(adds), add);
        return postfix;
    };
    const struct {
        const char* what;
        std::vector<Operand> postfix;
    } cases[] = {
        {"empty", {}},
        {"an operator alone", {add}},
        {"one operand short", {one, add}},
        {"a fused pair, then one operand short", {one, two, add, add}},
        {"a negation of nothing", {Operand::op_code(kOpNegate)}},
        {"two values left", {one, a}},
        {"a bracket", {one, Operand::op_code(kOpOpen)}},
        {"a code out of the table", {one, Operand::op_code(99)}},
        {"an unresolved reference reads 0", {Operand::reference(1), two, mul, a, add}},
        {"the deepest stack", chain(kMaxTokens, kMaxTokens - 1)},
        {"a stack deeper than the evaluators hold", chain(kMaxTokens + 2, kMaxTokens + 1)},
    };
    for (const auto& c : cases) {
        std::vector<Operand> bound = c.postfix;
        bind_codes(bound);
        Status general_status = Status::Ok, bound_status = Status::Ok;
        std::string general_message, bound_message;
        const float expected = evaluate_expression(c.postfix, general_status, general_message);
        EXPECT_EQ(bits(evaluate_bound(bound, bound_status, bound_message)), bits(expected))
            << c.what;
        EXPECT_EQ(bound_status, general_status) << c.what;
        EXPECT_EQ(bound_message, general_message) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Whole models: every block type with a shortcut, fed by single operands and by expressions.

// The walk of a model without its shortcuts: no compiled walks, so every block goes through
// evaluate_block; no direct input pointers, so every input is fetched from its postfix; and
// dispatch codes that send the bound evaluator to evaluate_expression at the first token.
void take_general_paths(Model& model) {
    model.program.clear();
    for (BlockRecord& block : model.blocks) {
        block.input_value.fill(nullptr);
        for (Postfix& input : block.inputs)
            for (Operand& token : input) token.code = kCodeUnbound;
    }
}

// Parameters keep their direct pointers on every path (an equation reads them without a null
// test), so those must point where the general path reads: the literal, or the output named.
std::string misread_parameters(const Model& model) {
    std::string out;
    for (const BlockRecord& block : model.blocks) {
        const int direct = std::min(block.param_count(), kDirectParameters);
        for (int k = 0; k < direct; ++k) {
            const ParamEntry& param = block.params[size_t(k)];
            const float* general = param.kind == kParamLiteral ? &param.value : param.source;
            if (block.param_value[size_t(k)] != general)
                out += block.name + " parameter " + std::to_string(k + 1) + "; ";
        }
    }
    return out;
}

// Every value a walk may leave behind, by name, where the two workspaces differ.
std::string differences(const RunData& fast, const RunData& general) {
    std::string out;
    const auto compare = [&](const std::string& what, float x, float y) {
        if (!agree(x, y) && out.size() < 600)
            out += what + ": " + std::to_string(x) + " against " + std::to_string(y) + "; ";
    };
    const Model& m = fast.model;
    const Model& g = general.model;
    if (m.blocks.size() != g.blocks.size()) return "different models";
    for (size_t i = 0; i < m.blocks.size(); ++i) {
        const BlockRecord& x = m.blocks[i];
        const BlockRecord& y = g.blocks[i];
        compare(x.name + " output", x.output, y.output);
        compare(x.name + " saved output", x.saved_output, y.saved_output);
        for (size_t k = 0; k < x.real_scratch.size(); ++k)
            compare(x.name + " r" + std::to_string(k), x.real_scratch[k], y.real_scratch[k]);
        for (size_t k = 0; k < x.int_scratch.size(); ++k)
            compare(x.name + " i" + std::to_string(k), float(x.int_scratch[k]),
                    float(y.int_scratch[k]));
        if (i < m.derivative.size()) {
            compare(x.name + " dy", m.derivative[i], g.derivative[i]);
            compare(x.name + " saved dy", m.saved_derivative[i], g.saved_derivative[i]);
            compare(x.name + " accumulator 1", m.accumulator1[i], g.accumulator1[i]);
            compare(x.name + " accumulator 2", m.accumulator2[i], g.accumulator2[i]);
        }
    }
    const RunState& r = fast.run;
    const RunState& s = general.run;
    compare("time", r.time, s.time);
    compare("event time", r.event_time, s.event_time);
    compare("STE step limit", r.ste_step_limit, s.ste_step_limit);
    compare("discontinuity step limit", r.discontinuity_step_limit, s.discontinuity_step_limit);
    compare("stop request", float(r.stop_request), float(s.stop_request));
    compare("restart request", float(r.restart_request), float(s.restart_request));
    compare("discontinuity", float(r.discontinuity), float(s.discontinuity));
    compare("crossing step", float(r.crossing_step), float(s.crossing_step));
    compare("loop active", float(r.loop_active), float(s.loop_active));
    compare("noise seed", float(r.noise_seed), float(s.noise_seed));
    compare("accepted steps", float(r.accepted_steps), float(s.accepted_steps));
    compare("status", float(int(fast.status)), float(int(general.status)));
    if (fast.message_buffer != general.message_buffer)
        out +=
            "messages \"" + fast.message_buffer + "\" against \"" + general.message_buffer + "\"; ";
    for (size_t k = 0; k < fast.memories.records.size(); ++k) {
        const MemoryRecord& x = fast.memories.records[k];
        const MemoryRecord& y = general.memories.records[k];
        compare("memory " + std::to_string(k) + " newest", float(x.write_index),
                float(y.write_index));
        for (size_t p = 0; p < x.values.size(); ++p)
            compare("memory " + std::to_string(k) + " point " + std::to_string(p), x.values[p],
                    y.values[p]);
    }
    const std::string misread = misread_parameters(m) + misread_parameters(g);
    if (!misread.empty()) out += "parameters not read where the general path reads: " + misread;
    return out;
}

// u swings, v settles and w follows a cosine of time in a run; a single pass sets them. k and
// tau are parameters a block may name, and fold into literals in a run that folds.
constexpr const char* kSources = "u INT du par: 0.25;\ndu INT -4 * u par: 1;\n"
                                 "v INT 1.5 - 0.5 * v par: -1;\nw INT cos(3 * time) par: 0.1;\n"
                                 "k PAR 1.5;\ntau CON par: 0.25;\n";

const struct ModelCase {
    const char* what;
    const char* blocks;
} kModelCases[] = {
    {"integrators",
     "a INT u par: 0;\nb INT 2.5 par: 1;\nc INT u * v - w par: 0;\nl INL v par: 0 -0.5 0.5;\n"
     "l2 INL v + w par: 0 -1 k;\nr INR w, u par: 0 1;\nr2 INR w - u, u + v par: 0 2;\n"
     "f INF u par: 0 2 0.5;\nf2 INF u + w par: 1 k tau;\nf3 INF w par: 0 v u;\n"
     "m INTMOD u par: 0 0.5;\nm2 INTMOD u * 3 par: 0.2 k;\n"
     "ic INC w, u, v par: 5;\nic2 INC w - 0.5, u + 1, 2 par: 0;\n"},
    {"gains and pass-throughs",
     "g1 GAIN u par: 3;\ng2 GAIN u par: k;\ng3 GAIN u par: v;\ng4 GAIN u - v par: 0.5;\n"
     "g5 GAIN g3 par: g1;\ng6 GAIN 4 par: w;\ng7 GAIN tau par: tau;\n"
     "p PAR k * 2;\np2 PAR tau;\nx1 VAR u;\nx2 VAR u * v + 1;\nx3 VAR p;\n"
     "z1 VRS w;\nz2 VRS 7;\nz3 VRS w / v - p2;\ni1 INT g3 + x2 + z1 par: 0;\n"},
    {"difference and controllers",
     "d DIF u par: 0;\nd2 DIF u * v par: 1;\npc PIC u par: 0 2 0.5;\npc2 PIC u - w par: 1 k 0.25;\n"
     "pd PDC u par: 0 2 0.1 0.5;\npd2 PDC v / 2 par: 0 k 0.1 tau;\n"},
    {"arithmetic blocks",
     "s ADD u, v, w, 2, u * w;\ns2 ADD u;\ns3 ADD u - v, tau;\nm MUL u, v, w, 0.5;\n"
     "m2 MUL u - 1, v;\nm3 MUL k, u, u, u * 2;\nd SUB u, v;\nd2 SUB u * 2, 1;\n"
     "c CON par: 1.25;\nc2 CON par: k;\n"},
    {"delays", "t TDE u par: 0 1 0.05;\nt2 TDE u + v par: 1 2 0.1;\ntv TDV u, 0.05 par: 0 10 0;\n"
               "tv2 TDV u * v, w par: 0 8 1;\n"},
    {"nonlinear blocks",
     "b BNG u par: -1 1 0.1;\nds DSP u * 2 par: -0.5 0.5 2;\nh HYS u par: 0 2 -0.5 0.5 -10 10;\n"
     "h2 HYS u + w par: 0 k -0.5 0.5 -1 tau;\nli LIM u par: -0.2 k 1;\nmo MON v par: 1 2;\n"
     "q QUANT u par: 1 0 0.1;\nre RELAY w - 0.2, u, v;\nse SELEC u, u + 1, v * 2 par: 2;\n"
     "se2 SELEC u, v * w par: k;\nmx MAXR u, v, w * 2, 1 par: 0 0;\nmn MINR u, v par: 0 1;\n"
     "ge GEN par: 0 0.1 2 1 0.3 0;\nno NOI par: 0 1 1;\n"},
    {"discrete and logical blocks",
     "dz PDZ u par: 0 1 2 0.5;\npz PIZ u + v par: 0 1 k 0.5;\nsp SPL w, u par: 0;\n"
     "tm TIM w par: 1;\nvz VRZ u par: 2;\nzd ZDL u par: 0;\nzl ZZL u par: 0 1 -0.3 0.3;\n"
     "zz ZZZ u * v par: 1 2;\nco COUNT w, v par: 3 1;\nff FFL w, v - 1, u par: 0 0.5;\n"
     "st STE u par: 0.01 1;\n"},
    {"electrical, bond graph and discrete-event blocks",
     "mt MOT u * 4 par: 0 2 0.5 0.2 0.1;\nth THY w, v par: 0 1 0.5;\npf PFM w, 0.1, 0.5 par: 2;\n"
     "pw PWM u par: 1 0.5 3;\nmg MAG u par: 0 1 1 0.3 0.5;\nbc --C u par: 0 2;\n"
     "bg --G u par: 0.5;\nbi --I v par: 0 2;\nbr --R u par: 3;\ngy -GY- u, v;\ntf -TF- u, v;\n"
     "so S-- u;\ndv DEV w, v par: 1 0;\nqu QUEUE w, u par: 0;\nsv SERV w, u;\n"},
    {"algebraic loops, solved by a walk that moves back",
     "x ALB g par: 0;\nh GAIN x par: 0.5;\ng ADD h, u;\nsx ALS g, x par: 1e-5 1;\n"
     "lv VAR 0.25 * lv + v;\nlp PAR 0.5 * lp + k;\nli INT lv par: lp;\n"},
    {"workload-like models: an oscillator, a lag chain, a sampled PI around a motor",
     "vv INT k * (1 - vx * vx) * vv - vx par: 0;\nvx INT vv par: 2;\n"
     "l1 INF ru par: 1 1 tau;\nl2 INF l1 par: 1 1 tau;\nl3 INF l2 par: 1 1 tau;\n"
     "ru GEN par: 0 0 1 0.5 0.2 1;\nrs GEN par: 0 0 2 5 0.3 5;\nrd GEN par: 0 0.2 6 0.3 1 0;\n"
     "err = rs - mw;\ncp PIZ err par: 0 1 k 0.02;\ncd ZZZ cp par: 0 1;\n"
     "cu LIM cd par: -12 12 1;\nmi INF cu - 0.8 * mw par: 0 1 0.01;\n"
     "mw INT (0.8 * mi - rd - 0.05 * mw) / 0.02 par: 0;\n"},
    {"expressions of every operator",
     "o1 VAR u ^ 2 + v * w - u / v;\no2 VAR sin(u) + cos(v) * tan(w) - atan2(u, v);\n"
     "o3 VAR max(u, v) - min(v, w) + mod(u * 7, 0.3);\n"
     "o4 VAR !u + -v * 2 - (u >= v) + (u <= w) * 2 + (v <> w) - (u > w) + (v < u) + (u == w);\n"
     "o5 VAR (u | v) + (w & u) * 2 + xor(u, v) * 4;\n"
     "o6 VAR asin(u) + acos(u / 2) + atan(v) + sinh(w) - cosh(u) + tanh(v);\n"
     "o7 VAR exp(u) + ln(v) - log(w) + sqrt(v) + abs(u) * sign(w) + fix(v * 3.7);\n"
     "o8 VAR ((u + 1) * (v - 2) / (w + 3) - (u - v) * (w + u)) / 2 - 1 * u + 3 - v;\n"
     "o9 VAR k * 2 + u * k - tau / k + sin(time * 3) * time;\n"
     "o10 VAR 2 - u - v - w * k * tau / 3;\n"},
};

// The signals a pass sets, ordinary ones first: the last rows leave infinities and NaNs in the
// blocks that keep state.
const struct Signals {
    float u, v, w;
} kSignals[] = {
    {0.25f, -1.5f, 2.0f}, {1.0f, 0.5f, -0.75f}, {-2.5f, 7.0f, 0.3f},  {0.6f, -0.2f, 4.0f},
    {0.0f, 0.0f, 1e-45f}, {-0.0f, 2.0f, -0.0f}, {0.45f, 0.45f, 0.5f}, {3e38f, -3e38f, 0.1f},
    {kInf, -kInf, 0.5f},  {kNan, 1.0f, -kNan},  {-kNan, kInf, 0.0f},
};

enum class Paths { Fast, FastUnfolded, Native, General };

const char* name_of(Paths paths) {
    switch (paths) {
    case Paths::Fast:
        return "folded fast paths";
    case Paths::FastUnfolded:
        return "unfolded fast paths";
    case Paths::Native:
        return "native walks";
    case Paths::General:
        break;
    }
    return "general walk";
}

// One workspace with its own host.
struct Side {
    TestHost host;
    Workspace ws{host};
};

// Compiles a case the same way for every side; only then do the sides part.
void prepare(Workspace& ws, const ModelCase& c, Paths paths) {
    resize_timers(ws.run.timers, 2);
    ASSERT_TRUE(set_timer_ratio(ws.run.timers, 2, 3).accepted);
    StringTextModel source(std::string(kSources) + c.blocks);
    ASSERT_EQ(compile_model(ws, source, ""), Status::Ok)
        << c.what << ": " << (ws.messages.empty() ? "" : ws.messages.entries()[0].text);
    ws.options.full_optimization = paths == Paths::Fast || paths == Paths::Native;
    ws.options.compiled_walk = paths != Paths::General;
    ws.options.native_walk = paths == Paths::Native;
    if (paths == Paths::General) take_general_paths(ws.model);
}

// The walk a step makes at time t: an intermediate stage, or the full pass after it.
void pass(Workspace& ws, const Signals& s, float t, bool full, int row) {
    const auto set = [&](const char* name, float value) {
        ws.model.blocks[size_t(ws.model.find_name(name))].output = value;
    };
    set("u", s.u);
    set("v", s.v);
    set("w", s.w);
    ws.run.phase = kPhaseStep;
    ws.run.full_evaluation = full ? 1 : 0;
    ws.run.time = t;
    ws.run.last_step = 0.01f;
    ws.run.block_step = 0.01f;
    ws.run.timers.slots[0].fired = full;
    ws.run.timers.slots[1].fired = full && row % 3 == 2;
    EvaluateBlocks(ws);
}

// The compiled walks cover both walks, and the sources' integrators at least run on kernels.
void expect_compiled(const Model& model, Paths paths) {
    const WalkProgram& program = model.program;
    ASSERT_TRUE(program.built);
    ASSERT_EQ(program.native.ready(), paths == Paths::Native);
    ASSERT_EQ(program.full.steps.size(), model.evaluation_order.size());
    ASSERT_EQ(program.stage.steps.size(), model.continuous_list.size());
    const std::vector<WalkStep>& stage = program.stage.steps;
    ASSERT_TRUE(std::any_of(stage.begin(), stage.end(),
                            [](const WalkStep& s) { return s.kernel != WalkKernel::General; }));
}

void expect_passes_agree(Paths paths) {
    for (const ModelCase& c : kModelCases) {
        Side fast, general;
        ASSERT_NO_FATAL_FAILURE(prepare(fast.ws, c, paths));
        ASSERT_NO_FATAL_FAILURE(prepare(general.ws, c, Paths::General));
        ASSERT_EQ(InitFreshRun(fast.ws), Status::Ok) << c.what;
        ASSERT_EQ(InitFreshRun(general.ws), Status::Ok) << c.what;
        build_walk_program(fast.ws.model);
        prepare_native_walks(fast.ws);
        ASSERT_EQ(fast.host.window, "") << c.what;
        ASSERT_NO_FATAL_FAILURE(expect_compiled(fast.ws.model, paths));
        const auto where = [&] { return std::string(c.what) + ", " + name_of(paths); };
        ASSERT_EQ(differences(fast.ws, general.ws), "") << where() << ", initialised";
        for (size_t row = 0; row < std::size(kSignals); ++row) {
            for (int stage = 0; stage < 3; ++stage) {
                const bool full = stage == 2;
                const float t = 0.01f * (float(row) + float(stage + 1) / 3.0f);
                pass(fast.ws, kSignals[row], t, full, int(row));
                pass(general.ws, kSignals[row], t, full, int(row));
                ASSERT_EQ(differences(fast.ws, general.ws), "")
                    << where() << ", signals " << row << (full ? ", full pass" : ", stage");
            }
        }
    }
}

// Native walks are built in a cache folder of the test's own.
class NativeWalkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (find_c_compiler().empty()) GTEST_SKIP() << "no C compiler (cc) on PATH";
        ASSERT_EQ(setenv("XDG_CACHE_HOME", cache.path().c_str(), 1), 0);
    }
    TempFolder cache;
};

TEST(FastPathTest, EveryPassAgreesWithTheGeneralWalk) {
    for (Paths paths : {Paths::Fast, Paths::FastUnfolded}) expect_passes_agree(paths);
}

TEST_F(NativeWalkTest, EveryPassAgreesWithTheGeneralWalk) {
    expect_passes_agree(Paths::Native);
}

// Every block with a listed output goes to a memory, so each output point is compared.
void record_every_block(Workspace& ws) {
    std::vector<std::string> names;
    for (const BlockRecord& block : ws.model.blocks)
        if (block.name[0] != '_' && block_type_info(block.type).output_listed == 1)
            names.push_back(block.name);
    ASSERT_TRUE(resize_memories(ws.memories, int(names.size()), kDefaultMemorySize));
    for (size_t k = 0; k < names.size(); ++k)
        ASSERT_TRUE(assign_memory(ws.memories, int(k), ws.model, names[k])) << names[k];
}

void expect_runs_agree(Paths paths) {
    for (const ModelCase& c : kModelCases) {
        for (const IntegrationMethodInfo& method : kIntegrationMethods) {
            Side fast, general;
            for (Side* side : {&fast, &general}) {
                ASSERT_NO_FATAL_FAILURE(
                    prepare(side->ws, c, side == &fast ? paths : Paths::General));
                Options& options = side->ws.options;
                options.integration_method = method.method;
                options.final_time = 0.5f;
                options.integration_interval = 0.01f;
                options.print_interval = 0.01f;
                ASSERT_NO_FATAL_FAILURE(record_every_block(side->ws));
            }
            const std::string where = std::string(c.what) + ", " + name_of(paths) + ", " +
                                      std::string(method.display_name);
            const Status status = RunModel(fast.ws, kRunFresh);
            EXPECT_EQ(status, Status::Ok)
                << where << ": "
                << (fast.ws.messages.empty() ? "" : fast.ws.messages.entries()[0].text);
            EXPECT_EQ(RunModel(general.ws, kRunFresh), status) << where;
            EXPECT_GT(fast.ws.run.accepted_steps, 40) << where;
            // A run puts folded blocks back as compiled when it ends, and its walks with them.
            if (!fast.ws.model.program.built) {
                build_walk_program(fast.ws.model);
                prepare_native_walks(fast.ws);
            }
            ASSERT_NO_FATAL_FAILURE(expect_compiled(fast.ws.model, paths)) << where;
            ASSERT_FALSE(general.ws.model.program.built)
                << where << ": the general side ran compiled";
            ASSERT_EQ(differences(fast.ws, general.ws), "") << where;
            EXPECT_EQ(fast.host.window, general.host.window) << where;
        }
    }
}

TEST(FastPathTest, RunsAgreeWithTheGeneralWalkUnderEveryMethod) {
    for (Paths paths : {Paths::Fast, Paths::FastUnfolded}) expect_runs_agree(paths);
}

TEST_F(NativeWalkTest, RunsAgreeWithTheGeneralWalkUnderEveryMethod) {
    expect_runs_agree(Paths::Native);
}

} // namespace
} // namespace kiv
