// The one owner of everything the system keeps between calls. The desktop, the command-line
// tool and every test own one each; the layers below see only the parts they need.
#pragma once

#include <string>
#include <vector>

#include "host/temporary_file.h"
#include "model/compiler.h"
#include "run_data/run_data.h"

namespace kiv {

class Workspace : public RunData {
  public:
    explicit Workspace(Host& host);

    // Blocks the run file writes (trigger and variables); sorting keeps them evaluated.
    std::vector<int> run_file_blocks;
    std::string criterion_name;

    // Where superblock expansions are written while a model compiles.
    TemporaryFile superblock_file;
};

// Compiles the Text_model into workspace.model; include files are found relative to folder.
// User-block libraries of the old model are released first. Returns the engine status (0 when
// the model compiled); the messages are in workspace.messages.
Status compile_model(Workspace& workspace, TextModelSource& text, const std::string& folder);

} // namespace kiv
