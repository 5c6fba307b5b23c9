// A memory file of any content: its headings, then its rows read into the memories column after
// column. A refused read changes no memory; an accepted one fills the paired memories, and what
// they hold saves and reads back to the same values.
#include <cstdio>
#include <cstdlib>

#include "documents/memory_file.h"
#include "fuzz_support.h"
#include "model/compiler.h"
#include "results/memory.h"

namespace {

struct FilledMemories : kiv::fuzz::ShortRuns {
    FilledMemories() {
        kiv::StringTextModel source{"x INT 1 par: 0;\ny GAIN x par: 2;\n"};
        // Fewer points than rows in many inputs, so that the rows past them are left unread.
        if (kiv::compile_model(ws, source, ws.model_folder) != kiv::Status::Ok ||
            !kiv::resize_memories(ws.memories, 3, 4))
            std::abort();
    }
    // Names, blocks, rings and points, each point as "%.9g" writes it.
    std::string contents() const {
        std::string out;
        char number[32];
        for (const kiv::MemoryRecord& m : ws.memories.records) {
            out += m.stored_name + " " + std::to_string(m.stored_block) + " " +
                   std::to_string(m.start_index) + " " + std::to_string(m.write_index);
            for (float v : m.values) {
                std::snprintf(number, sizeof number, " %.9g", double(v));
                out += number;
            }
            out += '\n';
        }
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    FilledMemories memories;
    Workspace& ws = memories.ws;
    const std::string path = fuzz::write_scratch("run.mem", fuzz::as_text(data, size));
    std::vector<std::string> columns;
    if (read_memory_headings(ws, path, columns) != Status::Ok) {
        if (ws.message_buffer.empty()) std::abort();
        return 0;
    }
    const std::string before = memories.contents();
    const int count = ws.memories.count();
    if (read_memory_file(ws, path, {{int(columns.size()), 0}}) == Status::Ok ||
        memories.contents() != before)
        std::abort();
    if (read_memory_file(ws, path, pair_in_order(int(columns.size()), count)) != Status::Ok) {
        if (memories.contents() != before) std::abort();
        return 0;
    }
    for (int m = 0; m < std::min(int(columns.size()), count); ++m) {
        const MemoryRecord& record = ws.memories.records[size_t(m)];
        if (record.stored_name != columns[size_t(m)] ||
            record.values.size() != size_t(ws.memories.memory_size) ||
            record.write_index >= ws.memories.memory_size)
            std::abort();
    }
    const std::string saved = fuzz::scratch_folder() + "/saved.mem";
    if (write_memory_file(ws, saved) != Status::Ok) std::abort();
    FilledMemories again;
    if (read_memory_file(again.ws, saved, pair_in_order(int(columns.size()), count)) !=
            Status::Ok ||
        again.contents() != memories.contents())
        std::abort();
    return 0;
}
