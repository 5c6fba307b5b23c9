// Heading and records of the run file.
#include "engine/run_file_writer.h"

#include "files/format_value.h"
#include "model/message_list.h"
#include "model/model.h"
#include "model/signal.h"
#include "run_data/run_file.h"

namespace kiv {

namespace {

// Each value in a record is formatted to this width.
constexpr int kValueWidth = 10;
constexpr std::size_t kFieldWidth = kValueWidth + 2; // " %s " of a value, "%11.11s " of a name

// Gives the address of a block's output, or null for an index outside the model. A negative or
// too-large trigger index therefore leaves no trigger, and record then writes nothing.
const float* output_of(Model& model, int block) {
    return block >= 0 && block < model.block_count() ? &model.blocks[size_t(block)].output
                                                     : nullptr;
}

} // namespace

bool RunFileWriter::open(const RunFileSetup& setup, Model& model, std::string& problem) {
    if (!file_.open(setup.file_name, problem)) return false;
    trigger_ = output_of(model, setup.trigger_index);
    outputs_.clear();
    line_.clear();
    // A variable whose index is not a block is dropped from both the heading and outputs_, so
    // names and record fields keep the same count and order.
    for (const RunFileVariable& variable : setup.variables) {
        const float* output = output_of(model, variable.index);
        if (output == nullptr) continue;
        outputs_.push_back(output);
        line_ += format_message("%11.11s ", model.names[size_t(variable.index)].name.c_str());
    }
    line_ += "\n\n";
    file_.write(line_);
    // Records are made in this buffer during the run, which then allocates nothing.
    line_.reserve(outputs_.size() * kFieldWidth + 1);
    return true;
}

void RunFileWriter::record() {
    // No trigger, or a trigger that is off, writes nothing. Otherwise each output gives one field:
    // a space, the value at kValueWidth, then a space. That is the kFieldWidth that open reserved.
    if (trigger_ == nullptr || !is_on(*trigger_)) return;
    line_.clear();
    for (const float* output : outputs_) {
        line_ += ' ';
        line_ += format_value(*output, kValueWidth, number_);
        line_ += ' ';
    }
    line_ += '\n';
    file_.write(line_);
}

bool RunFileWriter::close(std::string& problem) {
    return file_.commit(problem);
}

} // namespace kiv
