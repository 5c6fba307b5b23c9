// The block catalogue: what each of the 76 block types looks like to the compiler and the engine.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/integration_methods.h"

namespace kiv {

using BlockTypeCode = std::int16_t;

inline constexpr int kBlockTypeCount = 76;

// Block type codes the compiler, sorter and engine treat specially.
enum BlockType : BlockTypeCode {
    kAbp = 0,
    kAdc = 1,
    kAdd = 2,
    kAlb = 3,
    kAls = 4,
    kAsp = 5,
    kGy = 6,
    kBng = 7,
    kTf = 8,
    kBondC = 9,
    kBondG = 10,
    kBondI = 11,
    kBondR = 12,
    kCount = 13,
    kCon = 14,
    kDac = 15,
    kDai = 16,
    kDao = 17,
    kDev = 18,
    kDevx = 19,
    kDif = 20,
    kDpp = 21,
    kDpv = 22,
    kDsp = 23,
    kFfl = 24,
    kFng = 25,
    kFng2 = 26,
    kGain = 27,
    kGen = 28,
    kHys = 29,
    kInc = 30,
    kInf = 31,
    kInl = 32,
    kInr = 33,
    kInt = 34,
    kIntmod = 35,
    kLim = 36,
    kMag = 37,
    kMaxr = 38,
    kMinr = 39,
    kMon = 40,
    kMot = 41,
    kMul = 42,
    kNoi = 43,
    kPar = 44,
    kPdc = 45,
    kPdz = 46,
    kPfm = 47,
    kPic = 48,
    kPiz = 49,
    kPwm = 50,
    kQuant = 51,
    kQueue = 52,
    kRelay = 53,
    kRlt = 54,
    kSelec = 55,
    kServ = 56,
    kSpl = 57,
    kSte = 58,
    kStop = 59,
    kSub = 60,
    kSource = 61,
    kTde = 62,
    kTdv = 63,
    kThy = 64,
    kTim = 65,
    kTime = 66,
    kTrg = 67,
    kUsr = 68,
    kVar = 69,
    kVrs = 70,
    kVrz = 71,
    kZdl = 72,
    kZzl = 73,
    kZzz = 74,
    kDemux = 75,
};

// Block kinds: how often a block's output can change.
enum BlockKind : std::int16_t {
    kKindConstant = 1,
    kKindDiscrete = 3,
    kKindContinuous = 5,
};

// One row of the catalogue. A negative inputs or parameters count -n means "at least n".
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
    bool keeps_output;           // parameter 1 is no initial value for the output
    std::int8_t timer_parameter; // the parameter (from 0) that names the block's timer, or -1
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
bool has_text_parameter(BlockTypeCode code);
int text_parameter_index(BlockTypeCode code);

// Integrating blocks: the first state group of every model.
bool is_integrating(BlockTypeCode code);

// Name rules shared by blocks, superblocks and their formal names.
bool is_legal_name(std::string_view name);
bool is_reserved_name(std::string_view name);
bool names_equal(std::string_view a, std::string_view b);
bool is_number_text(std::string_view text); // only characters of "0123456789.eE-+"

} // namespace kiv
