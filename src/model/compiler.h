// The Text_model compiler: text in, a compiled and sorted Model (or the list of messages) out.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

class Workspace;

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

// Compiles the Text_model into workspace.model; include files are found relative to folder.
// Returns the engine status (0 when the model compiled); the messages are in workspace.messages.
int compile_model(Workspace& workspace, TextModelSource& text, const std::string& folder);

// Text_model lines are LF-terminated; CR characters are dropped when a file is read.
std::string strip_carriage_returns(std::string_view text);

} // namespace kiv
