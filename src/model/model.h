// The compiled model (the Data_model in memory): names, block records, references and the
// results of sorting that the engine reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/catalogue.h"
#include "model/status.h"

namespace kiv {

inline constexpr std::uint16_t kOperandOperator = 0;
inline constexpr std::uint16_t kOperandLiteral = 1;
inline constexpr std::uint16_t kOperandResolved = 2;
inline constexpr std::uint16_t kOperandReference = 0xFFFF;
inline constexpr std::int16_t kNoBlock = -1; // 0xFFFF in a 16-bit block index field

// One token of a postfix input: an operator, a literal, or a block reference that the
// compiler's last step turns into a pointer to the block's output.
struct Operand {
    std::uint16_t kind = kOperandLiteral;
    std::int16_t block = kNoBlock;
    std::uint8_t code = 0; // the evaluation walk's dispatch code, set by bind_value_pointers
    union {
        float value;
        std::int16_t op;
        const float* source;
    };
    Operand() : value(0.0f) {}
    static Operand literal(float v) {
        Operand o;
        o.value = v;
        return o;
    }
    static Operand op_code(int code) {
        Operand o;
        o.kind = kOperandOperator;
        o.op = static_cast<std::int16_t>(code);
        return o;
    }
    static Operand reference(int block_index) {
        Operand o;
        o.kind = kOperandReference;
        o.block = static_cast<std::int16_t>(block_index);
        o.source = nullptr;
        return o;
    }
};

inline constexpr std::uint16_t kParamLiteral = 1;
inline constexpr std::uint16_t kParamResolved = 2;
inline constexpr std::uint16_t kParamReference = 0xFFFF;

struct ParamEntry {
    std::uint16_t kind = kParamLiteral;
    std::int16_t block = kNoBlock;
    union {
        float value;
        const float* source;
    };
    ParamEntry() : value(0.0f) {}
};

using Postfix = std::vector<Operand>;

// Parameters the evaluation walk reads through direct pointers; blocks with more take the
// general path.
inline constexpr int kDirectParameters = 6;

struct BlockRecord {
    // The fields the evaluation walk reads come first, so that one block is one cache line.
    BlockTypeCode type = 0;
    float output = 0.0f;
    float saved_output = 0.0f; // the output at the start of the step
    // Set by bind_value_pointers: where the walk reads a single-operand input (nullptr when the
    // input is an expression) and each of the first parameters, literal or referenced.
    std::array<const float*, 3> input_value{};
    std::array<const float*, kDirectParameters> param_value{};

    std::string name;
    std::vector<Postfix> inputs; // inputs[0] is input 1
    std::string text_parameter;  // file, table or routine name of the six text-parameter types
    bool has_text_parameter = false;
    std::vector<ParamEntry> params;
    std::int16_t params_all_literal = 1;
    std::int16_t saved_ring_position = 0; // TDE, TDV: the write position before an attempt
    std::vector<float> real_scratch;
    std::vector<std::int16_t> int_scratch;

    int input_count() const { return static_cast<int>(inputs.size()); }
    int param_count() const { return static_cast<int>(params.size()); }
};

struct NameEntry {
    std::string name; // as written, letter case kept, at most kMaxNameLength characters
    BlockTypeCode type = 0;
    std::int32_t text_position = -1;
    std::uint16_t param_text_offset = 0;
    std::int16_t source = 0; // 0: the Text_model; k: Model::include_files[k - 1]
};

// A block's inputs and parameters as compiled, kept while a run holds them folded.
struct UnfoldedBlock {
    int block = 0;
    std::vector<Postfix> inputs;
    std::vector<ParamEntry> params;
    std::int16_t params_all_literal = 1;
};

struct SuperNameEntry {
    std::string name;
    std::int32_t text_position = -1;
};

inline constexpr std::int16_t kSourceParameter = 0;
inline constexpr std::int16_t kSourceInput = 1;

struct Reference {
    std::int16_t block;
    std::int16_t position;
    std::int16_t source; // kSourceInput or kSourceParameter
};

struct ReferenceList {
    std::vector<Reference> refs;
    std::vector<std::int16_t> users; // fan-out: blocks that read this block, increasing, unique
};

// The compiled form of a step's walks: one record per position of the evaluation order and of
// the continuous list, each a kernel with its operand pointers, and the inputs' expressions in
// register form (one operation per operator, reading two value pointers, writing one register).

// How a register operation finds its operands: both in memory, or the result of the operation
// just before it as its left or right operand (kept in a machine register, not read back).
enum class OperandForm : std::uint8_t { Memory, LastLeft, LastRight };

// One operator of an expression: *dst = op(*a, *b) (b unused by one-operand operators).
struct RegisterOp {
    std::uint8_t code = 0; // the operator's code
    OperandForm form = OperandForm::Memory;
    float* dst = nullptr;
    const float* a = nullptr;
    const float* b = nullptr;
};

// What a record does once its expressions are evaluated.
enum class WalkKernel : std::uint8_t {
    General,    // evaluate_block, as the general walk does
    Code,       // nothing more: the last operation wrote the result where it belongs
    Derivative, // INT, INL, INR: dy := u
    Lag,        // INF
    Gain,
    Copy, // PAR, VAR, VRS
    Constant,
    Add,
    Sub,
    Mul,
    Limit,
    Generator,
    SampledPi,    // PIZ
    SampledPd,    // PDZ
    Sampler,      // ZZZ
    SampleHold,   // VRZ
    SampledLimit, // ZZL
    Nothing,      // the time block: EvaluateBlocks has set it
};

// What the common kernels read, in one cache line.
struct WalkStep {
    WalkKernel kernel = WalkKernel::General;
    std::uint8_t inputs = 0; // ADD and MUL: how many inputs they take
    std::int32_t block = 0;
    std::int32_t code_first = 0; // the record's operations: code[code_first, code_end)
    std::int32_t code_end = 0;
    float* y = nullptr;
    float* dy = nullptr;
    const float* in = nullptr; // input 1
    const float* p[3] = {nullptr, nullptr, nullptr};
};
static_assert(sizeof(WalkStep) <= 64);

// The rest of a record, for the kernels that read more.
struct WalkOperands {
    const float* in[2] = {nullptr, nullptr}; // inputs 2 and 3
    const float* p[kDirectParameters - 3] = {};
    float* r = nullptr;        // the block's real scratch
    std::int16_t* i = nullptr; // the block's integer scratch (i[0]: the timer number - 1)
};

// One walk: a record per position of its order.
struct Walk {
    std::vector<WalkStep> steps;
    std::vector<WalkOperands> more;
};

// The walks as machine code, when a run has a native library for them (engine/native_build.h):
// each function runs its whole walk, reading and writing through the value slots.
struct NativeWalks {
    using Function = void (*)(const void* call);
    Function full = nullptr;
    Function stage = nullptr;
    std::vector<float*> values; // the slots the generated code indexes

