// Failures of the side files, told through the message buffer.
#include "documents/side_file.h"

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

} // namespace kiv
