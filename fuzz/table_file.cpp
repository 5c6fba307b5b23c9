// A table file of any content read into a table, then used by a function generator.
#include "fuzz_support.h"
#include "run_data/table_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    fuzz::ShortRuns runs;
    const std::string path = fuzz::write_scratch("table.asc", fuzz::as_text(data, size));
    std::string message;
    if (load_table_file(runs.ws.tables, "t", path, message) != Status::Ok) return 0;
    fuzz::compile_and_run(runs,
                          "x INT 1 par: 0;\nf FNG x par: 0 1 1 t;\ng FNG2 x, x par: 0 1 0 1 t;\n");
    return 0;
}
