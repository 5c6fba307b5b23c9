// The reports of the model and its settings: the settings report, the block-outputs listing,
// the capacity and memory-status listing, and the header of every printed page. Texts are
// Latin-1 bytes, as the model text is.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace kiv {

class Workspace;

// The settings report ("P&rint Settings..."): integration, timers, output, run-to-file,
// optimisation and tables. The run-to-file names are looked up again on the way, and those that
// name no block are emptied.
std::string settings_report(Workspace& workspace);

// The block-outputs listing ("&Block Outputs") for the Message Window: the block counts, then
// every calculated block with its output, input values and parameter values, sorted by name.
std::string block_outputs_listing(const Workspace& workspace);

// The capacities and the machine's memory (the About box): labels and values line by line, to
// be shown in two aligned columns, and the release line under them.
struct CapacityListing {
    std::string labels;
    std::string values;
    std::string release;
};
CapacityListing capacity_listing(const Workspace& workspace);

// What is printed; each has its own header prefix.
enum class Printout { ModelText, Messages, InternalData, Errors };

// The header of every printed page: the title line (prefix and document title) above the rule,
// under it the print date at the left and the page number at the right.
struct PageHeader {
    std::string title;
    std::string date;
    std::string page;
};
PageHeader page_header(Printout printout, std::string_view document_title, const std::tm& printed,
                       int page);

} // namespace kiv
