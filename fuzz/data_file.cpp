// A DAI data file of any content read line by line during a run.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    fuzz::ShortRuns runs;
    fuzz::write_scratch("data.ASC", fuzz::as_text(data, size));
    fuzz::compile_and_run(runs,
                          "t INT 1 par: 0;\nd DAI t par: 0 2 data;\ne DAI t par: -1 1 data;\n");
    return 0;
}
