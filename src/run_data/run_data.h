// What the block library and the engine read and write: the model, the run state, the run
// tables, the messages and the engine status. The workspace is this and what only the front
// ends and the compiler ask of it.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "host/temporary_file.h"
#include "model/message_list.h"
#include "model/model.h"
#include "results/memory.h"
#include "run_data/io_state.h"
#include "run_data/options.h"
#include "run_data/run_file.h"
#include "run_data/run_state.h"
#include "run_data/table_store.h"

namespace kiv {

// The native walk library the runs of a workspace use, kept loaded from run to run.
struct NativeLibrary {
    void* handle = nullptr;
    std::string key;         // the hash of what it was built from
    std::string refused_key; // the last walks that could not be made native: said once
};

struct RunData {
    explicit RunData(Host& h) : host(h), continue_file(h, "~kivcnt") {}
    RunData(const RunData&) = delete;
    RunData& operator=(const RunData&) = delete;
    ~RunData() {
        if (native_library.handle != nullptr) host.free_library(native_library.handle);
    }

    Host& host;
    Model model;
    MessageList messages;
    Status status = Status::Ok; // the engine status of the last operation

    Options options;
    Memories memories;
    RunState run;
    TableStore tables;
    IoState io;
    RunFileSetup run_file;

    // The message buffer: run messages are formatted here, then sent to the Message Window.
    std::string message_buffer;

    // The optimisation flag: runs evaluate a criterion and show no output.
    bool optimisation_run = false;
    // While optimising: the variables' PAR blocks, whose values change from run to run.
    std::vector<int> optimisation_variables;

    // The folder of the model document: include files and block data files are found there.
    std::string model_folder;

    // Where a run leaves its state for a Continue.
    TemporaryFile continue_file;

    NativeLibrary native_library;
};

} // namespace kiv
