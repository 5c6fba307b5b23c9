// Parameter files: staged reading into the Model and the Text_model, and writing.
#include "documents/parameter_file.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "documents/side_file.h"
#include "files/format_value.h"
#include "files/text_input.h"
#include "model/message_list.h"
#include "model/statement_edit.h"
#include "optim/optimisation_data.h"

namespace kiv {

namespace {

// A token the compiler reads back as the same one text parameter: no separator, no end of the
// statement, no comment and no preprocessor mark.
bool valid_text_parameter(std::string_view word) {
    return word.find_first_of(",;%#") == std::string_view::npos;
}

// What the lines of a file set, checked line by line and applied only once all fitted.
class ParameterStage {
  public:
    explicit ParameterStage(const Model& model) : model_(model) {}

    // Checks line number and stages what it sets; "" when it fits, else where it does not.
    std::string add_line(int number, std::string_view line);

    // Writes the staged values and texts into the Model and the statements of text. A failed
    // allocation throws before anything changed.
    void commit(Model& model, std::string& text);

  private:
    struct ValueChange {
        int block;
        int k; // the parameter, from 0; -1 for the input of a PAR block
        float value;
    };
    struct TextChange {
        int block;
        std::string word;
    };

    const Model& model_;
    std::vector<std::string_view> fields_;
    std::vector<ValueChange> values_;
    std::vector<TextChange> texts_;
};

std::string ParameterStage::add_line(int number, std::string_view line) {
    split_fields(line, fields_);
    if (fields_.empty()) return {};
    const std::string name(fields_[0]);
    const int block = find_block_exact(model_, name);
    if (block < 0 || size_t(block) >= model_.blocks.size())
        return format_message("Line %d: there is no block %s", number, name.c_str());
    const BlockRecord& record = model_.blocks[size_t(block)];
    const bool par = record.type == kPar;
    const int text_index = record.has_text_parameter ? text_parameter_index(record.type) : -1;
    const int needed = par ? 1 : record.param_count(); // a text parameter is a field too
    if (int(fields_.size()) - 1 < needed)
        return format_message("Line %d: too few fields for block %s (%d needed)", number,
                              name.c_str(), needed);
    size_t next = 1;
    for (int k = par ? -1 : 0; k < (par ? 0 : record.param_count()); ++k) {
        if (k >= 0 && k == text_index) continue;
        const std::string_view field = fields_[next++];
        // The field of a reference is any one token.
        if (!(par ? input_is_literal(record) : parameter_is_literal(record, k))) continue;
        float value = 0.0f;
        // The statement takes the value as text, and the language has no word for infinity.
        if (!parse_float(field, value) || !std::isfinite(value))
            return format_message("Line %d: '%s' is not a number", number,
                                  std::string(field).c_str());
        values_.push_back({block, k, value});
    }
    if (text_index >= 0) {
        const std::string_view word = fields_[next];
        if (!valid_text_parameter(word))
            return format_message("Line %d: '%s' is not a file, table or routine name", number,
                                  std::string(word).c_str());
        texts_.push_back({block, std::string(word)});
    }
    return {};
}

void ParameterStage::commit(Model& model, std::string& text) {
    std::vector<TextEdit> edits;
    for (const ValueChange& change : values_)
        if (auto edit =
                number_edit(text, model, change.block, change.k < 0 ? 0 : change.k, change.value))
            edits.push_back(std::move(*edit));
    std::vector<std::string> lowered; // the compiler keeps text parameters in lower case
    lowered.reserve(texts_.size());
    for (const TextChange& change : texts_) {
        const BlockTypeCode type = model.blocks[size_t(change.block)].type;
        if (auto edit =
                token_edit(text, model, change.block, text_parameter_index(type), change.word))
            edits.push_back(std::move(*edit));
        lowered.push_back(to_lower(change.word));
    }
    apply_text_edits(text, model, std::move(edits));
    // Nothing below allocates.
    for (const ValueChange& change : values_) {
        BlockRecord& record = model.blocks[size_t(change.block)];
        if (change.k < 0)
            record.inputs[0][0].value = change.value;
        else
            record.params[size_t(change.k)].value = change.value;
    }
    for (size_t i = 0; i < texts_.size(); ++i)
        model.blocks[size_t(texts_[i].block)].text_parameter.swap(lowered[i]);
}

// Lines held in memory, split at line ends.
class StringLines {
  public:
    explicit StringLines(std::string_view text) : rest_(text) {}
    bool next_line(std::string_view& line) {
        if (rest_.empty()) return false;
        const size_t end = std::min(rest_.find('\n'), rest_.size());
        line = rest_.substr(0, end);
        rest_.remove_prefix(std::min(end + 1, rest_.size()));
        return true;
    }
    bool failed() const { return false; }
    std::string problem() const { return {}; }

