// A Data_model file with bytes changed: the input is a list of three-byte changes (an offset of
// 16 bits, then a byte XORed into the file there) over the file of a model that ran. The read
// must refuse the file or load a model that runs, saves, and reads back to the same bytes.
#include <cstdlib>

#include "documents/data_model_file.h"
#include "engine/run_driver.h"
#include "fuzz_support.h"

namespace {

// The unchanged file: states in several groups, a timer, a table, a broken algebraic loop.
const std::string& original() {
    static const std::string bytes = [] {
        using namespace kiv;
        fuzz::ShortRuns runs;
        std::string message;
        fuzz::write_scratch("curve.asc", "0\n1\n4\n");
        static_cast<void>(load_table_file(runs.ws.tables, "curve",
                                          fuzz::scratch_folder() + "/curve.asc", message));
        static_cast<void>(resize_memories(runs.ws.memories, 2, 4));
        fuzz::compile_and_run(runs, "k PAR 2;\nx INT -k*x + u par: 1;\nl INL x par: 0 -1 1;\n"
                                    "u FNG time par: 0 1 1 curve;\nd TDE x par: 0 1 0.3;\n"
                                    "z ZZZ x par: 0 1;\ny1 ADD u, y2;\ny2 GAIN y1 par: 0.5;\n"
                                    "v DPV x par: 0.5 0.5 1 note;\n");
        const std::string path = fuzz::scratch_folder() + "/original.mod";
        static_cast<void>(put_defaults(runs.ws, path, kFileDataModelContents, 0));
        return fuzz::file_contents(path);
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    std::string bytes = original();
    if (bytes.empty()) return 0;
    for (std::size_t k = 0; k + 3 <= size; k += 3)
        bytes[(std::size_t(data[k]) | std::size_t(data[k + 1]) << 8) % bytes.size()] ^=
            char(data[k + 2]);
    const std::string path = fuzz::write_scratch("changed.mod", bytes);

    fuzz::ShortRuns runs;
    const int result = get_defaults(runs.ws, path, kFileDataModelContents, 0);
    if ((result & ~kReadNotice) != kReadDataModel && (result & ~kReadNotice) != kReadContents)
        return 0;
    // What was accepted saves and reads back as it was.
    const std::string saved = fuzz::scratch_folder() + "/saved.mod";
    if (put_defaults(runs.ws, saved, kFileDataModelContents, 0) != 0) std::abort();
    fuzz::ShortRuns again;
    if (get_defaults(again.ws, saved, kFileDataModelContents, 0) != kReadContents) std::abort();
    const std::string resaved = fuzz::scratch_folder() + "/resaved.mod";
    if (put_defaults(again.ws, resaved, kFileDataModelContents, 0) != 0 ||
        fuzz::file_contents(resaved) != fuzz::file_contents(saved))
        std::abort();
    runs.host.polls = 0;
    static_cast<void>(RunModel(runs.ws, kRunFresh));
    return 0;
}
