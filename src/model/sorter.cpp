// Sorting: which blocks are evaluated, their classes, the order numbers, the algebraic loops
// (reported, or broken by inserted ALB/ALS pairs) and the evaluation order.
#include "model/sorter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "model/limits.h"
#include "model/status.h"

namespace kiv {

namespace {

bool is_alb(BlockTypeCode type) {
    return type == kAlb || type == kAbp;
}
bool is_als(BlockTypeCode type) {
    return type == kAls || type == kAsp;
}

bool refers_to_block(const Operand& operand) {
    return operand.kind == kOperandReference || operand.kind == kOperandResolved;
}

bool refers_to_block(const ParamEntry& param) {
    return param.kind == kParamReference || param.kind == kParamResolved;
}

BlockTypeCode type_of(const Model& model, int block) {
    return model.blocks[size_t(block)].type;
}

// The block named by the first operand of an input (counted from 0), or -1.
int first_operand_block(const BlockRecord& record, int input) {
    if (input >= record.input_count() || record.inputs[size_t(input)].empty()) return -1;
    const Operand& operand = record.inputs[size_t(input)].front();
    return refers_to_block(operand) ? operand.block : -1;
}

// Sinks and blocks with effects outside the model are evaluated whether anyone reads them or not.

// Marks 2 for every needed block, 0 for the others. A block is needed when a needed block
// reads it, directly or through other blocks.
void mark_needed_blocks(Model& model, const SortRequest& request) {
    const int count = model.block_count();
    std::vector<std::int16_t>& cls = model.block_class;
    const auto& assigned = request.assigned_to_memory;
    const bool any_assigned =
        std::any_of(assigned.begin(), assigned.end(), [](char a) { return a; });
    std::vector<char> writes_run_file(size_t(count), 0);
    for (int block : request.run_file_blocks)
        if (block >= 0 && block < count) writes_run_file[size_t(block)] = 1;

    std::vector<int> stack;
    for (int b = 0; b < count; ++b) {
        const bool in_memory = size_t(b) < assigned.size() && assigned[size_t(b)];
        const bool omissible = request.full_optimization && any_assigned &&
                               !block_type_info(type_of(model, b)).always_evaluated &&
                               !writes_run_file[size_t(b)] &&
                               (!in_memory || request.optimisation_run) &&
                               (b != request.criterion_block || !request.optimisation_run);
        cls[size_t(b)] = omissible ? kClassNotEvaluated : kClassNeeded;
        if (!omissible) stack.push_back(b);
    }
    while (!stack.empty()) {
        const int b = stack.back();
        stack.pop_back();
        for (const Reference& ref : model.references[size_t(b)].refs) {
            if (cls[size_t(ref.block)] != kClassNotEvaluated) continue;
            cls[size_t(ref.block)] = kClassNeeded;
            stack.push_back(ref.block);
        }
    }
}

// The class of each needed block. A block takes the highest class of its inputs within
// its kind range; a block that could be continuous is continuous only when a continuous block
// reads it, since a block read only at discrete instants need not be computed more often.
// Written with an explicit stack; the result is that of the recursive definition, in which a
// block met again while it is being classified counts as still needed (2) and its mark is
// cleared when its own classification returns.
class Classifier {
  public:
    explicit Classifier(Model& model)
        : model_(model), cls_(model.block_class), visiting_(size_t(model.block_count()), 0) {}

    void classify_all() {
        for (int b = 0; b < model_.block_count(); ++b) {
            const std::int16_t c = cls_[size_t(b)];
            if (c == kClassNeeded || c == kClassCandidate) classify(b);
        }
    }

  private:
    struct Frame {
        int block;
        bool reading_users; // the block is a continuous candidate and its users decide
        bool child_done;    // the entry at next has been classified already
        size_t next;
        std::int16_t k; // the class so far
    };

    // Starts a block: true when its class is known at once, else a frame is pushed.
    bool enter(int block) {
        if (visiting_[size_t(block)]) return true; // stays 2: still undecided
        const BlockTypeInfo& info = block_type_info(type_of(model_, block));
        if (info.kind_min == info.kind_max) {
            cls_[size_t(block)] = info.kind_min;
            return true;
        }
        visiting_[size_t(block)] = 1;
        stack_.push_back(Frame{block, false, false, 0, info.kind_min});
        return false;
    }

    // Classifies the entry at f.next unless done; false when a frame was pushed for it.
    bool classify_entry(Frame& f, int entry) {
        if (f.child_done || cls_[size_t(entry)] != kClassNeeded) return true;
        f.child_done = true;
        return enter(entry);
    }

