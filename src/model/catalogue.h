// The block catalogue: what each of the 76 block types looks like to the compiler and the engine.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/integration_methods.h"

namespace kiv {

using BlockTypeCode = std::int16_t;

inline constexpr int kBlockTypeCount = 0
#define KIV_BLOCK_TYPE(...) +1
#include "model/block_types.def"
#undef KIV_BLOCK_TYPE
    ;

// The type codes, named after their keywords.
enum BlockType : BlockTypeCode {
#define KIV_BLOCK_TYPE(code, name, ...) k##name = code,
#include "model/block_types.def"
#undef KIV_BLOCK_TYPE
};

// The categories of the block-types browser; None for the types it does not offer.
enum class BrowserCategory : std::int8_t {
    Continuous,
    Discrete,
    LogicalCtrl,
    Nonlinear,
    InputOutput,
    Electrical,
    Arithmetic,
    Auxiliary,
    Bondgraph,
    DiscreteEvent,
    None,
};

// Block kinds: how often a block's output can change.
enum BlockKind : std::int16_t {
    kKindConstant = 1,
    kKindDiscrete = 3,
    kKindContinuous = 5,
};

// One row of the catalogue (the columns are explained in block_types.def).
struct BlockTypeInfo {
    std::string_view keyword;
    std::int32_t inputs;
    std::int32_t output_listed;
    std::int32_t parameters;
    std::int32_t fixed_leading;
    std::int32_t int_scratch;
    std::int32_t real_scratch;
    std::int16_t has_state;
    std::int16_t kind_min;
    std::int16_t kind_max;
    bool keeps_output;
    std::int8_t timer_parameter;
    std::int8_t text_parameter;
    bool integrating;
    bool always_evaluated;
    BrowserCategory category;
    std::string_view statement_template;
};

struct BlockCategory {
    std::string_view name;
    std::span<const BlockTypeCode> members; // in the order the block-types browser lists them
};

extern const std::array<BlockTypeInfo, kBlockTypeCount> kBlockTypes;
inline const BlockTypeInfo& block_type_info(BlockTypeCode code) {
    return kBlockTypes[size_t(code)];
}
std::string_view block_template(BlockTypeCode code);
std::string_view block_category(BlockTypeCode code); // "" for types the browser does not offer
std::span<const BlockCategory> block_categories();
std::string_view method_keyword(int method); // 0..6

// Keyword code of word (case-insensitive, first match in code order), or -1. Words beginning
// with "_" are never keywords: the compiler alone creates those types.
int keyword_lookup(std::string_view word);

// Types whose statements carry one text parameter (a file, table or routine name), and the
// number (counted from 0) of the parameter that holds it.
inline bool has_text_parameter(BlockTypeCode code) {
    return block_type_info(code).text_parameter >= 0;
}
inline int text_parameter_index(BlockTypeCode code) {
    return block_type_info(code).text_parameter;
}

// Scratch cells a block of the type with this many inputs is compiled with: the catalogue's,
// or for SERV (real) and DEVX (int) a cell and its copy per input when that is more.
int real_scratch_size(BlockTypeCode code, int inputs);
int int_scratch_size(BlockTypeCode code, int inputs);

// Integrating blocks: the first state group of every model.
inline bool is_integrating(BlockTypeCode code) {
    return block_type_info(code).integrating;
}

// Name rules shared by blocks, superblocks and their formal names.
bool is_legal_name(std::string_view name);
bool is_reserved_name(std::string_view name);
bool names_equal(std::string_view a, std::string_view b);
bool is_number_text(std::string_view text); // only characters of "0123456789.eE-+"

} // namespace kiv
