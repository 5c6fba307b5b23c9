// The Text_model compiler: text in, a compiled and sorted Model (or the list of messages) out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "model/message_list.h"
#include "model/model.h"
#include "model/sorter.h"

namespace kiv {

// Where the compiler reads the Text_model from: the editor's text, or a string.
class TextModelSource {
  public:
    virtual ~TextModelSource() = default;
    // Up to count characters from position on; fewer (or none) at the end of the text.
    virtual std::string fetch(std::size_t position, std::size_t count) = 0;
};

class StringTextModel : public TextModelSource {
  public:
    explicit StringTextModel(std::string text) : text_(std::move(text)) {}
    std::string fetch(std::size_t position, std::size_t count) override {
        return position >= text_.size() ? std::string() : text_.substr(position, count);
    }

  private:
    std::string text_;
};

// What the compiler asks of its surroundings while it works.
class CompilerServices {
  public:
    virtual ~CompilerServices() = default;
    // The file superblock expansions pass through; "" when none can be made.
    virtual const std::string& superblock_file() = 0;
    // Progress of the compilation; called often.
    virtual void compile_status(const CompileStatus& status) = 0;
    // The message list filled up and the compilation ends early.
    virtual void too_many_errors() = 0;
};

// The settings and outside facts a compilation takes into account.
struct CompileRequest {
    std::string folder; // include files are found relative to it
    // How the model is sorted; its criterion block, memory marks and run-to-file blocks come
    // from the names below.
    SortRequest sort;
    std::string criterion_name;
    std::vector<std::string> memory_blocks;   // the names assigned to memories, kept evaluated
    std::vector<std::string> run_file_blocks; // the run-to-file names, kept evaluated
    const float* time = nullptr;              // what references to the block "time" read
};

// Compiles the Text_model into model. Returns the engine status (0 when the model compiled);
// the messages are in messages.
Status compile_text_model(Model& model, MessageList& messages, TextModelSource& text,
                          const CompileRequest& request, CompilerServices& services);

// Text_model lines are LF-terminated: when a file is read, a CR LF pair and a lone CR each
// become one LF.
std::string normalise_line_ends(std::string_view text);

} // namespace kiv