    void classify(int root) {
        if (enter(root)) return;
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            const ReferenceList& list = model_.references[size_t(f.block)];
            if (!f.reading_users && f.next < list.refs.size()) {
                const int r = list.refs[f.next].block;
                if (!classify_entry(f, r)) continue;
                f.child_done = false;
                ++f.next;
                const std::int16_t hi = block_type_info(type_of(model_, f.block)).kind_max;
                if (cls_[size_t(r)] >= hi) {
                    f.k = hi;
                    f.next = list.refs.size();
                } else {
                    f.k = std::max(f.k, cls_[size_t(r)]);
                }
                continue;
            }
            if (!f.reading_users && f.k >= kClassCandidate && !list.users.empty()) {
                cls_[size_t(f.block)] = kClassCandidate;
                f.reading_users = true;
                f.next = 0;
                f.k = kClassDiscrete;
                continue;
            }
            if (!f.reading_users && f.k >= kClassCandidate) {
                f.k = kClassDiscrete; // nobody reads it
            } else if (f.reading_users && f.next < list.users.size()) {
                const int u = list.users[f.next];
                if (!classify_entry(f, u)) continue;
                f.child_done = false;
                ++f.next;
                const std::int16_t c = cls_[size_t(u)];
                if (c == kClassContinuous) {
                    f.k = kClassContinuous;
                    f.next = list.users.size();
                } else {
                    f.k = std::max(f.k, c == kClassNeeded ? kClassCandidate : c);
                }
                continue;
            }
            cls_[size_t(f.block)] = f.k;
            visiting_[size_t(f.block)] = 0;
            stack_.pop_back();
        }
    }

    Model& model_;
    std::vector<std::int16_t>& cls_;
    std::vector<char> visiting_;
    std::vector<Frame> stack_;
};

// Needed blocks and their classes, with the final classes and the counts.
void classify_blocks(Model& model, const SortRequest& request) {
    const int count = model.block_count();
    model.block_class.assign(size_t(count), kClassNotEvaluated);
    mark_needed_blocks(model, request);
    Classifier(model).classify_all();

    std::vector<std::int16_t>& cls = model.block_class;
    for (std::int16_t& c : cls) {
        if (c == kClassNeeded) c = kClassConstant;
        if (c == kClassCandidate) c = kClassDiscrete;
    }
    // An ALS is evaluated with its ALB, even when nothing reads the ALS itself.
    for (int b = 0; b < count; ++b) {
        if (!is_als(type_of(model, b))) continue;
        const int alb = first_operand_block(model.blocks[size_t(b)], 1);
        if (alb >= 0) cls[size_t(b)] = cls[size_t(alb)];
    }
    cls[size_t(model.time_index)] = kClassNotEvaluated;

    model.constant_count = int(std::count(cls.begin(), cls.end(), kClassConstant));
    model.continuous_count = int(std::count(cls.begin(), cls.end(), kClassContinuous));
    model.evaluated_count = count - int(std::count(cls.begin(), cls.end(), kClassNotEvaluated));
}

// Order numbers by a depth-first walk over the references that need the same instant
// (blocks with state and ALBs cut the walk). A block met again while it is being walked is on
// an algebraic loop and gets -16. Written with an explicit stack, in the recursive walk's order.
class Numbering {
  public:
    explicit Numbering(Model& model) : model_(model) {}

    // Returns 0, or -16 when a loop was met.
    Status number_blocks() {
        const int count = model_.block_count();
        std::vector<std::int16_t>& order = model_.order_number;
        const std::vector<std::int16_t>& cls = model_.block_class;
        order.assign(size_t(count), kOrderUnassigned);
        visiting_.assign(size_t(count), 0);
        order[size_t(model_.time_index)] = 0; // nothing walks into the time block

        // RLT blocks close the order, in block order.
        int rlt_count = 0;
        for (int b = 0; b < count; ++b)
            if (type_of(model_, b) == kRlt && cls[size_t(b)] != kClassNotEvaluated) ++rlt_count;
        int last = model_.evaluated_count - rlt_count;
        for (int b = 0; b < count; ++b)
            if (type_of(model_, b) == kRlt && cls[size_t(b)] != kClassNotEvaluated)
                order[size_t(b)] = std::int16_t(last++);

        status_ = Status::Ok;
        next_constant_ = 0;
        next_other_ = model_.constant_count;
        for (int b = 0; b < count; ++b)
            if (order[size_t(b)] == kOrderUnassigned && cls[size_t(b)] != kClassNotEvaluated)
                walk(b);
        order[size_t(model_.time_index)] = kOrderUnassigned;
        return status_;
    }

  private:
    struct Frame {
        int block;
        size_t next;
    };

