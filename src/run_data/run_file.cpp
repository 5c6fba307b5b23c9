// Looking the run-to-file blocks up in the Model.
#include "run_data/run_file.h"

#include "model/model.h"

namespace kiv {

namespace {

// Returns the index from find_block_exact either way. Only a negative index with
// UnknownRunFileName::Empty clears the name, so that slot then reads as empty.
int look_up(std::string& name, const Model& model, UnknownRunFileName unknown) {
    const int block = find_block_exact(model, name);
    if (block < 0 && unknown == UnknownRunFileName::Empty) name.clear();
    return block;
}

} // namespace

// Every index is overwritten, so no index from an earlier Model survives the lookup.
void look_up_run_file_blocks(RunFileSetup& setup, const Model& model, UnknownRunFileName unknown) {
    setup.trigger_index = look_up(setup.trigger_name, model, unknown);
    for (RunFileVariable& variable : setup.variables)
        variable.index = look_up(variable.name, model, unknown);
}

// The trigger comes first, then the known variables in slot order. Entries at -1 are skipped, so
// the result may be shorter than the slot count, or empty.
std::vector<int> run_file_blocks(const RunFileSetup& setup) {
    std::vector<int> blocks;
    if (setup.trigger_index >= 0) blocks.push_back(setup.trigger_index);
    for (const RunFileVariable& variable : setup.variables)
        if (variable.index >= 0) blocks.push_back(variable.index);
    return blocks;
}

// Always returns one more name than there are variable slots, the trigger first, empty names
// included.
std::vector<std::string> run_file_names(const RunFileSetup& setup) {
    std::vector<std::string> names{setup.trigger_name};
    for (const RunFileVariable& variable : setup.variables) names.push_back(variable.name);
    return names;
}

} // namespace kiv
