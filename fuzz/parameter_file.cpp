// A parameter file of any content read into a compiled model and the text it came from, once as
// a file and once as lines in memory. A refused read leaves the Model and the text as they were;
// an accepted one leaves a text that still compiles.
#include <cstdlib>

#include "documents/parameter_file.h"
#include "fuzz_support.h"
#include "model/compiler.h"

namespace {

// Literals, references, text parameters before and after numbers, a superblock and a block of an
// include file, statements across lines and behind comments.
constexpr std::string_view kModel = "#define s(in: u) { h PAR 2; y u*h; }\n"
                                    "#include {parts.inc}\n"
                                    "% gains\n"
                                    "k PAR 1.5;\n"
                                    "r PAR k*2;\n"
                                    "\tg GAIN k par: 2;  % indented\n"
                                    "l LIM k par: % limits follow\n  r, 1e-7 3;\n"
                                    "f FNG k par: 0 1\n 1 Ramp;\n"
                                    "u USR k par: 0 0 1 Routine 5;\n"
                                    "v DPV k par: 0.5 0.5 1 note;\n"
                                    "i s k;\n"
                                    "y INT g + l + f + i.y + m par: 0;\n";

bool compiles(kiv::Workspace& ws, const std::string& text) {
    kiv::StringTextModel source{text};
    return kiv::compile_model(ws, source, ws.model_folder) == kiv::Status::Ok;
}

template <class Read> void read_and_check(Read read) {
    using namespace kiv;
    fuzz::ShortRuns runs;
    std::string text(kModel);
    if (!compiles(runs.ws, text)) std::abort();
    const std::string before = fuzz::model_snapshot(runs.ws.model);
    if (read(runs.ws, text) != Status::Ok) {
        if (text != kModel || fuzz::model_snapshot(runs.ws.model) != before) std::abort();
        return;
    }
    fuzz::ShortRuns again;
    if (!compiles(again.ws, text)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    fuzz::write_scratch("parts.inc", "m GAIN k par: 6;\n");
    const std::string_view input = fuzz::as_text(data, size);
    const std::string path = fuzz::write_scratch("model.par", input);
    read_and_check(
        [&](Workspace& ws, std::string& text) { return read_parameter_file(ws, text, path); });
    read_and_check(
        [&](Workspace& ws, std::string& text) { return read_parameter_lines(ws, text, input); });
    return 0;
}
