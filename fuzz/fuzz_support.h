// What the fuzz targets share: a workspace on a test host, files in a folder of their own, and
// runs kept short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/test_host.h"
#include "workspace/workspace.h"

namespace kiv::fuzz {

// The input as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder for the files one process writes, made on first use.
const std::string& scratch_folder();

// Writes text to name in the scratch folder and returns its path.
std::string write_scratch(const std::string& name, std::string_view text);

// The bytes of the file at path; none when it cannot be read.
std::string file_contents(const std::string& path);

// A workspace whose runs stay short: a second of model time in steps of 0.01, and the SPACE BAR
// pressed after a few thousand steps whatever the model does.
struct ShortRuns {
    TestHost host;
    Workspace ws{host};
    ShortRuns();
};

// Every input, parameter and text parameter of the Model's blocks and the text position of each
// name, numbers to the bit: what a refused read must leave as it was.
std::string model_snapshot(const Model& model);

// Compiles text with the first blocks assigned to memories, then runs it; the result is not
// looked at, only that the core ends it.
void compile_and_run(ShortRuns& runs, std::string_view text);

} // namespace kiv::fuzz