  private:
    std::string_view rest_;
};

// Stages every line of lines, then commits; the first line that does not fit, or a read error,
// ends the reading with nothing changed.
template <class Lines>
Status read_lines(Workspace& ws, std::string& text, Lines& lines, std::string_view where) {
    if (!ws.model.compiled)
        return side_file_failure(ws, Status::FileRead, kParameterFileInconsistentText);
    ParameterStage stage(ws.model);
    std::string_view line;
    for (int number = 1; lines.next_line(line); ++number) {
        const std::string problem = stage.add_line(number, line);
        if (!problem.empty())
            return side_file_failure(ws, Status::FileRead, kParameterFileInconsistentText, problem);
    }
    if (lines.failed())
        return side_file_failure(ws, Status::FileRead, "Parameter file could not be read",
                                 std::string(where) + ": " + lines.problem());
    stage.commit(ws.model, text);
    return Status::Ok;
}

// The field written for a parameter or PAR input that is not a literal.
std::string reference_field(const Model& model, int block) {
    return block >= 0 && block < model.block_count() ? model.names[size_t(block)].name : "*";
}

} // namespace

Status read_parameter_file(Workspace& ws, std::string& text, const std::string& path) {
    return run_side_file_operation(ws, [&] {
        LineReader file(path);
        if (!file.is_open())
            return side_file_failure(ws, Status::FileRead, kParameterFileNotOpenedText,
                                     path + ": " + file.problem());
        return read_lines(ws, text, file, path);
    });
}

Status read_parameter_lines(Workspace& ws, std::string& text, std::string_view lines) {
    return run_side_file_operation(ws, [&] {
        StringLines source(lines);
        return read_lines(ws, text, source, "");
    });
}

Status write_parameter_file(Workspace& ws, const std::string& path) {
    return run_side_file_operation(ws, [&] {
        const Model& model = ws.model;
        std::string out;
        for (size_t b = 0; b < model.blocks.size() && b < model.names.size(); ++b) {
            const BlockRecord& record = model.blocks[b];
            const bool par = record.type == kPar;
            if (!par && record.param_count() == 0) continue;
            const int text_index =
                record.has_text_parameter ? text_parameter_index(record.type) : -1;
            out += model.names[b].name;
            if (par) {
                out += ' ';
                if (input_is_literal(record))
                    out += format_value_trimmed(record.inputs[0][0].value, 10);
                else
                    out +=
                        reference_field(model, record.inputs.empty() || record.inputs[0].size() != 1
                                                   ? -1
                                                   : record.inputs[0][0].block);
            }
            for (int k = 0; !par && k < record.param_count(); ++k) {
                if (k == text_index) continue;
                out += ' ';
                out += parameter_is_literal(record, k)
                           ? format_value_trimmed(record.params[size_t(k)].value, 10)
                           : reference_field(model, record.params[size_t(k)].block);
            }
            if (text_index >= 0) {
                out += ' ';
                out += record.text_parameter;
            }
            out += '\n';
        }
        return save_side_file(ws, path, out, "Parameter file could not be written");
    });
}

} // namespace kiv
