// The 76 block types: keywords, shapes, scratch sizes, kinds, categories and statement templates.
#include "model/catalogue.h"

#include <algorithm>
#include <cctype>

namespace kiv {

// Declared extern in the header so that the evaluation walk reads it inline.
extern const std::array<BlockTypeInfo, kBlockTypeCount> kBlockTypes;
constexpr std::array<BlockTypeInfo, kBlockTypeCount> kBlockTypes = {{
    // keyword, inputs, output_listed, parameters, fixed_leading, int_scratch, real_scratch,
    // has_state, kind_min, kind_max, keeps_output, timer_parameter
    {"_abp", 1, 1, 1, 0, 1, 0, 0, 1, 5, true, -1},    // 0
    {"adc", 1, 1, 3, 3, 0, 0, 0, 3, 3, false, -1},    // 1
    {"add", -1, 1, 0, 0, 0, 0, 0, 1, 5, false, -1},   // 2
    {"alb", 1, 1, 1, 1, 1, 0, 0, 1, 5, false, -1},    // 3
    {"als", 2, 0, 2, 2, 3, 4, 0, 1, 5, true, -1},     // 4
    {"_asp", 2, 0, 2, 0, 3, 4, 0, 1, 5, true, -1},    // 5
    {"-gy-", 2, 1, 0, 0, 0, 0, 0, 1, 5, true, -1},    // 6
    {"bng", 1, 1, 3, 0, 0, 0, 0, 1, 3, false, -1},    // 7
    {"-tf-", 2, 1, 0, 0, 0, 0, 0, 1, 5, true, -1},    // 8
    {"--c", 1, 1, 2, 1, 0, 0, 1, 5, 5, false, -1},    // 9
    {"--g", 1, 1, 1, 0, 0, 0, 0, 1, 5, false, -1},    // 10
    {"--i", 1, 1, 2, 1, 0, 0, 1, 5, 5, false, -1},    // 11
    {"--r", 1, 1, 1, 0, 0, 0, 0, 1, 5, false, -1},    // 12
    {"count", 2, 1, 2, 2, 2, 0, 0, 3, 3, false, -1},  // 13
    {"con", 0, 0, 1, 1, 0, 0, 0, 1, 1, false, -1},    // 14
    {"dac", 2, 0, 3, 3, 0, 0, 0, 3, 3, false, -1},    // 15
    {"dai", 1, 1, 3, 3, 3, 1, 0, 5, 5, false, -1},    // 16
    {"dao", -2, 1, 1, 1, 2, 1, 0, 5, 5, true, -1},    // 17
    {"dev", 2, 1, 2, 1, 0, 4, 1, 3, 3, true, -1},     // 18
    {"devx", -2, 1, 0, 0, 6, 0, 0, 3, 3, false, -1},  // 19
    {"dif", 1, 1, 1, 1, 0, 2, 0, 3, 3, false, -1},    // 20
    {"dpp", 1, 0, 4, 3, 2, 1, 0, 1, 3, false, -1},    // 21
    {"dpv", 1, 0, -3, 3, 0, 1, 0, 1, 3, false, -1},   // 22
    {"dsp", 1, 1, 3, 0, 0, 0, 0, 1, 5, false, -1},    // 23
    {"ffl", 3, 1, 2, 1, 0, 0, 0, 1, 3, false, -1},    // 24
    {"fng", 1, 1, 4, 4, 1, 0, 0, 1, 5, false, -1},    // 25
    {"fng2", 2, 1, 5, 5, 1, 0, 0, 1, 5, false, -1},   // 26
    {"gain", 1, 1, 1, 0, 0, 0, 0, 1, 5, false, -1},   // 27
    {"gen", 0, 1, 6, 3, 1, 2, 0, 5, 5, false, -1},    // 28
    {"hys", 1, 1, 6, 1, 0, 0, 0, 1, 5, false, -1},    // 29
    {"inc", 3, 1, 1, 1, 0, 0, 0, 5, 5, false, -1},    // 30
    {"inf", 1, 1, 3, 1, 0, 0, 1, 5, 5, false, -1},    // 31
    {"inl", 1, 1, 3, 1, 0, 0, 1, 5, 5, false, -1},    // 32
    {"inr", 2, 1, 2, 2, 1, 0, 1, 5, 5, false, 1},     // 33
    {"int", 1, 1, 1, 1, 0, 0, 1, 5, 5, false, -1},    // 34
    {"intmod", 1, 1, 2, 1, 0, 0, 1, 5, 5, false, -1}, // 35
    {"lim", 1, 1, 3, 0, 0, 0, 0, 1, 5, false, -1},    // 36
    {"mag", 1, 1, 5, 1, 2, 4, 0, 1, 5, false, -1},    // 37
    {"maxr", -1, 1, 2, 1, 0, 0, 0, 1, 5, false, -1},  // 38
    {"minr", -1, 1, 2, 1, 0, 0, 0, 1, 5, false, -1},  // 39
    {"mon", 1, 1, 2, 0, 0, 0, 0, 1, 5, false, -1},    // 40
    {"mot", 1, 1, 5, 1, 0, 2, 1, 5, 5, false, -1},    // 41
    {"mul", -1, 1, 0, 0, 0, 0, 0, 1, 5, false, -1},   // 42
    {"noi", 0, 1, 3, 0, 0, 0, 0, 3, 3, false, -1},    // 43
    {"par", 1, 1, 0, 0, 1, 0, 0, 1, 1, true, -1},     // 44
    {"pdc", 1, 1, 4, 1, 0, 2, 0, 5, 5, false, -1},    // 45
    {"pdz", 1, 1, 4, 2, 1, 2, 0, 3, 3, false, 1},     // 46
    {"pfm", 3, 1, 1, 0, 0, 6, 0, 3, 3, false, -1},    // 47
    {"pic", 1, 1, 3, 1, 0, 2, 0, 5, 5, false, -1},    // 48
    {"piz", 1, 1, 4, 2, 1, 2, 0, 3, 3, false, 1},     // 49
    {"pwm", 1, 1, 3, 1, 1, 5, 0, 3, 3, false, 0},     // 50
    {"quant", 1, 1, 3, 0, 0, 0, 0, 1, 5, false, -1},  // 51
    {"queue", 2, 1, 1, 1, 0, 0, 0, 3, 3, false, -1},  // 52
    {"relay", 3, 1, 0, 0, 0, 0, 0, 1, 3, true, -1},   // 53
    {"rlt", 0, 0, 0, 0, 0, 1, 0, 3, 3, true, -1},     // 54
    {"selec", -1, 1, 1, 0, 0, 0, 0, 1, 3, false, -1}, // 55
    {"serv", -1, 1, 0, 0, 0, 6, 0, 3, 3, false, -1},  // 56
    {"spl", 2, 1, 1, 1, 0, 0, 0, 1, 3, false, -1},    // 57
    {"ste", 1, 1, 2, 2, 0, 4, 0, 5, 5, false, -1},    // 58
    {"stop", 1, 0, 1, 1, 0, 0, 0, 3, 3, false, -1},   // 59
    {"sub", 2, 1, 0, 0, 0, 0, 0, 1, 5, false, -1},    // 60
    {"s--", 1, 1, 0, 0, 0, 0, 0, 1, 5, true, -1},     // 61
    {"tde", 1, 1, 3, 3, 2, 0, 1, 3, 3, false, 1},     // 62
    {"tdv", 2, 1, 3, 3, 2, 0, 1, 3, 3, false, -1},    // 63
    {"thy", 2, 1, 3, 1, 2, 0, 0, 1, 3, false, -1},    // 64
    {"tim", 1, 1, 1, 1, 1, 0, 0, 5, 5, false, 0},     // 65
    {"_time", 0, 1, 0, 0, 0, 0, 0, 5, 5, false, -1},  // 66
    {"trg", 1, 1, 0, 0, 0, 0, 0, 5, 5, true, -1},     // 67
    {"usr", -1, 1, -4, 4, 0, 0, 0, 3, 5, false, -1},  // 68
    {"var", 1, 1, 0, 0, 0, 0, 0, 1, 5, true, -1},     // 69
    {"vrs", 1, 1, 0, 0, 0, 0, 0, 1, 3, false, -1},    // 70
    {"vrz", 1, 1, 1, 1, 1, 0, 0, 1, 3, false, 0},     // 71
    {"zdl", 1, 1, 1, 1, 0, 2, 1, 3, 3, false, -1},    // 72
    {"zzl", 1, 1, 4, 2, 1, 2, 1, 3, 3, false, 1},     // 73
    {"zzz", 1, 1, 2, 2, 1, 2, 1, 3, 3, false, 1},     // 74
    {"demux", 1, 1, 1, 1, 1, 0, 0, 3, 5, false, -1},  // 75
}};

namespace {

constexpr std::array<std::string_view, kBlockTypeCount> kTemplates = {{
    "Invalid type",                                                       // 0
    "name ADC trigger par: converter_nr gain offset;",                    // 1
    "name ADD input1,... inputn;",                                        // 2
    "name ALB input par: y(0);",                                          // 3
    "name ALS alb_in, alb_out par: relative_accuracy initial_step;",      // 4
    "Invalid type",                                                       // 5
    "name -GY- input1, input2;",                                          // 6
    "name BNG input, par: neg_value pos_value input_offset;",             // 7
    "name -TF- input1, input2;",                                          // 8
    "name --C input par: y(0) C;",                                        // 9
    "name --G input par: G;",                                             // 10
    "name --I input par: y(0) I;",                                        // 11
    "name --R input par: R;",                                             // 12
    "name COUNT input, reset par: start_value function;",                 // 13
    "name CON par: output_value;",                                        // 14
    "name DAC trigger, gain par: converter_nr gain limits;",              // 15
    "name DAI trigger par: y(0) column_number file_name;",                // 16
    "name DAO trigger, input1,... inputn par: file_name;",                // 17
    "name DEV trigger, time_units par: first_event block_on_off;",        // 18
    "name DEVX trigger, input1,... inputn;",                              // 19
    "name DIF input par: input(-T);",                                     // 20
    "name DPP input par: x_pos y_pos color_mem_nr input_block_par;",      // 21
    "name DPV input par: x_pos y_pos color_mem_nr;",                      // 22
    "name DSP input par: lower_input upper_input gain;",                  // 23
    "name FFL ffl_or_latency, reset, set par: y(0) preset;",              // 24
    "name FNG input par: x_min x_max interpolation table_name;",          // 25
    "name FNG2 in_x, in_y par: x_min x_max y_min y_max table_name;",      // 26
    "name GAIN input par: gain;",                                         // 27
    "name GEN par: y(0) delay function amplitude period offset;",         // 28
    "name HYS input par: y(0) gain x_min x_max y_min y_max;",             // 29
    "name INC initialize, input, initial_condition par: y(0);",           // 30
    "name INF input par: y(0) gain time_constant;",                       // 31
    "name INL input par: y(0) lower_limit upper_limit;",                  // 32
    "name INR input, initial_condition par: y(0) timer_nr;",              // 33
    "name INT input par: y(0);",                                          // 34
    "name INTMOD input par: y(0) modulo_increment;",                      // 35
    "name LIM input par: lower_limit upper_limit gain;",                  // 36
    "name MAG input par: y(0) Hmax Bmax Hc Bc;",                          // 37
    "name MAXR input1,... inputn par: y(0) max_peak;",                    // 38
    "name MINR input1,... inputn par: y(0) min_dip;",                     // 39
    "name MON input par: num_gain den_offset;",                           // 40
    "name MOT elec_torque par: y(0) J f_viscous f_coulomb stiction;",     // 41
    "name MUL input1,... inputn;",                                        // 42
    "name NOI par: mean/lower_bound stdev/upper_bound uniform_normal;",   // 43
    "name PAR input;",                                                    // 44
    "name PDC input par: initial_condition gain tameness time_constant;", // 45
    "name PDZ input par: initial_condition timer_nr Kp Kd;",              // 46
    "name PFM trigger, pulse_width, period_time par: amplitude;",         // 47
    "name PIC input par: initial_condition Kp tau;",                      // 48
    "name PIZ input par: initial_condition timer_nr Kp Ki;",              // 49
    "name PWM duty_cycle par: timer_nr max_pulse_width amplitude;",       // 50
    "name QUANT input par: gain offset divider;",                         // 51
    "name QUEUE increment, delay par: y(0);",                             // 52
    "name RELAY select, input1, input2;",                                 // 53
    "name RLT;",                                                          // 54
    "name SELEC input1,... inputn par: input_nr;",                        // 55
    "name SERV input1,... inputn;",                                       // 56
    "name SPL sample, input par: y(0);",                                  // 57
    "name STE input par: accuracy up/down_crossing;",                     // 58
    "name STOP stop_trigger par: stop_or_restart;",                       // 59
    "name SUB input1, input2;",                                           // 60
    "name S-- input;",                                                    // 61
    "name TDE input par: y(0) timer_nr delay_time;",                      // 62
    "name TDV input, time_delay par: y(0) storage_size signal/energy;",   // 63
    "name THY trigger, voltage par: y(0) current sensitivity;",           // 64
    "name TIM trigger par: timer_nr;",                                    // 65
    "Illegal type",                                                       // 66
    "Illegal type",                                                       // 67
    "name USR input1,... inputn par: I_storage F_storage outputs name;",  // 68
    "name VAR input;",                                                    // 69
    "name VRS input;",                                                    // 70
    "name VRZ input par: timer_nr;",                                      // 71
    "name ZDL input par: y(0);",                                          // 72
    "name ZZL input par: y(0) timer_nr y_min y_max;",                     // 73
    "name ZZZ input par: y(0) timer_nr;",                                 // 74
    "name DEMUX user_block par: output_nr;",                              // 75
}};

constexpr std::array<BlockTypeCode, 11> kCategory0 = {20, 30, 31, 32, 33, 34, 35, 45, 48, 62, 63};
constexpr std::array<BlockTypeCode, 8> kCategory1 = {46, 49, 57, 65, 71, 72, 73, 74};
constexpr std::array<BlockTypeCode, 5> kCategory2 = {13, 24, 54, 58, 59};
constexpr std::array<BlockTypeCode, 8> kCategory3 = {7, 23, 25, 26, 29, 36, 40, 51};
constexpr std::array<BlockTypeCode, 4> kCategory4 = {1, 15, 16, 17};
constexpr std::array<BlockTypeCode, 5> kCategory5 = {37, 41, 47, 50, 64};
constexpr std::array<BlockTypeCode, 4> kCategory6 = {2, 27, 42, 60};
constexpr std::array<BlockTypeCode, 16> kCategory7 = {3,  4,  14, 75, 21, 22, 28, 38,
                                                      39, 43, 44, 53, 55, 68, 69, 70};
constexpr std::array<BlockTypeCode, 7> kCategory8 = {6, 8, 9, 10, 11, 12, 61};
constexpr std::array<BlockTypeCode, 4> kCategory9 = {18, 19, 52, 56};

constexpr std::array<BlockCategory, 10> kCategories = {{
    BlockCategory{"Continuous", kCategory0},
    BlockCategory{"Discrete", kCategory1},
    BlockCategory{"Logical + Ctrl", kCategory2},
    BlockCategory{"Nonlinear", kCategory3},
    BlockCategory{"Input-Output", kCategory4},
    BlockCategory{"Electrical", kCategory5},
    BlockCategory{"Arithmetic", kCategory6},
    BlockCategory{"Auxiliary", kCategory7},
    BlockCategory{"Bondgraph", kCategory8},
    BlockCategory{"Discrete-Event", kCategory9},
}};

} // namespace

std::string_view block_template(BlockTypeCode code) {
    return kTemplates[size_t(code)];
}

std::string_view block_category(BlockTypeCode code) {
    for (const BlockCategory& category : kCategories)
        if (std::find(category.members.begin(), category.members.end(), code) !=
            category.members.end())
            return category.name;
    return {};
}

std::span<const BlockCategory> block_categories() {
    return kCategories;
}

std::string_view method_keyword(int method) {
    return kIntegrationMethods[size_t(method)].keyword;
}

std::optional<IntegrationMethod> method_by_command_name(std::string_view name) {
    for (const IntegrationMethodInfo& info : kIntegrationMethods)
        if (names_equal(name, info.command_name)) return info.method;
    return std::nullopt;
}

bool names_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

int keyword_lookup(std::string_view word) {
    if (!word.empty() && word[0] == '_') return -1;
    for (int code = 0; code < kBlockTypeCount; ++code)
        if (names_equal(word, kBlockTypes[size_t(code)].keyword)) return code;
    return -1;
}

bool has_text_parameter(BlockTypeCode code) {
    return text_parameter_index(code) >= 0;
}

int text_parameter_index(BlockTypeCode code) {
    switch (code) {
    case kDai:
    case kDao:
    case kFng:
    case kFng2:
        return kBlockTypes[size_t(code)].parameters - 1;
    case kUsr:
    case kDpv:
        return 3;
    default:
        return -1;
    }
}

bool is_integrating(BlockTypeCode code) {
    switch (code) {
    case kBondC:
    case kBondI:
    case kInc:
    case kInf:
    case kInt:
    case kIntmod:
    case kMot:
    case kPdc:
    case kPic:
        return true;
    default:
        return false;
    }
}

bool is_legal_name(std::string_view name) {
    if (!name.empty() && std::string_view("_0123456789.").find(name[0]) != std::string_view::npos)
        return false;
    return name.find_first_of("^*/+-(),!><=|&") == std::string_view::npos;
}

bool is_reserved_name(std::string_view name) {
    if (names_equal(name, "time") || names_equal(name, "pi")) return true;
    return std::any_of(kBlockTypes.begin(), kBlockTypes.end(),
                       [&](const BlockTypeInfo& info) { return names_equal(name, info.keyword); });
}

bool is_number_text(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789.eE-+") == std::string_view::npos;
}

} // namespace kiv
