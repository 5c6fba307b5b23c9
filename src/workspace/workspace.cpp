// Workspace construction and the compilation of a Text_model with everything around it.
#include "workspace/workspace.h"

#include <new>

#include "blocks/categories.h"
#include "model/sorter.h"

namespace kiv {

namespace {

// The compiler's view of the workspace: the superblock file and the host's progress display.
class WorkspaceCompilerServices : public CompilerServices {
  public:
    explicit WorkspaceCompilerServices(Workspace& ws) : ws_(ws) {}
    const std::string& superblock_file() override { return ws_.superblock_file.path(); }
    void compile_status(const CompileStatus& status) override { ws_.host.compile_status(status); }
    void too_many_errors() override {
        ws_.host.message_box("Maximum number of errors exceeded,\nCompilation terminated",
                             MessageIcon::Error);
    }

  private:
    Workspace& ws_;
};

// The settings and outside facts a compilation and a later sort both take into account.
SortRequest sort_settings(const Workspace& ws) {
    SortRequest request;
    request.full_optimization = ws.options.full_optimization;
    request.auto_insert = ws.options.auto_insert_als;
    request.als_accuracy = ws.options.global_als_accuracy;
    request.als_step = ws.options.global_als_step;
    request.optimisation_run = ws.optimisation_run;
    return request;
}

// The compilation itself, with the settings and names the workspace holds.
void compile_into(Workspace& ws, TextModelSource& text, const std::string& folder) {
    CompileRequest request;
    request.folder = folder;
    request.sort = sort_settings(ws);
    request.criterion_name = ws.optimisation.criterion_name;
    for (const MemoryRecord& memory : ws.memories.records)
        request.memory_blocks.push_back(memory.assigned_name);
    request.run_file_blocks = run_file_names(ws.run_file);
    request.time = &ws.run.time;
    WorkspaceCompilerServices services(ws);
    ws.status = compile_text_model(ws.model, ws.messages, text, request, services);
    resolve_memory_blocks(ws.memories, ws.model);
    look_up_run_file_blocks(ws.run_file, ws.model, UnknownRunFileName::Keep);
}

} // namespace

Workspace::Workspace(Host& h) : RunData(h), superblock_file(h, "~kivsup") {}

Status compile_model(Workspace& ws, TextModelSource& text, const std::string& folder) {
    // The libraries of the old model go before its blocks do.
    clear_user_blocks(ws);
    try {
        compile_into(ws, text, folder);
    } catch (const std::bad_alloc&) {
        ws.model.reset();
        ws.messages.clear();
        ws.status = Status::OutOfMemory;
        report_out_of_memory(ws.messages, "KIV/c out of memory\n");
    }
    return ws.status;
}

Status sort_model_again(Workspace& ws) {
    Model& model = ws.model;
    SortRequest request = sort_settings(ws);
    request.criterion_block = model.criterion_block;
    request.run_file_blocks = run_file_blocks(ws.run_file);
    for (const MemoryRecord& memory : ws.memories.records) {
        if (memory.assigned_block < 0 || memory.assigned_block >= model.block_count()) continue;
        request.assigned_to_memory.resize(size_t(model.block_count()), 0);
        request.assigned_to_memory[size_t(memory.assigned_block)] = 1;
    }
    const Status status = sort_model(model, request, ws.messages);
    if (status == Status::Ok) resolve_references(model, &ws.run.time);
    return status;
}

OptimisationOutcome start_optimisation(Workspace& ws, OptimisationResult& result) {
    OptimisationData& data = ws.optimisation;
    const int variables = validate_variables(data, ws.model);
    if (data.criterion_index < 0 || variables == 0) return OptimisationOutcome::NotStarted;

    ws.messages.clear();
    ws.optimisation_run = true;
    ws.model.criterion_block = data.criterion_index;
    // With the flag set the criterion is needed and memories alone no longer keep blocks.
    const bool sorted = ws.options.full_optimization && !failed(ws.status);
    if (sorted) ws.status = sort_model_again(ws);
    if (!failed(ws.status)) result = run_optimiser(ws, data);
    ws.optimisation_run = false;
    // Sorted back whatever the last run left, so that later runs evaluate what they show.
    if (sorted) {
        const Status status = sort_model_again(ws);
        if (!failed(ws.status)) ws.status = status;
    }
    if (!failed(ws.status)) ws.status = Status::Ok;
    return ws.messages.empty() ? OptimisationOutcome::Finished : OptimisationOutcome::RunErrors;
}

} // namespace kiv
