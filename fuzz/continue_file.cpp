// A continue file of any content under a model that ran: the continue must refuse it or map it,
// never read past it.
#include "engine/run_driver.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    fuzz::ShortRuns runs;
    fuzz::compile_and_run(runs, "u INT 1 par: 0;\nd TDE u par: 0 1 0.3;\nz ZZZ u par: 0 1;\n"
                                "c COUNT u, 0 par: 3 1;\n");
    const std::string& path = runs.ws.continue_file.path();
    if (path.empty()) return 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    runs.host.polls = 0;
    static_cast<void>(RunModel(runs.ws, kRunContinueMark));
    return 0;
}
