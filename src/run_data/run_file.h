// The run-to-file specification: which block outputs a run to file records, when (the trigger
// block's output is positive) and where. It lives with the settings and the Data_model.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kiv {

inline constexpr std::size_t kMaxRunFileName = 120; // trigger and variable names
inline constexpr std::size_t kMaxRunFilePath = 259; // the RF file name
inline constexpr const char* kDefaultRunFile = "UNTITLED.RF";

struct RunFileVariable {
    std::string name;
    int index = -1; // block index, -1 when empty or unknown
};

struct RunFileSpec {
    std::string trigger_name;
    int trigger_index = -1;
    std::vector<RunFileVariable> variables = std::vector<RunFileVariable>(1);
    std::string file_name = kDefaultRunFile;
    bool defined = false; // the specification is complete and the file can be created
};

// Gives the list count slots (the option "Number of RF blocks:"); new slots are empty.
inline void resize_run_file_variables(RunFileSpec& spec, int count) {
    spec.variables.resize(count > 0 ? std::size_t(count) : 0);
}

} // namespace kiv
