// Constant folding: operators whose operands are all literals become one literal.
#include "model/expression_internal.h"

namespace kiv {

// Compacts the array in place in one pass. Each token is copied down to slot kept, and an operator
// whose operands are the literals just below it writes its result into the first of them. Results
// stay literals, so "2 3 + 4 *" gives 5 and then 20 in the same pass. Only kind, op and value are
// read; dispatch codes are left as they were.
bool fold_constants(Postfix& postfix) {
    const auto is_literal = [&](size_t i) { return postfix[i].kind == kOperandLiteral; };
    bool folded = false;
    size_t kept = 0;
    for (size_t i = 0; i < postfix.size(); ++i) {
        const Operand token = postfix[i];
        postfix[kept++] = token;
        if (token.kind != kOperandOperator) continue;
        const int arity = operator_arity(token.op);
        if (arity == 1 && kept >= 2 && is_literal(kept - 2)) {
            postfix[kept - 2].value = apply_unary(token.op, postfix[kept - 2].value);
            kept -= 1;
            folded = true;
        } else if (arity == 2 && kept >= 3 && is_literal(kept - 2) && is_literal(kept - 3)) {
            postfix[kept - 3].value =
                apply_binary(token.op, postfix[kept - 3].value, postfix[kept - 2].value);
            kept -= 2;
            folded = true;
        }
    }
    postfix.resize(kept);
    return folded;
}

} // namespace kiv
