// Initial-condition files: staged reading into the Model, and writing.
#include "documents/initial_condition_file.h"

#include <cerrno>
#include <cstdlib>

#include "documents/side_file.h"
#include "files/format_value.h"
#include "files/text_input.h"
#include "model/message_list.h"
#include "optim/optimisation_data.h"

namespace kiv {

namespace {

// The whole field must be a base-10 integer. An empty field, trailing characters such as "12x", a
// strtol overflow (errno set) or a value outside 32-bit int range returns false and leaves value
// untouched. Example: "-7" gives -7.
bool parse_int(std::string_view field, int& value) {
    const std::string text(field);
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || number < INT32_MIN ||
        number > INT32_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

// One staged value, held until the whole file has been read. Only then are the values written into
// the Model.
struct InitialValue {
    int block;
    int k; // parameter, from 0
    float value;
};

} // namespace

bool has_initial_condition(BlockTypeCode type) {
    switch (type) {
    case kAbp:
    case kAlb:
    case kBondC:
    case kBondI:
    case kDai:
    case kDev:
    case kDif:
    case kFfl:
    case kGen:
    case kHys:
    case kInc:
    case kInf:
    case kInl:
    case kInr:
    case kInt:
    case kIntmod:
    case kMag:
    case kMaxr:
    case kMinr:
    case kMot:
    case kPdc:
    case kPdz:
    case kPic:
    case kPiz:
    case kQueue:
    case kSpl:
    case kTde:
    case kTdv:
    case kThy:
    case kZdl:
    case kZzl:
    case kZzz:
        return true;
    default:
        return false;
    }
}

Status read_initial_condition_file(Workspace& ws, const std::string& path,
                                   std::vector<std::string>& notices) {
    // Cleared first, so notices hold only this call's texts.
    notices.clear();
    const Status status = run_side_file_operation(ws, [&] {
        LineReader file(path);
        if (!file.is_open())
            return side_file_failure(ws, Status::FileRead, kInitialConditionsErrorText,
                                     path + ": " + file.problem());
        const Model& model = ws.model;
        std::vector<InitialValue> staged;
        std::vector<std::string_view> fields;
        std::string_view line;
        // number counts every line read, blank ones too, so a message names the line as it stands
        // in the file.
        for (int number = 1; file.next_line(line); ++number) {
            split_fields(line, fields);
            if (fields.empty()) continue;
            int type = 0;
            float values[2] = {};
            // Fields beyond the fourth are ignored.
            if (fields.size() < 4)
                return side_file_failure(
                    ws, Status::FileRead, kInitialConditionsErrorText,
                    format_message("Line %d: a name, a type and two values are needed", number));
            if (!parse_int(fields[1], type) || !parse_float(fields[2], values[0]) ||
                !parse_float(fields[3], values[1]))
                return side_file_failure(
                    ws, Status::FileRead, kInitialConditionsErrorText,
                    format_message("Line %d: the type or a value is not a number", number));
            const std::string name(fields[0]);
            const int block = find_block_exact(model, name);
            // The range check keeps the index inside model.blocks, whatever find_block_exact
            // gives.
            if (block < 0 || size_t(block) >= model.blocks.size()) {
                notices.push_back(format_message("Blockname '%s' is present in file\nbut does not "
                                                 "exist in current model.\n\nBlock is ignored",
                                                 name.c_str()));
                continue;
            }
            const BlockRecord& record = model.blocks[size_t(block)];
            // The file's integer type code is compared with the block's type code, as
            // write_initial_condition_file writes it.
            if (record.type != type) {
                notices.push_back(format_message(
                    "Type of block '%s' is different from that in file.\n\nBlock is ignored",
                    name.c_str()));
                continue;
            }
            // A matching block of a type without an initial condition is passed over without a
            // notice.
            if (!has_initial_condition(record.type)) continue;
            // A parameter given by an expression keeps it. Value 2 is used only for GEN.
            if (parameter_is_literal(record, 0)) staged.push_back({block, 0, values[0]});
            if (record.type == kGen && parameter_is_literal(record, 1))
                staged.push_back({block, 1, values[1]});
        }
        // A read error after some lines also discards everything staged, so the Model is
        // unchanged.
        if (file.failed())
            return side_file_failure(ws, Status::FileRead, kInitialConditionsErrorText,
                                     path + ": " + file.problem());
        // Applied in file order, so a block named on two lines keeps the later line's values.
        for (const InitialValue& change : staged)
            ws.model.blocks[size_t(change.block)].params[size_t(change.k)].value = change.value;
        return Status::Ok;
    });
    // On failure the notices are dropped, so only the failure reaches the caller.
    if (status != Status::Ok) notices.clear();
    return status;
}

Status write_initial_condition_file(Workspace& ws, const std::string& path) {
    return run_side_file_operation(ws, [&] {
        const Model& model = ws.model;
        std::string out;
        // Bounded by both vectors, so a block without a name entry is not written.
        for (size_t b = 0; b < model.blocks.size() && b < model.names.size(); ++b) {
            const BlockRecord& record = model.blocks[b];
            if (!has_initial_condition(record.type)) continue;
            out += model.names[b].name;
            out += ' ';
            // The type as its integer code, which read_initial_condition_file parses back with
            // parse_int.
            out += std::to_string(record.type);
            out += ' ';
            out += format_value_trimmed(parameter_value(record, 0), 10);
            out += ' ';
            out +=
                format_value_trimmed(record.type == kGen ? parameter_value(record, 1) : 0.0f, 10);
            out += '\n';
        }
        return save_side_file(ws, path, out, "Initial condition file could not be written");
    });
}

} // namespace kiv
