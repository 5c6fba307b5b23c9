// The block-outputs listing, the capacity listing and the page header of printouts.
#include <algorithm>
#include <array>
#include <string_view>

#include "documents/reports.h"
#include "files/format_value.h"
#include "model/expression.h"
#include "model/limits.h"
#include "model/message_list.h"
#include "workspace/workspace.h"

namespace kiv {

namespace {

constexpr int kValueWidth = 10;

// One line of the listing: the block's output, the values of its inputs, its parameters.
void block_line(const Model& model, int b, std::string& value, std::string& out) {
    const BlockRecord& block = model.blocks[size_t(b)];
    out += format_message("%-15.15s: ", model.names[size_t(b)].name.c_str());
    out += format_value(block.output, kValueWidth, value);
    out += "; ";
    std::string ignored;
    for (int k = 0; k < block.input_count(); ++k) {
        if (k > 0) out += ", ";
        Status status = Status::Ok;
        // The status is not checked. Whatever evaluate_expression returns is printed.
        out += format_value(evaluate_expression(block.inputs[size_t(k)], status, ignored),
                            kValueWidth, value);
    }
    // The "; " closes a list of inputs: a block without inputs goes on to its parameters.
    if (block.param_count() > 0 && block.input_count() > 0) out += "; ";
    for (int k = 0; k < block.param_count(); ++k) {
        if (k > 0) out += ", ";
        out += format_value(parameter_value(block, k), kValueWidth, value);
    }
    out += '\n';
}

} // namespace

std::string block_outputs_listing(const Workspace& ws) {
    const Model& model = ws.model;
    std::string out;
    // The counts head the listing only for a compiled model. The outputs need a finished run.
    if (model.compiled) {
        // The time block is none of the blocks counted.
        const int blocks = model.block_count() - 1;
        // Discrete blocks are those calculated that are neither continuous nor constant. Example:
        // 20 calculated, 5 continuous and 3 constant give 12 discrete.
        const int calculated = model.evaluated_count;
        out += format_message("Blocks  : %5d  Not calculated: %5d  Calculated: %5d\n", blocks,
                              blocks - calculated, calculated);
        out += format_message(
            "Constant: %5d  Discrete      : %5d  Continuous: %5d\n\n", model.constant_count,
            calculated - model.continuous_count - model.constant_count, model.continuous_count);
    }
    // Without a run the listing is the counts, if any, and this notice.
    if (!ws.run.run_done) return out + "\n\nOutputs of variables not yet calculated";

    std::string value;
    out += "Name           :     output;     inputs; parameters\n\n";
    out += "time           : " + format_value(ws.run.time, kValueWidth, value) + "\n";
    // Blocks of the system's own begin with "_".
    std::vector<int> listed;
    // Only blocks in the evaluation order are listed. Each is a candidate, and a block with an
    // empty name is kept.
    for (int b : model.evaluation_order) {
        const std::string& name = model.names[size_t(b)].name;
        if (name.empty() || name[0] != '_') listed.push_back(b);
    }
    // The stable sort keeps evaluation order among blocks of equal name.
    std::stable_sort(listed.begin(), listed.end(), [&model](int a, int b) {
        return model.names[size_t(a)].name < model.names[size_t(b)].name;
    });
    for (int b : listed) block_line(model, b, value, out);
    return out;
}

// Labels and values are built as two parallel strings, one line each, so line i of values belongs
// to line i of labels.
CapacityListing capacity_listing(const Workspace& ws) {
    const Options& options = ws.options;
    const std::array<std::pair<const char*, int>, 15> capacities = {{
        {"Maximum number of blocks\n", kMaxBlocks},
        {"Maximum block name length\n", kMaxNameLength},
        {"Maximum number of blocks to optimize\n", kMaxOptVariables},
        {"Maximum number of 1-dimensional tables\n", kMaxTables1},
        {"Maximum number of 2-dimensional tables\n", kMaxTables2},
        {"Maximum operators/functions per expression\n", kMaxOperators},
        // An expression is bounded by its tokens, whatever their length.
        {"Max. number of characters per expression\n", kMaxTokens},
        {"Maximum number of parameters per block\n", kMaxParameters},
        {"Maximum number of inputs per block\n", kMaxInputs},
        {"Maximum number of graphic windows\n", kMaxGraphicWindows},
        {"Maximum number of superblocks\n", kMaxSuperblocks},
        {"Maximum number of memories\n", options.number_of_memories},
        {"Maximum number of points per memory\n", options.memory_size},
        {"Maximum number of RF blocks\n", options.number_of_rf_blocks},
        {"Maximum number of Timers\n", options.number_of_timers},
    }};
    CapacityListing listing;
    for (const auto& [label, value] : capacities) {
        listing.labels += label;
        // Each value ends with ":" and a line end, matching its label's line.
        listing.values += format_message("%d:\n", value);
    }
    const MemoryStatus memory = ws.host.memory_status();
    const std::array<std::pair<const char*, unsigned long>, 5> figures = {{
        {"Total Physical Memory [kB]\n", memory.total_physical_kb},
        {"Free Physical Memory [kB]\n", memory.free_physical_kb},
        {"Total Virtual Memory [kB]\n", memory.total_virtual_kb},
        {"Free Virtual Memory [kB]\n", memory.free_virtual_kb},
        {"Memory Load [%]", memory.load_percent},
    }};
    for (const auto& [label, value] : figures) {
        listing.labels += label;
        listing.values += format_message("%lu:\n", value);
    }
    // The last value has no line end, as its label has none.
    listing.values.pop_back();
    listing.release = "Release 1.00 March 1997";
    return listing;
}

PageHeader page_header(Printout printout, std::string_view document_title, const std::tm& printed,
                       int page) {
    // Indexed by the Printout value, so its four enumerators must keep this order.
    static constexpr std::array<std::string_view, 4> kPrefixes = {
        "KIV model text - ", "KIV messages - ", "KIV internal data - ", "KIV errors - "};
    PageHeader header;
    header.title = std::string(kPrefixes[size_t(printout)]) + std::string(document_title);
    char date[128];
    // strftime returns 0 when the text does not fit in 128 bytes, which gives an empty date.
    const size_t length = std::strftime(date, sizeof date, "%A, %b %d %Y, %H:%M", &printed);
    header.date.assign(date, length);
    header.page = "Page " + std::to_string(page);
    return header;
}

} // namespace kiv
