// The run-to-file set-up: which block outputs a run to file records, when (the trigger
// block's output is positive) and where. It lives with the settings and the Data_model.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kiv {

struct Model;

inline constexpr std::size_t kMaxRunFileName = 120; // trigger and variable names
inline constexpr std::size_t kMaxRunFilePath = 259; // the RF file name
inline constexpr const char* kDefaultRunFile = "UNTITLED.RF";
inline constexpr int kMaxRfBlocks = 100; // variable slots
inline constexpr int kDefaultRfBlocks = 1;

struct RunFileVariable {
    std::string name;
    int index = -1; // block index, -1 when empty or unknown
};

struct RunFileSetup {
    std::string trigger_name;
    int trigger_index = -1;
    std::vector<RunFileVariable> variables = std::vector<RunFileVariable>(kDefaultRfBlocks);
    std::string file_name = kDefaultRunFile;
    bool defined = false; // the set-up is complete and the file can be created
};

// Gives the list count slots (the option "Number of RF blocks:"); new slots are empty.
inline void resize_run_file_variables(RunFileSetup& setup, int count) {
    setup.variables.resize(count > 0 ? std::size_t(count) : 0);
}

// What becomes of a name that is no block of the Model.
enum class UnknownRunFileName { Keep, Empty };

// Looks the trigger and every variable up again by exact name: an unknown name gets index -1
// and is kept (after a compilation, the user may fix the text) or emptied.
void look_up_run_file_blocks(RunFileSetup& setup, const Model& model, UnknownRunFileName unknown);

// The blocks the set-up names in the Model: the trigger and the variables that are
// known. Sorting keeps them evaluated.
std::vector<int> run_file_blocks(const RunFileSetup& setup);

// The names of the trigger and the variables, for a compilation that has no indices yet.
std::vector<std::string> run_file_names(const RunFileSetup& setup);

} // namespace kiv
