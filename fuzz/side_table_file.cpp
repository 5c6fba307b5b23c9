// A table file of any content read into a 1-dimensional and into a 2-dimensional table of fixed
// size. A refused read leaves both tables as they were; an accepted one keeps the sizes, and the
// table saved, read back and saved again gives the same file.
#include <cstdlib>
#include <cstring>

#include "documents/table_file.h"
#include "fuzz_support.h"
#include "run_data/table_store.h"

namespace {

struct Tables : kiv::fuzz::ShortRuns {
    Tables() {
        if (kiv::create_table1(ws.tables, 0, "line", 5) != 0 ||
            kiv::create_table2(ws.tables, 0, "grid", 3, 4) != 0)
            std::abort();
        ws.tables.one[0].values.assign(5, 9.0f);
        ws.tables.two[0].cells.assign(12, 9.0f);
    }
    std::vector<float> values() const {
        std::vector<float> all = ws.tables.one[0].values;
        all.insert(all.end(), ws.tables.two[0].cells.begin(), ws.tables.two[0].cells.end());
        return all;
    }
};

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    const std::string path = fuzz::write_scratch("table.asc", fuzz::as_text(data, size));
    for (int table = 0; table < 2; ++table) {
        Tables tables;
        const std::vector<float> before = tables.values();
        if (read_table_file(tables.ws, table, path) != Status::Ok) {
            if (!same_bits(tables.values(), before) || tables.ws.message_buffer.empty())
                std::abort();
            continue;
        }
        if (tables.values().size() != before.size()) std::abort();
        const std::string saved = fuzz::scratch_folder() + "/saved.asc";
        const std::string resaved = fuzz::scratch_folder() + "/resaved.asc";
        Tables again;
        if (write_table_file(tables.ws, table, saved) != Status::Ok ||
            read_table_file(again.ws, table, saved) != Status::Ok ||
            write_table_file(again.ws, table, resaved) != Status::Ok ||
            fuzz::file_contents(saved) != fuzz::file_contents(resaved))
            std::abort();
    }
    return 0;
}
