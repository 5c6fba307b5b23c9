// An initial-condition file of any content read into a compiled model. A refused read changes
// nothing and reports nothing; an accepted one changes only literal first parameters of the
// blocks that carry an initial condition, and a GEN block's literal second one.
#include <bit>
#include <cstdlib>

#include "documents/initial_condition_file.h"
#include "fuzz_support.h"
#include "model/compiler.h"

namespace {

bool may_change(const kiv::BlockRecord& record, int k) {
    return kiv::has_initial_condition(record.type) &&
           (k == 0 || (k == 1 && record.type == kiv::kGen));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    fuzz::ShortRuns runs;
    Workspace& ws = runs.ws;
    StringTextModel source{"k PAR 2;\n"
                           "a INT k par: 1;\n"
                           "b INT k par: k;\n"
                           "g GEN par: 0 0.5 1 1 1 0;\n"
                           "x GAIN a par: 3;\n"
                           "d TDE a par: 0 1 0.3;\n"
                           "z ZZZ a par: 0 1;\n"
                           "l INL a par: 0 -1 1;\n"};
    if (compile_model(ws, source, ws.model_folder) != Status::Ok) std::abort();
    const std::string snapshot = fuzz::model_snapshot(ws.model);
    const std::vector<BlockRecord> before = ws.model.blocks;
    std::vector<std::string> notices{"left from before"};
    const std::string path = fuzz::write_scratch("model.icn", fuzz::as_text(data, size));
    if (read_initial_condition_file(ws, path, notices) != Status::Ok) {
        if (!notices.empty() || fuzz::model_snapshot(ws.model) != snapshot) std::abort();
        return 0;
    }
    for (size_t b = 0; b < before.size(); ++b) {
        const BlockRecord& old = before[b];
        const BlockRecord& now = ws.model.blocks[b];
        for (size_t k = 0; k < old.params.size(); ++k) {
            const ParamEntry& p = old.params[k];
            const ParamEntry& q = now.params[k];
            if (p.kind != q.kind || p.block != q.block) std::abort();
            if (p.kind == kParamLiteral &&
                std::bit_cast<std::uint32_t>(p.value) != std::bit_cast<std::uint32_t>(q.value) &&
                !may_change(old, int(k)))
                std::abort();
        }
    }
    return 0;
}
