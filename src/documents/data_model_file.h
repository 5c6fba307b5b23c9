// The defaults file and the Data_model file: one binary format with three file options. The
// writer saves through a temporary file, so a failed save leaves the old file; the reader
// checks the whole file before the workspace changes, so a failed read changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workspace/workspace.h"

namespace kiv {

// File options: what a file holds.
inline constexpr int kFileSettings = 0;          // the defaults file
inline constexpr int kFileDataModel = 1;         // settings and the Data_model
inline constexpr int kFileDataModelContents = 2; // and the memory contents

// Results of put_defaults.
inline constexpr int kWriteFailed = 512;

// Results of get_defaults; kReadNotice may be added to kReadDataModel and kReadContents.
inline constexpr int kReadSettings = 0x400;
inline constexpr int kReadDataModel = 0x401;
inline constexpr int kReadContents = 0x402;
inline constexpr int kReadFailed = 0x403;
inline constexpr int kReadNotice = 0x800;
inline constexpr int kReadOldVersionFailed = 0x1003;
inline constexpr int kReadOutOfMemory = -1;

// The notice of a Data_model saved from another text than the one it is read with.
inline constexpr const char* kDataModelInconsistentText =
    "The Text_model and Data_model are inconsistent.\nResults are unpredictable";

// Writes the sections of the file option to path: 0, or kWriteFailed with the reason in the
// message buffer. The checksum is that of the Text_model the Data_model was compiled from.
int put_defaults(Workspace& ws, const std::string& path, int option, std::int32_t checksum);

// Reads path with the file option into the workspace, adapting to its present sizes (timers,
// memories, points per memory, run-file slots, optimisation slots). Returns a kRead* result;
// the message buffer holds the reason of a failure or the notice. A failure, or running out of
// memory (the engine status then -1), leaves the workspace as it was.
int get_defaults(Workspace& ws, const std::string& path, int option, std::int32_t checksum);

// What a file holds, as it holds it: the counts and lists of the file, names not looked up.
struct DataModelImage {
    int option = kFileSettings; // the sections read

    // Settings. Of the options, the sizes are not in the file; figure_title is the model's title.
    Options options;
    float current_step = 0.0f;
    TimerTable timers;                  // base step and the file's timer ratios
    std::vector<MemoryRecord> memories; // settings, names, and the points when contents were read
    OptimisationData optimisation;      // settings and criterion name; the slots are below
    std::vector<OptVariable> variables; // the file's slots
    ReservedFileFields reserved;

    // The Data_model.
    std::int32_t checksum = 0;
    Model model;
    TableStore tables;
    int full_evaluation = 1;
    RunFileSetup run_file; // the file's slots
    int contents_count = 0;

    // Memory contents.
    bool contents = false; // the points were read
    int points = 0;        // points per memory
};

// Reads and checks the whole file into image without touching any workspace. Returns the
// result get_defaults would (never kReadOutOfMemory: running out throws std::bad_alloc), with
// message as the message buffer would hold it.
int read_data_model_image(const std::string& path, int option, std::int32_t checksum,
                          DataModelImage& image, std::string& message);

} // namespace kiv
