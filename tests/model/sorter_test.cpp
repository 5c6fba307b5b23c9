// Sorting: needed blocks, classes, the evaluation order, loop reports and ALB/ALS insertion.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/limits.h"
#include "model/message_list.h"
#include "model/model_builder.h"
#include "model/sorter.h"
#include "model/status.h"

namespace kiv {
namespace {

using test::ModelBuilder;
using Names = std::vector<std::string>;

// Settings for the loop-breaking tests: no full optimisation, auto_insert as given, and the
// accuracy and step that an inserted ALS takes as its two parameters.
SortRequest insertion_request(bool auto_insert) {
    SortRequest request;
    request.full_optimization = false;
    request.auto_insert = auto_insert;
    request.als_accuracy = 0.002f;
    request.als_step = 0.05f;
    return request;
}

// One flag per block, 1 for each named block; every name must exist in the model.
std::vector<char> memory_of(const Model& model, const Names& names) {
    std::vector<char> assigned(size_t(model.block_count()), 0);
    for (const std::string& name : names) assigned[size_t(model.find_name(name))] = 1;
    return assigned;
}

// Position of each block in the evaluation order, -1 when it is not evaluated.
std::vector<int> positions(const Model& model) {
    std::vector<int> position(size_t(model.block_count()), -1);
    for (size_t i = 0; i < model.evaluation_order.size(); ++i) {
        const int b = model.evaluation_order[i];
        // A second appearance fails the test, so the order holds each block at most once.
        EXPECT_EQ(position[size_t(b)], -1) << "block " << b << " twice in the order";
        position[size_t(b)] = int(i);
    }
    return position;
}

std::set<std::string> evaluated_names(const Model& model) {
    std::set<std::string> names;
    for (int b : model.evaluation_order) names.insert(model.names[size_t(b)].name);
    return names;
}

// Every evaluated block once, constants first, each block after the blocks it reads at the
// same instant, and the continuous list in evaluation order.
void expect_valid_order(const Model& model) {
    const std::vector<int> position = positions(model);
    // The order must be exactly evaluated_count entries long.
    ASSERT_EQ(int(model.evaluation_order.size()), model.evaluated_count);
    std::vector<int> continuous;
    // The continuous list must equal the continuous blocks picked from the order, in that order.
    for (int b : model.evaluation_order)
        if (model.block_class[size_t(b)] == kClassContinuous) continuous.push_back(b);
    EXPECT_EQ(model.continuous_list, continuous);
    EXPECT_EQ(int(continuous.size()), model.continuous_count);
    for (int b = 0; b < model.block_count(); ++b) {
        const std::string& name = model.names[size_t(b)].name;
        const int c = model.block_class[size_t(b)];
        // A block has a position exactly when its class is not kClassNotEvaluated.
        EXPECT_EQ(position[size_t(b)] >= 0, c != kClassNotEvaluated) << name;
        if (c == kClassConstant) {
            // Constants fill the first constant_count slots of the order.
            EXPECT_LT(position[size_t(b)], model.constant_count) << name;
        }
        const BlockTypeCode type = model.blocks[size_t(b)].type;
        // An ALB or ABP reads the loop block that is evaluated after it, so the rule that readers
        // follow what they read is not checked for them, nor for blocks left out.
        if (c == kClassNotEvaluated || type == kAlb || type == kAbp) continue;
        for (const Reference& ref : model.references[size_t(b)].refs) {
            const BlockTypeCode read = model.blocks[size_t(ref.block)].type;
            // Reads of blocks left out, of blocks with state, whose output is taken from before,
            // and of RLT blocks, which the order puts last, need not come first.
            if (position[size_t(ref.block)] < 0 || block_type_info(read).has_state || read == kRlt)
                continue;
            EXPECT_LT(position[size_t(ref.block)], position[size_t(b)])
                << name << " reads " << model.names[size_t(ref.block)].name;
        }
    }
}

// "b" and 7 give "b7" (appended, not prefixed: a prefix trips a false warning of some compilers).
std::string numbered(const char* prefix, int n) {
    return std::string(prefix).append(std::to_string(n));
}

// Whether an input or a parameter of the record refers to the block.
bool reads_block(const BlockRecord& record, int block) {
    // Only unresolved operands and parameters are matched, so this suits models not yet passed
    // through resolve_references.
    for (const Postfix& input : record.inputs)
        for (const Operand& operand : input)
            if (operand.kind == kOperandReference && operand.block == block) return true;
    for (const ParamEntry& param : record.params)
        if (param.kind == kParamReference && param.block == block) return true;
    return false;
}

// A loop that is not broken must give Status::AlgebraicLoop, an unchanged block table and one
// error for each block the sort marks.
TEST(SorterLoops, ReportedWhenNotBroken) {
    struct Case {
        const char* what;
        ModelBuilder model;
        bool auto_insert;
        Names looped;
    };
    // Only the last case allows insertion; the others show which block is named when nothing
    // breaks the loop.
    const Case cases[] = {
        {"y = 2*y + u",
         ModelBuilder().add("u", kVar, {{"time"}}).add("y", kVar, {{"y", "u"}}),
         false,
         {"y"}},
        // The walk marks the block it comes back to, not every block of the cycle.
        {"two-block loop",
         ModelBuilder().add("a", kVar, {{"b"}}).add("b", kVar, {{"a"}}),
         false,
         {"a"}},
        // b meets itself first; the scan of b stops there, so a is not reached as a loop.
        {"loop inside a loop",
         ModelBuilder().add("a", kVar, {{"b"}}).add("b", kVar, {{"b", "a"}}),
         false,
         {"b"}},
        // x already feeds one ALB and one ALS: a second pair would not help, so no endless
        // insertion.
        {"loop closed through a written ALS",
         ModelBuilder()
             .add("x", kVar, {{"s"}})
             .add("l", kAlb, {{"x"}}, {"0"})
             .add("s", kAls, {{"x"}, {"l"}}, {"0.001", "0.01"}),
         true,
         {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model model = c.model.build();
        const int blocks = model.block_count();
        MessageList messages;
        EXPECT_EQ(sort_model(model, insertion_request(c.auto_insert), messages),
                  Status::AlgebraicLoop);
        // Without a pair inserted the sort adds no block.
        EXPECT_EQ(model.block_count(), blocks);
        EXPECT_EQ(model.alb_als_inserted, 0);
        ASSERT_EQ(messages.size(), int(c.looped.size()));
        EXPECT_EQ(messages.error_count(), messages.size());
        for (size_t i = 0; i < c.looped.size(); ++i) {
            const Message& message = messages.entries()[i];
            EXPECT_EQ(message.text,
                      "Block " + c.looped[i] + " could not be sorted due to an algebraic loop.");
            // The message points at the block's text position, 10 times its index as ModelBuilder
            // sets it, so 20 for y in the first case.
            EXPECT_EQ(message.position,
                      model.names[size_t(model.find_name(c.looped[i]))].text_position);
        }
    }
}

// With auto insertion each loop gets one ALB and ALS pair appended to the block table, and the
// sort succeeds with no message.
TEST(SorterInsertion, BreaksEachLoopWithOnePair) {
    struct Case {
        const char* what;
        ModelBuilder model;
        Names broken; // the block each pair is inserted for, in order
        BlockTypeCode alb_type = kAlb;
        BlockTypeCode als_type = kAls;
    };
    // The integrator case needs no pair, its state breaking the loop; the PAR loop gets ABP and
    // ASP types; the written ALB l makes the inserted pair of the last case number 2.
    const Case cases[] = {
        {"y = 2*y + u",
         ModelBuilder().add("u", kVar, {{"time"}}).add("y", kVar, {{"y", "u"}}),
         {"y"}},
        {"integrator in the loop",
         ModelBuilder().add("x", kInt, {{"y"}}, {"0"}).add("y", kVar, {{"x", "time"}}),
         {}},
        {"loop through PAR blocks",
         ModelBuilder()
             .add("c", kCon, {}, {"1"})
             .add("p", kPar, {{"q", "c"}})
             .add("q", kPar, {{"p"}})
             .add("g", kGain, {{"time"}}, {"p"}),
         {"p"},
         kAbp,
         kAsp},
        {"two loops",
         ModelBuilder()
             .add("a", kVar, {{"a", "time"}})
             .add("c", kVar, {{"d"}})
             .add("d", kVar, {{"c", "a"}})
             .add("e", kInt, {{"d"}}, {"0"}),
         {"a", "c"}},
        {"numbered after written ALBs",
         ModelBuilder()
             .add("w", kVar, {{"l", "time"}})
             .add("l", kAlb, {{"w"}}, {"0"})
             .add("s", kAls, {{"w"}, {"l"}}, {"0.001", "0.01"})
             .add("y", kVar, {{"y"}}),
         {"y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // before is kept unchanged to compare the tables after sorting.
        const Model before = c.model.build();
        Model model = before;
        MessageList messages;
        const SortRequest request = insertion_request(true);
        ASSERT_EQ(sort_model(model, request, messages), Status::Ok);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(model.alb_als_inserted, int(c.broken.size()));
        ASSERT_EQ(model.block_count(), before.block_count() + 2 * int(c.broken.size()));
        EXPECT_EQ(model.alb_count, before.alb_count + int(c.broken.size()));
        expect_valid_order(model);
        const std::vector<int> position = positions(model);

        for (size_t i = 0; i < c.broken.size(); ++i) {
            const int x = model.find_name(c.broken[i]);
            // Pair i sits at the old block count plus 2i: for y = 2*y + u the table time, u, y has
            // 3 blocks, so _alb_1 is block 3 and _als_1 block 4.
            const int n = before.block_count() + 2 * int(i);
            // Numbers continue after the ALBs already counted: in "two loops" a gets _alb_1 and c
            // _alb_2, and in the last case y gets _alb_2.
            const std::string k = std::to_string(before.alb_count + int(i) + 1);
            const BlockRecord& alb = model.blocks[size_t(n)];
            const BlockRecord& als = model.blocks[size_t(n + 1)];
            EXPECT_EQ(model.names[size_t(n)].name, "_alb_" + k);
            EXPECT_EQ(model.names[size_t(n + 1)].name, "_als_" + k);
            EXPECT_EQ(model.find_name("_als_" + k), n + 1);
            EXPECT_EQ(alb.type, c.alb_type);
            EXPECT_EQ(als.type, c.als_type);
            // The ALB takes the text position of x, so messages about it point at x.
            EXPECT_EQ(model.names[size_t(n)].text_position, model.names[size_t(x)].text_position);
            EXPECT_EQ(als.real_scratch.size(), size_t(block_type_info(c.als_type).real_scratch));
            EXPECT_EQ(als.int_scratch.size(), size_t(block_type_info(c.als_type).int_scratch));

            // The ALB has one input made of the single operand x, and the literal parameter 0.
            ASSERT_EQ(alb.inputs.size(), 1u);
            EXPECT_EQ(alb.inputs[0].size(), 1u);
            EXPECT_TRUE(reads_block(alb, x));
            ASSERT_EQ(alb.params.size(), 1u);
            EXPECT_EQ(alb.params[0].kind, kParamLiteral);
            EXPECT_EQ(alb.params[0].value, 0.0f);
            // The ALS reads x as input 0 and the ALB as input 1, with the requested accuracy and
            // step as its parameters.
            ASSERT_EQ(als.inputs.size(), 2u);
            EXPECT_EQ(als.inputs[0][0].block, x);
            EXPECT_EQ(als.inputs[1][0].block, n);
            ASSERT_EQ(als.params.size(), 2u);
            EXPECT_EQ(als.params[0].value, request.als_accuracy);
            EXPECT_EQ(als.params[1].value, request.als_step);

            // The blocks that read x now read the ALB; x feeds only the pair.
            std::vector<std::int16_t> alb_users = before.references[size_t(x)].users;
            for (std::int16_t u : alb_users) {
                EXPECT_FALSE(reads_block(model.blocks[size_t(u)], x));
                EXPECT_TRUE(reads_block(model.blocks[size_t(u)], n));
                for (const Reference& ref : model.references[size_t(u)].refs)
                    EXPECT_NE(ref.block, x);
            }
            // n + 1 exceeds every older index, so appending it keeps the expected list in the
            // sorted order that users lists have.
            alb_users.push_back(std::int16_t(n + 1));
            EXPECT_EQ(model.references[size_t(n)].users, alb_users);
            // Afterwards x is read only by its own pair.
            EXPECT_EQ(model.references[size_t(x)].users,
                      (std::vector<std::int16_t>{std::int16_t(n), std::int16_t(n + 1)}));
            // No block reads the ALS.
            EXPECT_TRUE(model.references[size_t(n + 1)].users.empty());

            // Both blocks of the pair share the class of x.
            EXPECT_EQ(model.block_class[size_t(n)], model.block_class[size_t(x)]);
            EXPECT_EQ(model.block_class[size_t(n + 1)], model.block_class[size_t(x)]);
            EXPECT_EQ(position[size_t(n + 1)], position[size_t(x)] + 1) << "the ALS follows x";
        }
    }
}

// The compilation sorts once without optimisation to insert the pairs, then with the real
// settings: the ALS stays with its ALB although nothing reads the ALS.
TEST(SorterInsertion, OptimisedResortKeepsAlsWithItsAlb) {
    struct Case {
        Names memory;
        bool pair_evaluated;
    };
    // With memory on y, y and its pair must be evaluated; with memory only on o, none of the three
    // is.
    for (const Case& c : {Case{{"y"}, true}, Case{{"o"}, false}}) {
        SCOPED_TRACE(c.memory[0]);
        Model model = ModelBuilder()
                          .add("u", kVar, {{"time"}})
                          .add("y", kVar, {{"y", "u"}})
                          .add("o", kVar, {{"time"}})
                          .build();
        MessageList messages;
        // The first sort inserts the pair; the second, on the same model, uses full optimisation
        // with memory flags sized to the grown table.
        ASSERT_EQ(sort_model(model, insertion_request(true), messages), Status::Ok);
        SortRequest optimised = insertion_request(true);
        optimised.full_optimization = true;
        optimised.assigned_to_memory = memory_of(model, c.memory);
        ASSERT_EQ(sort_model(model, optimised, messages), Status::Ok);
        // Still 1, so the second sort inserts no further pair.
        EXPECT_EQ(model.alb_als_inserted, 1);
        expect_valid_order(model);
        const std::set<std::string> pair_and_y = {"_alb_1", "_als_1", "y"};
        const std::set<std::string> evaluated = evaluated_names(model);
        for (const std::string& name : pair_and_y)
            EXPECT_EQ(evaluated.count(name) == 1, c.pair_evaluated) << name;
        // Even with no reader, the ALS must come right after y.
        if (c.pair_evaluated) {
            const std::vector<int> position = positions(model);
            EXPECT_EQ(position[size_t(model.find_name("_als_1"))],
                      position[size_t(model.find_name("y"))] + 1);
        }
    }
}

TEST(SorterInsertion, FullBlockTableReportsTheLoop) {
    for (const bool table_full : {false, true}) {
        SCOPED_TRACE(table_full ? "full" : "room for one pair");
        ModelBuilder builder;
        // With time and y, kMaxBlocks - 4 fillers make kMaxBlocks - 2 blocks and one pair fills
        // the table exactly; kMaxBlocks - 3 fillers leave a single free entry, too few for a pair.
        const int fillers = kMaxBlocks - (table_full ? 3 : 4); // with time and y
        for (int i = 0; i < fillers; ++i) builder.add(numbered("c", i), kCon, {}, {"1"});
        builder.add("y", kVar, {{"y", "time"}});
        Model model = builder.build();
        MessageList messages;
        const Status status = sort_model(model, insertion_request(true), messages);
        if (!table_full) {
            EXPECT_EQ(status, Status::Ok);
            EXPECT_EQ(model.block_count(), kMaxBlocks);
            continue;
        }
        EXPECT_EQ(status, Status::AlgebraicLoop);
        ASSERT_EQ(messages.size(), 2);
        // The full table is reported first, then the loop through y that stays unbroken.
        EXPECT_EQ(messages.entries()[0].text, "Maximum number of variables exceeded.");
        EXPECT_EQ(messages.entries()[1].text,
                  "Block y could not be sorted due to an algebraic loop.");
    }
}

TEST(SorterNeeded, OnlyBlocksSomeoneNeedsAreEvaluated) {
    const Model model = ModelBuilder()
                            .add("u", kVar, {{"time"}})
                            .add("m", kVar, {{"u"}})
                            .add("k", kVar, {{"time"}})
                            .add("r", kVar, {{"time"}})
                            .add("z", kVar, {{"time"}})
                            .add("s", kStop, {{"z"}}, {"0"})
                            .add("spare", kVar, {{"time"}})
                            .build();
    const std::set<std::string> all = {"u", "m", "k", "r", "z", "s", "spare"};
    struct Case {
        const char* what;
        bool full_optimization;
        Names memory;
        bool optimisation_run;
        Names run_file;
        std::set<std::string> evaluated;
    };
    // With full optimisation and memory flags, the blocks a memory block needs plus the stop block
    // s and its input z are evaluated; with no flags or no optimisation every block is; an
    // optimisation run evaluates the criterion k in place of the memory blocks; run-file blocks
    // are added.
    const Case cases[] = {
        {"memory on m", true, {"m"}, false, {}, {"u", "m", "z", "s"}},
        {"no memory assigned", true, {}, false, {}, all},
        {"without optimisation", false, {"m"}, false, {}, all},
        {"optimisation run", true, {"m"}, true, {}, {"k", "z", "s"}},
        {"criterion outside a run", true, {"m"}, false, {}, {"u", "m", "z", "s"}},
        {"run file", true, {"m"}, false, {"r"}, {"u", "m", "r", "z", "s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model sorted = model;
        SortRequest request;
        request.full_optimization = c.full_optimization;
        if (!c.memory.empty()) request.assigned_to_memory = memory_of(model, c.memory);
        request.optimisation_run = c.optimisation_run;
        // k is the criterion in every case, yet only the optimisation run evaluates it.
        request.criterion_block = model.find_name("k");
        for (const std::string& name : c.run_file)
            request.run_file_blocks.push_back(model.find_name(name));
        MessageList messages;
        ASSERT_EQ(sort_model(sorted, request, messages), Status::Ok);
        EXPECT_EQ(evaluated_names(sorted), c.evaluated);
        expect_valid_order(sorted);
    }
}

// Constants pass on their class, integrators and what they read are continuous, and other blocks
// fed by continuous ones are discrete unless some reader, however far down a chain, needs them
// continuous.
TEST(SorterClasses, KindFollowsInputsAndReaders) {
    Model model = ModelBuilder()
                      .add("c", kCon, {}, {"1"})
                      .add("g", kGain, {{"c"}}, {"2"})
                      .add("i", kInt, {{"g"}}, {"0"})
                      .add("v", kVar, {{"i"}})
                      .add("iv", kInt, {{"v"}}, {"0"})
                      .add("w", kVar, {{"i"}})
                      .add("zw", kZzz, {{"w"}}, {"0", "1"})
                      .add("o", kVar, {{"i"}})
                      .add("m", kVar, {{"i"}})
                      .add("zm", kZzz, {{"m"}}, {"0", "1"})
                      .add("im", kInt, {{"m"}}, {"0"})
                      .add("a1", kVar, {{"i"}})
                      .add("a2", kVar, {{"a1"}})
                      .add("ia", kInt, {{"a2"}}, {"0"})
                      .add("d1", kVar, {{"i"}})
                      .add("d2", kVar, {{"d1"}})
                      .add("zd", kZzz, {{"d2"}}, {"0", "1"})
                      .add("sp", kSpl, {{"c"}, {"i"}}, {"0"})
                      .build();
    MessageList messages;
    ASSERT_EQ(sort_model(model, SortRequest{}, messages), Status::Ok);
    struct Case {
        const char* block;
        std::int16_t expected;
    };
    const Case cases[] = {
        {"time", kClassNotEvaluated}, {"c", kClassConstant},
        {"g", kClassConstant},    // fed by constants only
        {"i", kClassContinuous},  // an integrator
        {"v", kClassContinuous},  // read by an integrator
        {"w", kClassDiscrete},    // continuous input, read only by a discrete block
        {"o", kClassDiscrete},    // continuous input, read by no block
        {"m", kClassContinuous},  // one continuous reader suffices
        {"a1", kClassContinuous}, // the reader decides through a chain
        {"a2", kClassContinuous},     {"d1", kClassDiscrete},
        {"d2", kClassDiscrete},       {"sp", kClassDiscrete}, // at most discrete
    };
    for (const Case& c : cases)
        EXPECT_EQ(model.block_class[size_t(model.find_name(c.block))], c.expected) << c.block;
    // c and g are the two constants.
    EXPECT_EQ(model.constant_count, 2);
    // Every block but time is evaluated.
    EXPECT_EQ(model.evaluated_count, model.block_count() - 1);
    expect_valid_order(model);
}

TEST(SorterOrder, RltBlocksCloseTheOrder) {
    Model model = ModelBuilder()
                      .add("a", kVar, {{"time"}})
                      .add("t1", kRlt)
                      .add("b", kVar, {{"a"}})
                      .add("t2", kRlt)
                      .add("c", kCon, {}, {"1"})
                      .build();
    MessageList messages;
    ASSERT_EQ(sort_model(model, SortRequest{}, messages), Status::Ok);
    expect_valid_order(model);
    const std::vector<int> order = model.evaluation_order;
    // time is not in the order, which leaves five entries for a, b, c and the two RLT blocks.
    ASSERT_EQ(order.size(), 5u);
    // The constant c comes first although it was added last, and t1 and t2 close the order in the
    // order they were added.
    EXPECT_EQ(order[0], model.find_name("c"));
    EXPECT_EQ(order[3], model.find_name("t1"));
    EXPECT_EQ(order[4], model.find_name("t2"));
    // time gets no order number.
    EXPECT_EQ(model.order_number[size_t(model.time_index)], kOrderUnassigned);
}

TEST(SorterOrder, LongChainsNeedNoDeepRecursion) {
    // A chain of 30000 blocks plus an integrator, built both ways so the dependencies run with and
    // against the block numbering.
    constexpr int kLength = 30000;
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "each block reads the one before" : "each reads the one after");
        ModelBuilder builder;
        for (int i = 0; i < kLength; ++i) {
            // The first block of the chain reads time: b0 going forward, b29999 going back.
            const int source = forward ? i - 1 : i + 1;
            const bool first = source < 0 || source == kLength;
            builder.add(numbered("b", i), kVar,
                        {{first ? std::string("time") : numbered("b", source)}});
        }
        // end reads the last block of the chain, so the memory flag on end makes every block
        // needed.
        builder.add("end", kInt, {{numbered("b", forward ? kLength - 1 : 0)}}, {"0"});
        Model model = builder.build();
        SortRequest request;
        request.assigned_to_memory = memory_of(model, {"end"});
        MessageList messages;
        ASSERT_EQ(sort_model(model, request, messages), Status::Ok);
        // Every chain block and end are evaluated, and all are continuous because an integrator
        // reads the chain.
        EXPECT_EQ(model.evaluated_count, kLength + 1);
        EXPECT_EQ(model.continuous_count, kLength + 1);
        expect_valid_order(model);
    }
}

// Insertion makes y read _alb_1, so the second resolve must turn every reference, old or new, into
// a pointer again.
TEST(SorterResolve, ReferencesPointAtOutputsAgainAfterInsertion) {
    Model model = ModelBuilder()
                      .add("c", kCon, {}, {"2"})
                      .add("u", kGain, {{"time"}}, {"c"})
                      .add("y", kVar, {{"y", "u"}})
                      .build();
    // resolve_references is given the address of this local for references to time, which the
    // checks below compare against.
    float time = 0.0f;
    // A model resolved once and then sorted with insertion (a second sort of a compilation).
    resolve_references(model, &time);
    MessageList messages;
    ASSERT_EQ(sort_model(model, insertion_request(true), messages), Status::Ok);
    resolve_references(model, &time);

    const int alb = model.find_name("_alb_1");
    // After insertion the first operand of y's input is the ALB rather than y itself.
    EXPECT_EQ(model.blocks[size_t(model.find_name("y"))].inputs[0][0].block, alb);
    int references = 0;
    for (const BlockRecord& record : model.blocks) {
        // References to time must point at the local time, any other at the output of the block
        // read.
        auto target = [&](int block) {
            return block == model.time_index ? &time : &model.blocks[size_t(block)].output;
        };
        for (const Postfix& input : record.inputs) {
            for (const Operand& operand : input) {
                // Operators carry no source and are not counted.
                if (operand.kind == kOperandOperator) continue;
                ASSERT_EQ(operand.kind, kOperandResolved) << record.name;
                EXPECT_EQ(operand.source, target(operand.block)) << record.name;
                ++references;
            }
        }
        for (const ParamEntry& param : record.params) {
            if (param.kind == kParamLiteral) continue;
            ASSERT_EQ(param.kind, kParamResolved) << record.name;
            EXPECT_EQ(param.source, target(param.block)) << record.name;
            ++references;
        }
    }
    EXPECT_EQ(references, 7); // u: time, c; y: _alb_1, u; _alb_1: y; _als_1: y, _alb_1
}

} // namespace
} // namespace kiv
