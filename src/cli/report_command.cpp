// kiv report: the settings report, the block-outputs listing after a run, or the capacities, on
// stdout; every option of kiv run reads and saves files around it.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "cli/commands.h"
#include "cli/run_options.h"
#include "cli/run_session.h"
#include "documents/reports.h"

namespace kiv::cli {

namespace {

// The next line of text from start, without its line end.
std::string_view next_line(std::string_view text, size_t& start) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    return line;
}

// The two columns of the listing side by side, the labels padded to one width.
std::string capacity_text(const CapacityListing& listing) {
    size_t width = 0;
    for (size_t at = 0; at < listing.labels.size();)
        width = std::max(width, next_line(listing.labels, at).size());
    std::string text;
    size_t label_at = 0;
    size_t value_at = 0;
    while (label_at < listing.labels.size()) {
        const std::string_view label = next_line(listing.labels, label_at);
        std::string_view value = next_line(listing.values, value_at);
        if (value.ends_with(':')) value.remove_suffix(1);
        text += std::string(label) + std::string(width + 2 - label.size(), ' ');
        text += std::string(value) + '\n';
    }
    return text + listing.release + '\n';
}

} // namespace

int report_command(const std::vector<std::string>& args) {
    RunRequest request;
    if (const std::string error = parse_run_arguments(args, Command::Report, request);
        !error.empty())
        return usage_error(error);
    RunSession session(request, Command::Report);
    if (const int prepared = session.prepare(); prepared != kExitOk) return prepared;
    int status = kExitOk;
    if (request.report == Report::BlockOutputs) {
        status = session.run();
        if (status == kExitErrors || status == kExitUsage) return status;
    }
    if (const int finished = session.finish(); finished != kExitOk) return finished;
    Workspace& ws = session.workspace();
    std::string text;
    switch (request.report) {
    case Report::None:
    case Report::Settings:
        text = settings_report(ws);
        break;
    case Report::BlockOutputs:
        text = block_outputs_listing(ws);
        break;
    case Report::Capacities:
        text = capacity_text(capacity_listing(ws));
        break;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return status;
}

} // namespace kiv::cli
