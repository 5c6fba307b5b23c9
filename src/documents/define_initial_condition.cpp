// Define Initial Condition: new parameter values from the state of the run.
#include "documents/define_initial_condition.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "documents/initial_condition_file.h"
#include "documents/side_file.h"
#include "model/expression.h"
#include "model/statement_edit.h"

namespace kiv {

namespace {

// One staged change: the block, the parameter index from 0 and its new value. Every value is found
// before the text or the Model changes.
struct NewValue {
    int block;
    int k; // parameter, from 0
    float value;
};

// A block with no real scratch values gives 0. Example: scratch 4.0 at run time 1.5 gives 2.5 for
// GEN's parameter 2.
float first_scratch(const BlockRecord& record) {
    return record.real_scratch.empty() ? 0.0f : record.real_scratch[0];
}

// The present value of input 1: its literal, the output it refers to, or the expression's value.
bool input_value(const BlockRecord& record, float& value) {
    if (record.inputs.empty()) return false;
    Status status = Status::Ok;
    std::string message;
    // The evaluation's message is dropped. Any status but Ok makes the caller stage nothing for
    // this block.
    value = evaluate_expression(record.inputs[0], status, message);
    return status == Status::Ok;
}

// The five types whose parameter 1 from_input derives from input, output and parameters, instead
// of copying the output.
bool computed_from_input(BlockTypeCode type) {
    return type == kDif || type == kPdc || type == kPdz || type == kPic || type == kPiz;
}

// Parameter 1 of the types computed from their input u, output y and parameters 2 to 4.
bool from_input(const BlockRecord& record, float& value) {
    float u = 0.0f;
    if (!input_value(record, u)) return false;
    const float y = record.output;
    const float p2 = parameter_value(record, 1);
    const float p3 = parameter_value(record, 2);
    const float p4 = parameter_value(record, 3);
    // Example: PIC with y = 5, p2 = 2 and u = 1.5 gives 5 - 2 * 1.5 = 2. PDC with p3 = 0 gives inf
    // or nan, which add_value drops.
    switch (record.type) {
    case kDif:
        value = u;
        break;
    case kPdc:
        value = y - p2 * u / p3;
        break;
    case kPdz:
        value = (u * p3 - y) / p4 + u;
        break;
    case kPic:
        value = y - p2 * u;
        break;
    // Only PIZ reaches here, since the loop calls from_input only for types computed_from_input
    // accepts.
    default: // kPiz
        value = y - (p3 + p4) * u;
        break;
    }
    return true;
}

void add_value(std::vector<NewValue>& values, int block, int k, float value) {
    // inf or nan would read as a name in the statement.
    if (std::isfinite(value)) values.push_back({block, k, value});
}

} // namespace

Status define_initial_condition(Workspace& ws, std::string& text) {
    return run_side_file_operation(ws, [&] {
        Model& model = ws.model;
        if (!model.compiled) return side_file_failure(ws, Status::ModelCheck, kNoDataModelText);
        if (!model.outputs_calculated)
            return side_file_failure(ws, Status::ModelCheck, kNoRunOutputsText);
        const float time = ws.run.time;
        std::vector<NewValue> values;
        // Each block of an initial-condition type may stage up to two values: parameter 2 for a
        // GEN block, then parameter 1.
        for (size_t b = 0; b < model.blocks.size(); ++b) {
            const BlockRecord& record = model.blocks[b];
            if (!has_initial_condition(record.type)) continue;
            const int block = int(b);
            // GEN's parameter 2 is staged before parameter 1's literal check, so it changes even
            // when parameter 1 is an expression.
            if (record.type == kGen && parameter_is_literal(record, 1))
                add_value(values, block, 1, first_scratch(record) - time);
            if (!parameter_is_literal(record, 0)) continue;
            float value = 0.0f;
            // Example: scratch 3.0 at time 3.5 gives -0.5, clamped to 0, so an event already due
            // gets 0.
            if (record.type == kDev)
                add_value(values, block, 0, std::max(0.0f, first_scratch(record) - time));
            else if (!computed_from_input(record.type))
                add_value(values, block, 0, record.output);
            else if (from_input(record, value))
                add_value(values, block, 0, value);
        }
        // All edits are built first and applied in one call. A value for which number_edit gives
        // nothing changes only the Model, not the text.
        std::vector<TextEdit> edits;
        for (const NewValue& change : values)
            if (auto edit = number_edit(text, model, change.block, change.k, change.value))
                edits.push_back(std::move(*edit));
        apply_text_edits(text, model, std::move(edits));
        // Nothing below allocates.
        for (const NewValue& change : values)
            model.blocks[size_t(change.block)].params[size_t(change.k)].value = change.value;
        return Status::Ok;
    });
}

} // namespace kiv
