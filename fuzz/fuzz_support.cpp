// Shared helpers of the fuzz targets.
#include "fuzz_support.h"

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "engine/run_driver.h"
#include "model/compiler.h"

namespace kiv::fuzz {

// Made once per process on the first call. The name carries the process id, so parallel fuzz
// processes get separate folders.
const std::string& scratch_folder() {
    // Never destroyed, so the exit handler that removes the folder can still name it.
    static const std::string& folder = *new std::string([] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("kiv-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code error;
            // By the time this handler runs, the static is already initialised, so this call
            // returns the same path.
            std::filesystem::remove_all(scratch_folder(), error);
        });
        return path.string();
    }());
    return folder;
}

// Truncates any earlier file of that name. A failed open is not reported, and the path is returned
// either way.
std::string write_scratch(const std::string& name, std::string_view text) {
    const std::string path = scratch_folder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), std::streamsize(text.size()));
    return path;
}

// An unreadable or missing file gives an empty string.
std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One second in steps of 0.01 gives 100 nominal steps. The SPACE BAR at poll 5000 ends runs that
// do not stop by then. The scratch folder as model folder lets included and data files written
// there be found.
ShortRuns::ShortRuns() {
    host.press_space_at_poll = 5000;
    ws.options.final_time = 1.0f;
    ws.options.integration_interval = 0.01f;
    ws.options.print_interval = 0.1f;
    ws.model_folder = scratch_folder();
}

std::string model_snapshot(const Model& model) {
    // bit_cast gives the exact bit pattern, so -0, 0 and different NaNs show as different text.
    const auto bits = [](float value) {
        return std::to_string(std::bit_cast<std::uint32_t>(value));
    };
    std::string out;
    for (const BlockRecord& record : model.blocks) {
        out += record.name + " " + record.text_parameter;
        for (const Postfix& input : record.inputs)
            for (const Operand& operand : input)
                out += operand.kind == kOperandLiteral ? " " + bits(operand.value)
                                                       : " @" + std::to_string(operand.block);
        for (const ParamEntry& p : record.params)
            out += p.kind == kParamLiteral ? " " + bits(p.value) : " @" + std::to_string(p.block);
        out += '\n';
    }
    for (const NameEntry& entry : model.names)
        out += entry.name + "@" + std::to_string(entry.text_position) + "\n";
    return out;
}

void compile_and_run(ShortRuns& runs, std::string_view text) {
    Workspace& ws = runs.ws;
    StringTextModel source{std::string(text)};
    // A text that fails to compile is not run.
    if (compile_model(ws, source, ws.model_folder) != Status::Ok) return;
    // The first blocks of the model go to the memories, so points are stored as in a real run.
    for (int k = 0; k < ws.memories.count() && k < ws.model.block_count(); ++k)
        ws.memories.records[size_t(k)].assigned_name = ws.model.blocks[size_t(k)].name;
    resolve_memory_blocks(ws.memories, ws.model);
    // Resets the poll count, so the SPACE BAR timing starts over for this run.
    runs.host.polls = 0;
    static_cast<void>(RunModel(ws, kRunFresh));
}

} // namespace kiv::fuzz
