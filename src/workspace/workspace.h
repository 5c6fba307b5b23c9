// The one owner of everything the system keeps between calls: the model, the messages, the
// options and the engine status. The desktop, the command-line tool and every test own one each.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "model/message_list.h"
#include "model/model.h"

namespace kiv {

// Compilation settings.
struct CompileOptions {
    bool full_optimization = true;      // "Full compiler optimization"
    bool auto_insert_als = true;        // "Automatic insert of ALS/ALB functions"
    float global_als_accuracy = 0.001f; // "Global ALS accuracy"
    float global_als_step = 0.01f;      // "Global ALS step size"
};

class Workspace {
  public:
    explicit Workspace(Host& host);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    Host& host;
    Model model;
    MessageList messages;
    int status = 0; // the engine status of the last operation

    CompileOptions compile_options;

    // Names of the blocks assigned to memories 1, 2, ... ("" for an unassigned memory), and the
    // block indices they resolved to at the last compilation (-1 when not found).
    std::vector<std::string> memory_blocks;
    std::vector<int> memory_block_index;

    // Blocks the run file writes (trigger and variables); sorting keeps them evaluated.
    std::vector<int> run_file_blocks;
    bool optimisation_run = false;
    std::string criterion_name;

    float time = 0.0f; // the simulation time that references to the block "time" read

    // The superblock temporary file, made on first use and removed with the workspace.
    const std::string& superblock_file();

  private:
    std::string superblock_file_;
};

} // namespace kiv
