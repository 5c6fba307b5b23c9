// A compiled model through run initialisation and a short run.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::fuzz::ShortRuns runs;
    kiv::fuzz::compile_and_run(runs, kiv::fuzz::as_text(data, size));
    return 0;
}
