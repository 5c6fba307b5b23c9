// put_defaults: the settings, the Data_model and the memory contents, in file order. Pointer
// fields of the record images are written as zeros: a reader rebuilds them from block indices.
#include <algorithm>
#include <string_view>

#include "documents/data_model_file.h"
#include "documents/data_model_layout.h"
#include "files/binary_io.h"
#include "model/message_list.h"

namespace kiv {

namespace {

using namespace data_model_layout;

constexpr std::int32_t kNoPointer = 0;

// The string, cut to leave room for its NUL, then zeros up to the width.
void fixed_text(BinaryWriter& out, std::string_view text, std::size_t width) {
    // Keeps at most width - 1 characters so at least one zero byte always follows. With width 8,
    // "ABCDEFGHIJ" becomes "ABCDEFG" plus one zero, and "AB" becomes "AB" plus six zeros.
    text = text.substr(0, width - 1);
    out.text(text);
    static constexpr std::array<std::uint8_t, 260> kZeros{};
    // Zeros go out in chunks of at most 260 bytes, so any width works. With width 600 and a 5-byte
    // text, the loop writes 260, 260, then 75 zeros.
    for (std::size_t left = width - text.size(); left > 0;) {
        const std::size_t n = std::min(left, kZeros.size());
        out.bytes(std::span(kZeros.data(), n));
        left -= n;
    }
}

// Writes a 32-bit length, then the bytes with no terminator. An empty string writes only the count
// 0.
void counted_text(BinaryWriter& out, std::string_view text) {
    out.count32(text.size());
    out.text(text);
}

// The count excludes the trailing NUL. "AB" writes count 2, 'A', 'B', 0, which is seven bytes.
void counted_text_with_nul(BinaryWriter& out, std::string_view text) {
    counted_text(out, text);
    out.bytes(std::array<std::uint8_t, 1>{0});
}

// Writes kPadding zero bytes, because the empty text leaves the whole width to be zero-filled.
void padding(BinaryWriter& out) {
    fixed_text(out, "", kPadding);
}

void word(BinaryWriter& out, bool on) {
    // Booleans take a full 32-bit word, holding 1 or 0.
    out.i32(on ? 1 : 0);
}

// A name as the block spells it when index names a block, so that a reload finds it by exact
// comparison; the name as held otherwise.
std::string_view block_spelling(const Model& model, int index, std::string_view held) {
    // A negative or too-large index, such as -1 for an unused slot, falls back to the held name.
    return index >= 0 && index < model.block_count() ? model.names[size_t(index)].name : held;
}

std::int32_t colour_word(Colour c) {
    // Red takes the lowest bits, green is shifted by 8 and blue by 16. Red 1, green 2, blue 3
    // gives 1 + 512 + 196608 = 197121.
    return std::int32_t(c.red) | std::int32_t(c.green) << 8 | std::int32_t(c.blue) << 16;
}

// Borrows the output stream and the workspace and writes nothing of its own accord. put_defaults
// calls settings, then data_model, then contents, and only as far as the option asks. The private
// helpers each write one record kind in the exact byte order a reader expects.
class SectionWriter {
  public:
    SectionWriter(BinaryWriter& out, const Workspace& ws) : out_(out), ws_(ws) {}

    void settings(int option);
    void data_model(int option, std::int32_t checksum);
    void contents();

  private:
    void memory_settings(const MemoryRecord& m);
    void optimisation(int option);
    void options_tail();
    void block(const BlockRecord& b);
    void operands(const Postfix& postfix);
    void references(const ReferenceList& list);
    void name_entry(const NameEntry& entry);
    void tables();
    void engine_arrays();
    void run_file();