    void walk(int root) {
        std::vector<std::int16_t>& order = model_.order_number;
        const std::vector<std::int16_t>& cls = model_.block_class;
        visiting_[size_t(root)] = 1;
        stack_.push_back(Frame{root, 0});
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            const int b = f.block;
            const std::vector<Reference>& refs = model_.references[size_t(b)].refs;
            // The scan stops once the block itself got a number (-16 from a loop).
            if (!is_alb(type_of(model_, b)) && f.next < refs.size() &&
                order[size_t(b)] == kOrderUnassigned) {
                const int r = refs[f.next].block;
                if (order[size_t(r)] == kOrderUnassigned && cls[size_t(r)] != kClassNotEvaluated &&
                    !block_type_info(type_of(model_, r)).has_state) {
                    if (!visiting_[size_t(r)]) {
                        visiting_[size_t(r)] = 1;
                        stack_.push_back(Frame{r, 0});
                        continue;
                    }
                    status_ = Status::AlgebraicLoop;
                    order[size_t(r)] = kOrderLoop;
                }
                ++f.next;
                continue;
            }
            const int position =
                cls[size_t(b)] == kClassConstant ? next_constant_++ : next_other_++;
            if (order[size_t(b)] == kOrderUnassigned) order[size_t(b)] = std::int16_t(position);
            visiting_[size_t(b)] = 0;
            stack_.pop_back();
            if (!stack_.empty()) ++stack_.back().next;
        }
    }

    Model& model_;
    std::vector<char> visiting_;
    std::vector<Frame> stack_;
    Status status_ = Status::Ok;
    int next_constant_ = 0;
    int next_other_ = 0;
};

// A block that already feeds exactly one ALB and one ALS gets no further pair.
bool feeds_pair(const Model& model, int block) {
    const std::vector<std::int16_t>& users = model.references[size_t(block)].users;
    return users.size() == 2 && is_alb(type_of(model, users[0])) &&
           is_als(type_of(model, users[1]));
}

int choose_loop_block(const Model& model) {
    for (int b = 0; b < model.block_count(); ++b)
        if (model.order_number[size_t(b)] == kOrderLoop && !feeds_pair(model, b)) return b;
    return -1;
}

Status report_loops(const Model& model, MessageList& messages) {
    for (int b = 0; b < model.block_count(); ++b) {
        if (model.order_number[size_t(b)] != kOrderLoop) continue;
        add_block_message(messages, model, b,
                          format_message("Block %s could not be sorted due to an algebraic loop.\n",
                                         model.names[size_t(b)].name.c_str()),
                          Status::AlgebraicLoop);
    }
    return Status::AlgebraicLoop;
}

ParamEntry literal_param(float value) {
    ParamEntry param;
    param.value = value;
    return param;
}

void append_block(Model& model, BlockTypeCode type, std::string name, const NameEntry& like,
                  std::vector<Postfix> inputs, std::vector<ParamEntry> params,
                  ReferenceList references, std::int16_t block_class) {
    const BlockTypeInfo& info = block_type_info(type);
    NameEntry entry;
    entry.name = name;
    entry.type = type;
    entry.text_position = like.text_position;
    entry.source = like.source;
    model.add_name(std::move(entry));

    BlockRecord record;
    record.type = type;
    record.name = std::move(name);
    record.inputs = std::move(inputs);
    record.params = std::move(params);
    record.int_scratch.assign(size_t(info.int_scratch), 0);
    record.real_scratch.assign(size_t(info.real_scratch), 0.0f);
    model.blocks.push_back(std::move(record));
    model.references.push_back(std::move(references));
    model.block_class.push_back(block_class);
    model.order_number.push_back(kOrderUnassigned);
}

