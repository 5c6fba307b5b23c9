// Failures of the side files, told through the message buffer.
#include "documents/side_file.h"

#include "files/output_file.h"

namespace kiv {

Status side_file_failure(Workspace& ws, Status status, std::string_view text,
                         std::string_view detail) {
    try {
        ws.message_buffer.assign(text);
        if (!detail.empty()) {
            ws.message_buffer += '\n';
            ws.message_buffer += detail;
        }
    } catch (const std::bad_alloc&) {
        // The status tells the failure; only its words could not be kept.
        ws.message_buffer.clear();
    }
    return status;
}

Status save_side_file(Workspace& ws, const std::string& path, std::string_view contents,
                      std::string_view failure_text) {
    const std::string problem = save_text_file(path, contents);
    if (problem.empty()) return Status::Ok;
    return side_file_failure(ws, Status::FileWrite, failure_text, path + ": " + problem);
}

} // namespace kiv
