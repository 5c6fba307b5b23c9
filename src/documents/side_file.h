// What the parameter, initial-condition, memory and table files share: how a failure is told.
// Each operation starts with an empty message buffer and, when it fails, leaves its message
// there, as the commands show it; it changes nothing of the workspace or the text then.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "workspace/workspace.h"

namespace kiv {

inline constexpr std::string_view kMemoryAllocationErrorText = "Memory allocation error";

// Puts text into the message buffer, and detail on a line of its own when there is one;
// returns status.
Status side_file_failure(Workspace& ws, Status status, std::string_view text,
                         std::string_view detail = {});

// Saves contents to path through an output file; when that fails, Status::FileWrite with
// failure_text and the reason.
Status save_side_file(Workspace& ws, const std::string& path, std::string_view contents,
                      std::string_view failure_text);

// Runs operation (answering a Status) with an empty message buffer. A failed allocation ends it
// with Status::OutOfMemory and "Memory allocation error": the operations stage what they read
// and change the workspace only once nothing can fail.
template <class Operation> Status run_side_file_operation(Workspace& ws, Operation operation) {
    ws.message_buffer.clear();
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return side_file_failure(ws, Status::OutOfMemory, kMemoryAllocationErrorText);
    }
}

} // namespace kiv
