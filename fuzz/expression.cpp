// One input expression over three blocks: compiled, then evaluated by both evaluators and folded,
// which must agree on the status.
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "model/compiler.h"
#include "model/expression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    TestHost host;
    Workspace ws(host);
    // Three fixed blocks the expression can name. This text must compile, so failure aborts.
    StringTextModel blocks("a 1.5;\nb -2;\nc 0;\n");
    if (compile_model(ws, blocks, "") != Status::Ok) std::abort();

    Postfix postfix;
    std::vector<int> referenced;
    // Inputs that do not compile are dropped; only a valid postfix goes on to evaluation.
    if (compile_expression(fuzz::as_text(data, size), ws.model, postfix, referenced).status !=
        Status::Ok)
        return 0;
    // Points each block reference at run time or at that block's output, so both evaluators read
    // live values.
    for (Operand& operand : postfix) {
        if (operand.kind != kOperandReference) continue;
        operand.kind = kOperandResolved;
        operand.source = operand.block == ws.model.time_index
                             ? &ws.run.time
                             : &ws.model.blocks[size_t(operand.block)].output;
    }
    Status general = Status::Ok;
    Status bound = Status::Ok;
    std::string message;
    static_cast<void>(evaluate_expression(postfix, general, message));
    // bind_codes works on a copy, so the postfix that is folded afterwards keeps its original
    // operands.
    Postfix fast = postfix;
    bind_codes(fast);
    static_cast<void>(evaluate_bound(fast, bound, message));
    // Any disagreement in status between the two evaluators aborts the run so the fuzzer records
    // it.
    if (general != bound) std::abort();
    // Folding and printing run only to exercise them; their results are discarded.
    static_cast<void>(fold_constants(postfix));
    static_cast<void>(postfix_to_string(postfix, ws.model));
    return 0;
}