    BinaryWriter& out_;
    const Workspace& ws_;
};

void SectionWriter::settings(int option) {
    const Options& o = ws_.options;
    fixed_text(out_, kVersion, kVersionField);
    out_.f32(o.final_time);
    out_.f32(o.integration_interval);
    // The step comes from the run state, not from the options, unlike the neighbouring interval
    // fields.
    out_.f32(ws_.run.step);
    out_.f32(o.print_interval);
    out_.i32(static_cast<std::int32_t>(o.integration_method));
    out_.f32(o.variable_step_error);
    out_.f32(o.minimum_step);
    out_.f32(o.maximum_step);
    out_.f32(ws_.run.timers.base_step);
    // Each list is written as its count followed by its elements, so a reader sizes the list
    // before reading it.
    out_.count32(ws_.run.timers.slots.size());
    for (const Timer& timer : ws_.run.timers.slots) out_.i32(timer.ratio);
    out_.count32(ws_.memories.records.size());
    for (const MemoryRecord& m : ws_.memories.records) memory_settings(m);
    // The name pairs follow only after all numeric memory records, two names per record in record
    // order. They are not interleaved with the numbers.
    if (option != kFileSettings) {
        for (const MemoryRecord& m : ws_.memories.records) {
            fixed_text(out_, block_spelling(ws_.model, m.assigned_block, m.assigned_name),
                       kNameField);
            fixed_text(out_, block_spelling(ws_.model, m.stored_block, m.stored_name), kNameField);
        }
    }
    optimisation(option);
    options_tail();
    padding(out_);
}

void SectionWriter::memory_settings(const MemoryRecord& m) {
    out_.i32(m.window);
    out_.i32(m.assigned_block);
    out_.i32(m.stored_block);
    out_.f32(m.minimum);
    out_.f32(m.maximum);
    out_.i32(colour_word(m.colour));
    word(out_, m.hold);
    word(out_, m.legend_time);
    word(out_, m.legend_xy);
    out_.i32(static_cast<std::int32_t>(m.xy_role));
    out_.i32(m.start_index);
    out_.i32(m.write_index);
    word(out_, m.wrapped);
    out_.f32(m.last_time);
    out_.f32(m.storage_interval);
    out_.i32(m.line_style);
}

void SectionWriter::optimisation(int option) {
    const OptimisationData& data = ws_.optimisation;
    out_.f32(data.step_size);
    out_.i32(data.max_iterations);
    out_.f32(data.accuracy);
    out_.i32(static_cast<std::int32_t>(data.method));
    out_.count32(data.variables.size());
    for (const OptVariable& v : data.variables) {
        // The block index is stored as 16 bits, then two zero bytes fill the 32-bit slot.
        out_.u16(v.block);
        out_.u16(0);
        out_.f32(v.min);
        out_.f32(v.max);
        out_.f32(v.gain);
        // An unused variable passes -1, so its held name is written rather than a block's
        // spelling.
        const int index = v.in_use() ? int(v.block) : -1;
        fixed_text(out_, block_spelling(ws_.model, index, v.name), kVariableNameField);
    }
    // The criterion is only written when a data model follows; a settings-only file omits it.
    if (option != kFileSettings) {
        out_.i32(data.criterion_index);
        fixed_text(out_, block_spelling(ws_.model, data.criterion_index, data.criterion_name),
                   kNameField);
    }
}

void SectionWriter::options_tail() {
    const Options& o = ws_.options;
    const ReservedFileFields& reserved = ws_.reserved_file_fields;
    word(out_, o.auto_insert_als);
    out_.f32(o.global_als_accuracy);
    out_.f32(o.global_als_step);
    word(out_, o.full_optimization);
    word(out_, o.auto_compile);
    // These nine flags are written in this fixed order, one word each, so the reader must use the
    // same order.
    for (const bool on :
         {o.markers, o.numerical_values, o.grid, o.auto_scaling, o.erase_before_draw,
          o.figure_flag_a, o.black_white_print, o.figure_flag_b, o.thick_lines})
        word(out_, on);
    out_.i32(static_cast<std::int32_t>(o.output_mode));
    word(out_, o.debug);
    out_.f32(o.lower_debug_value);
    out_.f32(o.upper_debug_value);
    // The reserved words and texts are written back unchanged, interleaved with the options at
    // fixed places.
    out_.i32(reserved.word1);
    counted_text(out_, reserved.text1);
    out_.i32(reserved.word2);
    counted_text(out_, reserved.text2);
    out_.i32(reserved.word3);
    out_.i32(o.macro_delay);
    out_.i32(static_cast<std::int32_t>(o.playback_delay));
    word(out_, o.auto_backup);
    out_.i32(reserved.word4);
    word(out_, o.syntax_coloring);
}

void SectionWriter::data_model(int option, std::int32_t checksum) {
    const Model& model = ws_.model;
    // The marker and checksum come before the block count. The reference lists and name entries
    // that follow the blocks have no count of their own.
    out_.bytes(kSectionMarker);
    out_.i32(checksum);
    out_.count32(model.blocks.size());
    for (const BlockRecord& b : model.blocks) block(b);
    for (const ReferenceList& list : model.references) references(list);
    for (const NameEntry& entry : model.names) name_entry(entry);
    out_.count32(model.super_names.size());
    for (const SuperNameEntry& entry : model.super_names) {
        fixed_text(out_, entry.name, kSuperNameField);
        out_.i32(entry.text_position);
    }
    tables();
    engine_arrays();
    run_file();
    fixed_text(out_, ws_.options.figure_title, kTitleField);
    // Each run region is written as its first and last value, in kRunRegions order.
    for (StateGroup Model::*region : kRunRegions) {
        out_.i32((model.*region).first);
        out_.i32((model.*region).last);
    }
    // The count is zero unless the contents section will follow, so a nonzero count tells a reader
    // that memory values come after.
    out_.count32(option == kFileDataModelContents ? ws_.memories.records.size() : 0);
    word(out_, model.has_dpv);
    word(out_, model.has_dpp);
    padding(out_);
}

// A fixed header of counts and zeroed pointer slots comes first. The variable parts follow: the
// name, every input's operands, the optional text parameter, the parameters, then both scratch
// arrays.
void SectionWriter::block(const BlockRecord& b) {
    out_.i16(b.type);
    out_.u16(0);
    out_.i32(kNoPointer); // name
    // The header carries the first input's operand count, or 0 when there are no inputs. The
    // header's input count below covers all inputs.
    out_.count16(b.inputs.empty() ? 0 : b.inputs[0].size());
    out_.u16(0);
    out_.i32(kNoPointer); // input 1
    out_.i32(kNoPointer); // inputs 2..n
    out_.count16(b.inputs.size());
    out_.u16(0);
    out_.i32(kNoPointer); // parameters
    out_.count16(b.params.size());
    // The all-literal flag shares a 32-bit slot with the parameter count.
    out_.i16(b.params_all_literal);
    out_.i32(kNoPointer); // real scratch
    out_.count16(b.real_scratch.size());
    out_.u16(0);
    out_.i32(kNoPointer); // int scratch
    out_.count16(b.int_scratch.size());
    out_.u16(0);
    out_.f32(b.output);
    out_.f32(b.saved_output);

    counted_text_with_nul(out_, b.name);
    for (size_t k = 0; k < b.inputs.size(); ++k) {
        // Input 0 is already described by the main header. Each later input gets its own
        // count-and-pointer header before its operands.
        if (k > 0) {
            out_.count16(b.inputs[k].size());
            out_.u16(0);
            out_.i32(kNoPointer);
        }
        operands(b.inputs[k]);
    }
    // Nothing is written when there is no text parameter.
    if (b.has_text_parameter) counted_text_with_nul(out_, b.text_parameter);
    for (const ParamEntry& p : b.params) {
        out_.u16(p.kind);
        out_.i16(p.block);
        // Each parameter entry is eight bytes either way. A literal stores its value; any other
        // kind stores a zero pointer slot.
        if (p.kind == kParamLiteral) {
            out_.f32(p.value);
        } else {
            out_.i32(kNoPointer);
        }
    }
    out_.f32s(b.real_scratch);
    // The 16-bit scratch values are widened to 32-bit words.
    for (const std::int16_t v : b.int_scratch) out_.i32(v);
}

void SectionWriter::operands(const Postfix& postfix) {
    for (const Operand& o : postfix) {
        out_.u16(o.kind);
        out_.i16(o.block);
        // Each operand is eight bytes. An operator stores its code plus two zero bytes, a literal
        // stores its value, and any other kind stores a zero pointer slot.
        if (o.kind == kOperandOperator) {
            out_.i16(o.op);
            out_.u16(0);
        } else if (o.kind == kOperandLiteral) {
            out_.f32(o.value);
        } else {
            out_.i32(kNoPointer);
        }
    }
}

void SectionWriter::references(const ReferenceList& list) {
    // The header holds two pointer slots with counts and padding, for the references and the
    // users. Each reference then takes three 16-bit values, and each user is widened to 32 bits.
    out_.i32(kNoPointer);
    out_.count16(list.refs.size());
    out_.u16(0);
    out_.i32(kNoPointer);
    out_.count16(list.users.size());
    out_.u16(0);
    for (const Reference& ref : list.refs) {
        out_.i16(ref.block);
        out_.i16(ref.position);
        out_.i16(ref.source);
    }
    for (const std::int16_t user : list.users) out_.i32(user);
}

void SectionWriter::name_entry(const NameEntry& entry) {
    fixed_text(out_, entry.name, kBlockNameField);
    out_.i16(entry.type);
    out_.i32(entry.text_position);
    out_.u16(entry.param_text_offset);
    out_.u16(0);
}

void SectionWriter::tables() {
    const TableStore& tables = ws_.tables;
    // Both table counts precede every table, with all one-dimensional tables first.
    out_.count32(tables.one.size());
    out_.count32(tables.two.size());
    for (const Table1& t : tables.one) {
        out_.i32(kNoPointer);
        out_.count16(t.values.size());
        // The value count appears twice in the record.
        out_.count16(t.values.size());
        out_.i32(kNoPointer);
        fixed_text(out_, t.name, kTableNameField);
        out_.f32s(t.values);
    }
    for (const Table2& t : tables.two) {
        out_.i32(kNoPointer);
        // The nx/ny pair is written twice, matching the doubled count of one-dimensional tables.
        for (int repeat = 0; repeat < 2; ++repeat) {
            out_.count16(size_t(t.nx));
            out_.count16(size_t(t.ny));
        }
        out_.i32(kNoPointer);
        fixed_text(out_, t.name, kTableNameField);
        out_.f32s(t.cells);
    }
}

// The integrator arrays hold one value per state: the integrating blocks, INL and INR.
void SectionWriter::engine_arrays() {
    const Model& model = ws_.model;
    // Only the first accumulator's size is written; the second follows with no count of its own.
    out_.count32(model.accumulator1.size());
    out_.f32s(model.accumulator1);
    out_.f32s(model.accumulator2);
    // All counts come first, then full_evaluation, and only then the two index lists. block_class
    // has no count of its own.
    out_.count32(size_t(model.constant_count));
    out_.count32(model.evaluation_order.size());
    out_.count32(size_t(model.alb_count));
    out_.i16s(model.block_class);
    out_.count32(model.continuous_list.size());
    out_.i32(ws_.run.full_evaluation);
    for (const int b : model.evaluation_order) out_.i32(b);
    for (const int b : model.continuous_list) out_.i32(b);
    out_.f32s(model.derivative);
    out_.f32s(model.saved_derivative);
    out_.i32(model.time_index);
    word(out_, model.compiled);
}

void SectionWriter::run_file() {
    const RunFileSetup& setup = ws_.run_file;
    // All indices come before all names, and the names are in the same order as the indices.
    out_.count32(setup.variables.size());
    word(out_, setup.defined);
    out_.i32(setup.trigger_index);
    for (const RunFileVariable& v : setup.variables) out_.i32(v.index);
    for (const RunFileVariable& v : setup.variables)
        fixed_text(out_, block_spelling(ws_.model, v.index, v.name), kNameField);
    fixed_text(out_, block_spelling(ws_.model, setup.trigger_index, setup.trigger_name),
               kNameField);
    fixed_text(out_, setup.file_name, kRunFilePathField);
}

void SectionWriter::contents() {
    const ReservedFileFields& reserved = ws_.reserved_file_fields;
    out_.bytes(kSectionMarker);
    // The records' values follow back to back with no per-record count, so the memory size is the
    // reader's only guide to their lengths.
    out_.count32(size_t(ws_.memories.memory_size));
    for (const MemoryRecord& m : ws_.memories.records) out_.f32s(m.values);
    out_.count32(kLegacyRecords);
    out_.i32(reserved.word5);
    for (const auto& record : reserved.legacy_records) out_.bytes(record);
    for (const std::string& text : reserved.legacy_texts) {
        counted_text(out_, text);
        // Unlike counted_text_with_nul, an empty text gets no NUL. "" writes only count 0, while
        // "AB" writes 2, 'A', 'B', 0.
        if (!text.empty()) out_.bytes(std::array<std::uint8_t, 1>{0});
    }
}

} // namespace

int put_defaults(Workspace& ws, const std::string& path, int option, std::int32_t checksum) {
    BinaryWriter out;
    // The option is checked before the file is opened, so a bad option leaves any existing file
    // untouched. The error reports a model write failure.
    if (option < kFileSettings || option > kFileDataModelContents) {
        ws.message_buffer = format_message("Error writing KIV_model to file %s.\n", path.c_str());
        return kWriteFailed;
    }
    if (!out.open(path)) {
        ws.message_buffer = format_message("File %s could not be opened.\n", path.c_str());
        return kWriteFailed;
    }
    SectionWriter writer(out, ws);
    writer.settings(option);
    // kFileSettings writes only the settings, kFileDataModelContents writes all three sections,
    // and any other accepted option writes the settings and the data model.
    if (option != kFileSettings) writer.data_model(option, checksum);
    if (option == kFileDataModelContents) writer.contents();
    // Once the file is open, the close result is the only failure checked here. The message
    // depends on whether only settings were asked for.
    if (!out.close()) {
        ws.message_buffer =
            format_message(option == kFileSettings ? "Error writing defaults to file %s.\n"
                                                   : "Error writing KIV_model to file %s.\n",
                           path.c_str());
        return kWriteFailed;
    }
    // Zero means success; every failure returns kWriteFailed with message_buffer set.
    return 0;
}

} // namespace kiv
