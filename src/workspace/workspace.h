// The one owner of everything the system keeps between calls. The desktop, the command-line
// tool and every test own one each; the layers below see only the parts they need.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/temporary_file.h"
#include "model/compiler.h"
#include "optim/optimisation_data.h"
#include "optim/optimiser.h"
#include "run_data/run_data.h"

namespace kiv {

inline constexpr std::size_t kLegacyRecords = 10;
inline constexpr std::size_t kLegacyRecordSize = 12;

// Fields of the defaults and Data_model files that nothing in the system uses: they are read,
// kept and written back unchanged, with these values until a file gives others.
struct ReservedFileFields {
    std::int32_t word1 = 2;
    std::string text1;
    std::int32_t word2 = 512;
    std::string text2 = "kiv.wpg";
    std::int32_t word3 = 4;
    std::int32_t word4 = 0;
    std::int32_t word5 = 0; // of the memory contents section, with the legacy records
    std::array<std::array<std::uint8_t, kLegacyRecordSize>, kLegacyRecords> legacy_records{};
    std::array<std::string, kLegacyRecords> legacy_texts;
};

class Workspace : public RunData {
  public:
    explicit Workspace(Host& host);

    OptimisationData optimisation;
    ReservedFileFields reserved_file_fields;

    // Where superblock expansions are written while a model compiles.
    TemporaryFile superblock_file;
};

// Compiles the Text_model into workspace.model; include files are found relative to folder.
// User-block libraries of the old model are released first. Returns the engine status (0 when
// the model compiled); the messages are in workspace.messages.
Status compile_model(Workspace& workspace, TextModelSource& text, const std::string& folder);

// Sorts the compiled model again for what is evaluated now (memory assignments, run-to-file blocks,
// the optimisation flag and criterion) and resolves its references. Returns the sort's status.
Status sort_model_again(Workspace& workspace);

enum class OptimisationOutcome {
    NotStarted, // no variables in use or no criterion: kNoVariablesText
    Finished,   // kOptimisationFinishedText
    RunErrors,  // run initialisation failed: workspace.messages holds why
};

// Start Optimization on the compiled model: validates and compacts the variables, looks the
// criterion up, sorts with the optimisation flag set, runs the optimiser and sorts back.
OptimisationOutcome start_optimisation(Workspace& workspace, OptimisationResult& result);

} // namespace kiv