// Breaks the loop at x. Its users read the new ALB (n) instead of x; the ALS (n + 1)
// solves x = ALB.
void insert_pair(Model& model, int x, const SortRequest& request) {
    const int n = model.block_count();
    const bool on_par = type_of(model, x) == kPar;
    const int k = ++model.alb_count;
    const std::int16_t x_class = model.block_class[size_t(x)];
    const NameEntry like = model.names[size_t(x)];
    const std::vector<std::int16_t> old_users = model.references[size_t(x)].users;

    for (int u : old_users) {
        for (Postfix& input : model.blocks[size_t(u)].inputs)
            for (Operand& operand : input)
                if (refers_to_block(operand) && operand.block == x) operand.block = std::int16_t(n);
        for (ParamEntry& param : model.blocks[size_t(u)].params)
            if (refers_to_block(param) && param.block == x) param.block = std::int16_t(n);
        for (Reference& ref : model.references[size_t(u)].refs)
            if (ref.block == x) ref.block = std::int16_t(n);
    }
    model.references[size_t(x)].users = {std::int16_t(n), std::int16_t(n + 1)};

    ReferenceList alb_refs{{Reference{std::int16_t(x), 0, kSourceInput}}, old_users};
    alb_refs.users.push_back(std::int16_t(n + 1));
    append_block(model, on_par ? kAbp : kAlb, format_message("_alb_%d", k), like,
                 {Postfix{Operand::reference(x)}}, {literal_param(0.0f)}, std::move(alb_refs),
                 x_class);
    append_block(model, on_par ? kAsp : kAls, format_message("_als_%d", k), like,
                 {Postfix{Operand::reference(x)}, Postfix{Operand::reference(n)}},
                 {literal_param(request.als_accuracy), literal_param(request.als_step)},
                 ReferenceList{{Reference{std::int16_t(x), 0, kSourceInput},
                                Reference{std::int16_t(n), 1, kSourceInput}},
                               {}},
                 x_class);

    if (x_class == kClassConstant) model.constant_count += 2;
    if (x_class == kClassContinuous) model.continuous_count += 2;
    model.evaluated_count += 2; // x is evaluated: only walked blocks get -16
    ++model.alb_als_inserted;
}

// The evaluation order from the order numbers; each ALS moves right after the block its
// ALB guesses, so the loop is solved as soon as that block is computed.
void build_evaluation_order(Model& model) {
    std::vector<int>& order = model.evaluation_order;
    order.assign(size_t(model.evaluated_count), -1);
    for (int b = 0; b < model.block_count(); ++b)
        if (model.order_number[size_t(b)] >= 0) order[size_t(model.order_number[size_t(b)])] = b;

    // ALBs are taken in order; a move shifts only blocks after the ALB just taken, so the
    // search for the next one goes on from there.
    size_t from = 0;
    for (;;) {
        size_t p = from;
        while (p < order.size() && !is_alb(type_of(model, order[p]))) ++p;
        if (p == order.size()) break;
        from = p + 1;
        const int alb = order[p];
        const int guessed = first_operand_block(model.blocks[size_t(alb)], 0);
        size_t insertion = 0; // 0: the guessed block not passed yet
        for (size_t i = p + 1; i < order.size(); ++i) {
            const int b = order[i];
            if (b == guessed) {
                insertion = i + 1;
            } else if (is_als(type_of(model, b)) &&
                       first_operand_block(model.blocks[size_t(b)], 1) == alb && insertion != 0 &&
                       insertion != i) {
                std::rotate(order.begin() + std::ptrdiff_t(insertion),
                            order.begin() + std::ptrdiff_t(i),
                            order.begin() + std::ptrdiff_t(i) + 1);
                break;
            }
        }
    }

    model.continuous_list.clear();
    for (size_t i = size_t(model.constant_count); i < order.size(); ++i)
        if (model.block_class[size_t(order[i])] == kClassContinuous)
            model.continuous_list.push_back(order[i]);
}

Status sort_blocks(Model& model, const SortRequest& request, MessageList& messages) {
    model.evaluation_order.clear();
    model.continuous_list.clear();
    classify_blocks(model, request);

    Numbering numbering(model);
    while (numbering.number_blocks() == Status::AlgebraicLoop) {
        // Each block gets at most one pair, so insertion ends; loops it cannot break are reported.
        const int x = request.auto_insert ? choose_loop_block(model) : -1;
        if (x >= 0 && model.block_count() + 2 > kMaxBlocks) {
            messages.add("Maximum number of variables exceeded.\n", -1, Status::AlgebraicLoop);
            return report_loops(model, messages);
        }
        if (x < 0) return report_loops(model, messages);
        insert_pair(model, x, request);
    }
    build_evaluation_order(model);
    return Status::Ok;
}

} // namespace

Status sort_model(Model& model, const SortRequest& request, MessageList& messages) {
    try {
        return sort_blocks(model, request, messages);
    } catch (const std::bad_alloc&) {
        messages.add("KIV/c out of memory\n", -1, Status::OutOfMemory);
        return Status::OutOfMemory;
    }
}

void resolve_references(Model& model, const float* time) {
    auto output_of = [&](int block) {
        return block == model.time_index ? time : &model.blocks[size_t(block)].output;
    };
    for (BlockRecord& record : model.blocks) {
        for (Postfix& input : record.inputs) {
            for (Operand& operand : input) {
                if (!refers_to_block(operand)) continue;
                operand.kind = kOperandResolved;
                operand.source = output_of(operand.block);
            }
        }
        for (ParamEntry& param : record.params) {
            if (!refers_to_block(param)) continue;
            param.kind = kParamResolved;
            param.source = output_of(param.block);
        }
    }
    bind_value_pointers(model);
}

} // namespace kiv
