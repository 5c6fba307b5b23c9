// The optimisation data: the criterion, the search settings and the variables (PAR blocks whose
// value the optimiser chooses). They travel with the defaults file and the Data_model file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "run_data/options.h"

namespace kiv {

inline constexpr int kMaxOptVariables = 10;
inline constexpr std::uint16_t kNoVariableBlock = 0xFFFF;
inline constexpr std::size_t kMaxOptName = 120; // criterion and variable names
inline constexpr int kMaxOptIterations = 65536;
inline constexpr int kOptMethodCount = 5;

// The methods, by their code in the optimisation data.
enum class OptMethod : int {
    PatternSearchPT = 0,
    PatternSearch = 1,
    SimplexPT = 2,
    Simplex = 3,
    GradientProjection = 4,
};

// The method's name as the log and the dialog show it, padded to 19 characters.
std::string_view method_name(OptMethod method);

// The "+ PT" methods let a run stop as soon as the criterion passes the threshold.
constexpr bool pre_terminating(OptMethod method) {
    return method == OptMethod::PatternSearchPT || method == OptMethod::SimplexPT;
}

struct OptVariable {
    std::uint16_t block = kNoVariableBlock;
    float min = -10.0f;
    float max = 10.0f;
    float gain = 1.0f; // the variable's scale: steps and tests are sized by it
    std::string name;

    bool in_use() const { return block != kNoVariableBlock; }
};

struct OptimisationData {
    std::string criterion_name;
    int criterion_index = -1;
    float step_size = 1.0f;
    float accuracy = 0.03f;
    int max_iterations = 25; // the limit on criterion evaluations
    OptMethod method = OptMethod::PatternSearchPT;
    std::array<OptVariable, kMaxOptVariables> variables{};
};

// Validating setters with the ranges of the data dialog.
SettingResult set_step_size(OptimisationData& data, float value);    // 0 .. 1e30
SettingResult set_accuracy(OptimisationData& data, float value);     // 0 .. 1e30
SettingResult set_max_iterations(OptimisationData& data, int count); // 0 .. 65536
SettingResult set_method(OptimisationData& data, int code);          // 0 .. 4

// A PAR block whose input is a single literal value, not one of the system's own "_" blocks.
bool qualifies_as_variable(const Model& model, int block);

// Looks the criterion name up. An unknown name gives "The Criterion variable '" name "' is not
// valid" and changes nothing; otherwise name and index are stored and "" is returned.
std::string set_criterion(OptimisationData& data, const Model& model, std::string_view name);

// Looks every slot's name up again and moves the slots in use to the front, in order; slots
// naming no block get the defaults (their name is kept). Returns the number in use.
int compact_variables(OptimisationData& data, const Model& model);

// Empties every slot whose name is not a qualifying block, then compacts, then looks the
// criterion up (-1 when its name is not a block). Returns the number of variables in use.
int validate_variables(OptimisationData& data, const Model& model);

// One row of the variables dialog.
struct VariableRow {
    std::string name; // "" leaves the row unused
    float min = -10.0f;
    float max = 10.0f;
    float gain = 1.0f;
};

// The dialog's OK: checks every row; with any problem returns all messages together and stores
// nothing, otherwise stores the rows into the slots in order, compacts them and returns "".
// At most kMaxOptVariables rows.
std::string store_variable_rows(OptimisationData& data, const Model& model,
                                const std::vector<VariableRow>& rows);

// What the dialog's value column shows for a name: the output of the block it names, else 0.
float variable_value_shown(const Model& model, std::string_view name);

} // namespace kiv
