// The one owner of everything the system keeps between calls: the model, the messages, the
// options and the engine status. The desktop, the command-line tool and every test own one each.
#pragma once

#include <string>
#include <vector>

#include "blocks/io_state.h"
#include "blocks/table_store.h"
#include "engine/options.h"
#include "engine/run_state.h"
#include "host/host.h"
#include "model/message_list.h"
#include "model/model.h"
#include "results/memory.h"

namespace kiv {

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

    Options options;
    Memories memories;
    RunState run;
    TableStore tables;
    IoState io;

    // The message buffer: run messages are formatted here, then sent to the Message Window.
    std::string message_buffer;

    // Blocks the run file writes (trigger and variables); sorting keeps them evaluated.
    std::vector<int> run_file_blocks;
    bool optimisation_run = false;
    std::string criterion_name;

    // The folder of the model document: include files and block data files are found there.
    std::string model_folder;

    // The superblock and continue temporary files, made on first use and removed with the
    // workspace; "" when none can be made.
    const std::string& superblock_file();
    const std::string& continue_file();

  private:
    std::string superblock_file_;
    std::string continue_file_;
};

} // namespace kiv