    bool ready() const { return full != nullptr && stage != nullptr; }
};

struct WalkProgram {
    Walk full;  // the evaluation order (its constants' positions unused)
    Walk stage; // the continuous list
    std::vector<RegisterOp> code;
    std::vector<float> registers; // never resized once operations point into it
    NativeWalks native;
    bool built = false;

    void clear() { *this = WalkProgram{}; }
};

// The blocks of one kind that the engine handles as a range: [first, last] inclusive,
// empty when first > last.
struct StateGroup {
    int first = 0;
    int last = -1;
    int count() const { return last - first + 1; }
};

// Block classes written by the sorter (the per-block active flag).
inline constexpr std::int16_t kClassNotEvaluated = 0;
inline constexpr std::int16_t kClassConstant = 1;
inline constexpr std::int16_t kClassNeeded = 2;
inline constexpr std::int16_t kClassDiscrete = 3;
inline constexpr std::int16_t kClassCandidate = 4;
inline constexpr std::int16_t kClassContinuous = 5;
inline constexpr std::int16_t kOrderUnassigned = -1; // 0xFFFF
inline constexpr std::int16_t kOrderLoop = -16;

struct Model {
    std::vector<NameEntry> names;
    std::vector<SuperNameEntry> super_names;
    std::vector<BlockRecord> blocks;
    std::vector<ReferenceList> references;

    // Case-insensitive name index: lower-cased name -> first block index with that name.
    std::unordered_map<std::string, int> name_index;

    // Include files read by the compilation, for messages placed in them.
    std::vector<std::string> include_files;

    // Counts made in pass 1.
    int integrating_count = 0;
    int inl_count = 0;
    int inr_count = 0;
    int zzz_count = 0;
    int zzl_count = 0;
    int zdl_count = 0;
    int tde_count = 0;
    int tdv_count = 0;
    int dev_count = 0;
    int alb_count = 0;
    int usr_count = 0;
    bool has_dpv = false;
    bool has_dpp = false;
    int time_index = 0;
    bool compiled = false;
    int criterion_block = -1;
    // A run has evaluated the blocks since the model was compiled: their outputs are results.
    bool outputs_calculated = false;

    // The blocks whose inputs or parameters the present run folded into literals, as compiled.
    std::vector<UnfoldedBlock> unfolded;

    // Positioning: the integrating blocks, then one group per special type.
    StateGroup integrating, inl, inr, zzz, zzl, zdl, tde, tdv, dev;

    // Integrator arrays, one element per state (integrating, INL and INR blocks).
    std::vector<float> derivative, saved_derivative, accumulator1, accumulator2;

    // Sorting results.
    std::vector<std::int16_t> block_class;
    std::vector<std::int16_t> order_number;
    std::vector<int> evaluation_order;
    std::vector<int> continuous_list;
    // The walks of a step in compiled form, built for a run (blocks/walk_program.h).
    WalkProgram program;
    int constant_count = 0;
    int continuous_count = 0;
    int evaluated_count = 0;
    int alb_als_inserted = 0;

    int block_count() const { return static_cast<int>(names.size()); }
    // States the integration methods advance: the integrating blocks followed by INL and INR.
    int state_count() const { return integrating_count + inl_count + inr_count; }

    void reset();
    int find_name(std::string_view name) const; // -1 when absent
    void add_name(NameEntry entry);             // appends and indexes
    void rebuild_name_index();
};

std::string to_lower(std::string_view text);

// The block with exactly this name (letter case counts), or -1: how files and dialogs name blocks.
int find_block_exact(const Model& model, std::string_view name);

// Points every block's input_value and param_value at the values the walk reads. Call after
// anything that changes operands or parameters: reference resolution and constant folding.
// Called again for the same evaluation order, it allocates nothing.
void bind_value_pointers(Model& model);

// The current value of parameter k (from 0) of a block: literal, or the output it names.
float parameter_value(const BlockRecord& block, int k);

// Literals written in the statement itself. A folded reference keeps the index of its block, so
// it is not taken for one.
bool input_is_literal(const BlockRecord& block); // input 1 is one literal
bool parameter_is_literal(const BlockRecord& block, int k);

class MessageList;
// Adds a message placed at a block's statement (in the Text_model or its include file).
bool add_block_message(MessageList& messages, const Model& model, int block, std::string_view text,
                       Status status);

// Block filter of the list-filling dialogs.
struct BlockFilter {
    bool output_listed = false;
    int type = -1;
    bool single_valued_par = false;
};
bool block_qualifies(const Model& model, int block, const BlockFilter& filter);

} // namespace kiv
