// Workspace construction and the compilation of a Text_model with everything around it.
#include "workspace/workspace.h"

#include <new>

#include "blocks/categories.h"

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

// The compilation itself, with the settings and names the workspace holds.
void compile_into(Workspace& ws, TextModelSource& text, const std::string& folder) {
    CompileRequest request;
    request.folder = folder;
    request.full_optimization = ws.options.full_optimization;
    request.auto_insert = ws.options.auto_insert_als;
    request.als_accuracy = ws.options.global_als_accuracy;
    request.als_step = ws.options.global_als_step;
    request.run_file_blocks = ws.run_file_blocks;
    request.optimisation_run = ws.optimisation_run;
    request.criterion_name = ws.criterion_name;
    for (const MemoryRecord& memory : ws.memories.records)
        request.memory_blocks.push_back(memory.assigned_name);
    request.time = &ws.run.time;
    WorkspaceCompilerServices services(ws);
    ws.status = compile_text_model(ws.model, ws.messages, text, request, services);
    resolve_memory_blocks(ws.memories, ws.model);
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

} // namespace kiv
