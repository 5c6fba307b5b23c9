// Looking the run-to-file blocks up in the Model.
#include "run_data/run_file.h"

#include "model/model.h"

namespace kiv {

namespace {

int look_up(std::string& name, const Model& model, UnknownRunFileName unknown) {
    const int block = find_block_exact(model, name);
    if (block < 0 && unknown == UnknownRunFileName::Empty) name.clear();
    return block;
}

} // namespace

void look_up_run_file_blocks(RunFileSpec& spec, const Model& model, UnknownRunFileName unknown) {
    spec.trigger_index = look_up(spec.trigger_name, model, unknown);
    for (RunFileVariable& variable : spec.variables)
        variable.index = look_up(variable.name, model, unknown);
}

std::vector<int> run_file_blocks(const RunFileSpec& spec) {
    std::vector<int> blocks;
    if (spec.trigger_index >= 0) blocks.push_back(spec.trigger_index);
    for (const RunFileVariable& variable : spec.variables)
        if (variable.index >= 0) blocks.push_back(variable.index);
    return blocks;
}

std::vector<std::string> run_file_names(const RunFileSpec& spec) {
    std::vector<std::string> names{spec.trigger_name};
    for (const RunFileVariable& variable : spec.variables) names.push_back(variable.name);
    return names;
}

} // namespace kiv
