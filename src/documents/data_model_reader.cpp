// read_data_model_image: the whole file read into memory and parsed into an image. Every count,
// index, kind and code is checked before it is used, and the layout of the file option is
// required exactly: after each section comes the end of the file or the next section's marker.
#include <algorithm>
#include <bit>
#include <span>
#include <string_view>

#include "documents/data_model_file.h"
#include "documents/data_model_layout.h"
#include "files/binary_io.h"
#include "model/expression.h"
#include "model/limits.h"
#include "model/message_list.h"

namespace kiv {

namespace {

using namespace data_model_layout;

// A file beyond this is no file this system wrote.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

constexpr const char* kInvalidFile = "Invalid file, probably from a different version of KIV/c.\n";

// Checked reads over a BinaryReader: a value out of its range fails the reader like a short
// read does.
class FieldReader {
  public:
    // data_ holds the same bytes the BinaryReader walks, so marker_follows can compare against
    // them at the reader's position without consuming anything.
    explicit FieldReader(std::span<const std::uint8_t> data) : in_(data), data_(data) {}

    BinaryReader& in() { return in_; }
    bool failed() const { return in_.failed(); }
    // A false condition marks the BinaryReader as failed, so failed(), at_end() and every later
    // check see the fault just as they see a short read.
    void require(bool condition) {
        if (!condition) in_.fail();
    }
    void setting(const SettingResult& result) { require(result.accepted); }

    bool on() { return in_.i32() != 0; }

    // A count of at most maximum items that the bytes left can hold, item_bytes each.
    int count(std::int64_t maximum, std::size_t item_bytes) {
        // An n above maximum fails the reader. When fits does not accept n items of item_bytes, 0
        // is returned, so callers size no vector beyond what the bytes left can back.
        const std::int32_t n = in_.i32();
        require(n <= maximum);
        return in_.fits(n, item_bytes) ? int(n) : 0;
    }

    // An int within [low, high].
    int within(std::int64_t value, int low, int high) {
        // Once the reader has failed, for this value or an earlier one, low is returned, so the
        // result is always usable as an enum or an index. A stored line style past kLineStyleCount
        // - 1 becomes 0.
        require(value >= low && value <= high);
        return failed() ? low : int(value);
    }

    // A text[width] field: the string ends at a NUL inside the field and has at most
    // max_length characters.
    std::string fixed_text(std::size_t width, std::size_t max_length) {
        // All width bytes are taken even when the string is short, so the next field starts in
        // place. A field without a NUL, or with more than max_length characters before it, fails.
        std::string field = in_.text(width);
        const std::size_t end = field.find('\0');
        require(end != std::string::npos && end <= max_length);
        if (failed()) return {};
        field.resize(end);
        return field;
    }

    // A word L, then L characters.
    std::string counted_text() {
        const std::int32_t length = in_.i32();
        if (!in_.fits(length, 1)) return {};
        return in_.text(std::size_t(length));
    }

    // A word L, then L characters without a NUL among them, then the NUL.
    std::string counted_text_with_nul(std::size_t max_length) {
        return text_with_nul(in_.i32(), max_length);
    }

    // length characters without a NUL among them, then the NUL.
    std::string text_with_nul(std::int32_t length, std::size_t max_length) {
        // length counts the characters without the NUL. The check is made in 64 bits with the NUL
        // added, so a length of INT32_MAX cannot wrap.
        require(length >= 0 && std::size_t(length) <= max_length);
        if (!in_.fits(std::int64_t(length) + 1, 1)) return {};
        std::string text = in_.text(std::size_t(length));
        // The byte after the text must be the NUL, and no NUL may come earlier. A text of length 3
        // thus takes 4 bytes.
        require(in_.text(1) == std::string_view("\0", 1) && text.find('\0') == std::string::npos);
        return text;
    }

    // The next bytes are the section marker; nothing is consumed when they are not.
    bool marker_follows() const {
        return in_.remaining() >= kSectionMarker.size() &&
               std::equal(kSectionMarker.begin(), kSectionMarker.end(),
                          data_.begin() + std::ptrdiff_t(in_.position()));
    }
    bool marker() {
        if (!marker_follows()) return false;
        in_.skip(kSectionMarker.size());
        return true;
    }
    bool at_end() const { return !in_.failed() && in_.remaining() == 0; }

  private:
    BinaryReader in_;
    std::span<const std::uint8_t> data_;
};

Colour colour_of(std::int32_t word) {
    // The low byte is the first component, the next byte the second and the third byte the third;
    // the top byte is dropped. 0x00332211 gives {0x11, 0x22, 0x33}.
    const auto w = std::uint32_t(word);
    return {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16)};
}

// A fixed count of the catalogue, or "at least n" (negative) up to the language's maximum.
bool count_allowed(int count, int catalogue, int maximum) {
    // With catalogue 3, only a count of exactly 3 is allowed. With catalogue -2 and maximum 8, any
    // count from 2 to 8 is allowed.
    return catalogue >= 0 ? count == catalogue : count >= -catalogue && count <= maximum;
}

class ImageReader {
  public:
    ImageReader(std::span<const std::uint8_t> data, int option, DataModelImage& image)
        : r_(data), option_(option), image_(image) {
        r_.in().skip(kVersionField);
    }

    FieldReader& fields() { return r_; }

    bool settings();
    // False on any fault; too_many_blocks() then tells whether the block count was the fault.
    bool data_model();
    bool too_many_blocks() const { return too_many_blocks_; }
    bool contents();

  private:
    MemoryRecord memory_settings();
    void optimisation();
    void options_tail();
    void block(BlockRecord& b);
    void postfix(Postfix& postfix, int count);
    void param(ParamEntry& p);
    void references(ReferenceList& list, const BlockRecord& b);
    void name_entry(const BlockRecord& b);
    void tables();
    void engine_arrays();
    void run_file();
    bool block_index(int index) const { return index >= 0 && index < blocks_; }
    void check_structure();
    void check_order();

    FieldReader r_;
    const int option_;
    DataModelImage& image_;
    // blocks_, states_ and sorted_ are set while the model section is read, and check_structure
    // tests them afterwards. too_many_blocks_ lets read_sections give the block count its own
    // message.
    int blocks_ = 0;
    bool too_many_blocks_ = false;
    bool sorted_ = false;
    int states_ = 0;
};

bool ImageReader::settings() {
    Options& o = image_.options;
    BinaryReader& in = r_.in();
    // Each setter checks its value against the setting's range, and a rejected value fails the
    // whole read. The words come in exactly this order in the file.
    r_.setting(set_final_time(o, in.f32()));
    r_.setting(set_integration_interval(o, in.f32()));
    image_.current_step = in.f32();
    r_.setting(set_print_interval(o, in.f32()));
    r_.setting(set_integration_method(o, in.i32()));
    r_.setting(set_variable_step_error(o, in.f32()));
    r_.setting(set_minimum_step(o, in.f32()));
    r_.setting(set_maximum_step(o, in.f32()));
    r_.setting(set_base_timer_step(image_.timers, in.f32()));
    const int timers = r_.count(kMaxTimers, 4);
    image_.timers.slots.assign(size_t(timers), Timer{});
    // Timer ratios are numbered from 1 for set_timer_ratio. Each ratio is one 4-byte word, the
    // size the count was checked with.
    for (int nr = 1; nr <= timers; ++nr) r_.setting(set_timer_ratio(image_.timers, nr, in.i32()));

    // A defaults file holds no memory names. Other files add two 121-byte name fields to each
    // memory's 64 bytes, so a memory counts 306 bytes in the bytes-left check.
    const std::size_t names = option_ == kFileSettings ? 0 : 2 * kNameField;
    const int memories = r_.count(kMaxMemories, kMemoryWords * 4 + names);
    for (int i = 0; i < memories; ++i) image_.memories.push_back(memory_settings());
    // The names follow all of the memory records, not each record.
    for (MemoryRecord& m : image_.memories) {
        if (names == 0) break;
        m.assigned_name = r_.fixed_text(kNameField, kMaxNameLength);
        m.stored_name = r_.fixed_text(kNameField, kMaxNameLength);
    }
    optimisation();
    options_tail();
    in.skip(kPadding);
    return !r_.failed();
}

MemoryRecord ImageReader::memory_settings() {
    BinaryReader& in = r_.in();
    MemoryRecord m;
    m.window = in.i32();
    m.assigned_block = in.i32();
    m.stored_block = in.i32();
    m.minimum = in.f32();
    m.maximum = in.f32();
    m.colour = colour_of(in.i32());
    m.hold = r_.on();
    m.legend_time = r_.on();
    m.legend_xy = r_.on();
    m.xy_role = XyRole(r_.within(in.i32(), 0, int(XyRole::Y)));
    m.start_index = in.i32();
    m.write_index = in.i32();
    m.wrapped = r_.on();
    m.last_time = in.f32();
    m.storage_interval = in.f32();
    m.line_style = r_.within(in.i32(), 0, kLineStyleCount - 1);
    return m;
}

void ImageReader::optimisation() {
    BinaryReader& in = r_.in();
    OptimisationData& data = image_.optimisation;
    r_.setting(set_step_size(data, in.f32()));
    r_.setting(set_max_iterations(data, in.i32()));
    r_.setting(set_accuracy(data, in.f32()));
    r_.setting(set_method(data, in.i32()));
    // A slot is 140 bytes: the block word, 2 skipped bytes, three floats and the 124-byte name.
    // The count is bounded only by the bytes left.
    const int slots = r_.count(INT32_MAX, kVariableSlotBytes);
    image_.variables.resize(size_t(slots));
    for (OptVariable& v : image_.variables) {
        v.block = in.u16();
        in.skip(2);
        v.min = in.f32();
        v.max = in.f32();
        v.gain = in.f32();
        v.name = r_.fixed_text(kVariableNameField, kMaxOptName);
    }
    if (option_ != kFileSettings) {
        data.criterion_index = in.i32();
        data.criterion_name = r_.fixed_text(kNameField, kMaxOptName);
    }
}

void ImageReader::options_tail() {
    BinaryReader& in = r_.in();
    Options& o = image_.options;
    ReservedFileFields& reserved = image_.reserved;
    // The flags and settings follow in file order. The reserved words and texts are not
    // interpreted; they are only kept in the image.
    o.auto_insert_als = r_.on();
    r_.setting(set_global_als_accuracy(o, in.f32()));
    r_.setting(set_global_als_step(o, in.f32()));
    o.full_optimization = r_.on();
    o.auto_compile = r_.on();
    for (bool* flag :
         {&o.markers, &o.numerical_values, &o.grid, &o.auto_scaling, &o.erase_before_draw,
          &o.figure_flag_a, &o.black_white_print, &o.figure_flag_b, &o.thick_lines})
        *flag = r_.on();
    r_.setting(set_output_mode(o, in.i32()));
    o.debug = r_.on();
    r_.setting(set_lower_debug_value(o, in.f32()));
    r_.setting(set_upper_debug_value(o, in.f32()));
    reserved.word1 = in.i32();
    reserved.text1 = r_.counted_text();
    reserved.word2 = in.i32();
    reserved.text2 = r_.counted_text();
    reserved.word3 = in.i32();
    r_.setting(set_macro_delay(o, in.i32()));
    r_.setting(set_playback_delay(o, in.i32()));
    o.auto_backup = r_.on();
    reserved.word4 = in.i32();
    o.syntax_coloring = r_.on();
}

bool ImageReader::data_model() {
    BinaryReader& in = r_.in();
    Model& model = image_.model;
    image_.checksum = in.i32();
    // A count above kMaxBlocks is told apart, so that read_sections can report too many blocks
    // instead of a read error.
    const std::int32_t blocks = in.i32();
    if (blocks > kMaxBlocks) {
        too_many_blocks_ = true;
        return false;
    }
    // The smallest block: its image, a name of one character, no reference, its name entry.
    if (!in.fits(blocks, kBlockImageBytes + 6 + kReferenceListBytes + kNameEntryBytes))
        return false;
    blocks_ = blocks;
    model.blocks.resize(size_t(blocks));
    model.references.resize(size_t(blocks));
    // Reference lists are checked against their block's input and parameter counts, and name
    // entries against its type and name. So every block image must be read before either of them.
    for (BlockRecord& b : model.blocks) block(b);
    for (int i = 0; i < blocks; ++i)
        references(model.references[size_t(i)], model.blocks[size_t(i)]);
    for (const BlockRecord& b : model.blocks) name_entry(b);
    const int supers = r_.count(kMaxBlocks, kSuperNameBytes);
    for (int i = 0; i < supers; ++i) {
        SuperNameEntry entry;
        entry.name = r_.fixed_text(kSuperNameField, kMaxNameLength);
        entry.text_position = in.i32();
        model.super_names.push_back(std::move(entry));
    }
    tables();
    engine_arrays();
    run_file();
    image_.options.figure_title = r_.fixed_text(kTitleField, kMaxFigureTitle);
    // Each run region is stored as its first and last block index, in kRunRegions order.
    // check_structure tests these against the block types.
    for (StateGroup Model::*region : kRunRegions) {
        (model.*region).first = in.i32();
        (model.*region).last = in.i32();
    }
    // The contents count is held to the number of memories read in the settings, so contents() can
    // index image_.memories with it.
    image_.contents_count = r_.within(in.i32(), 0, int(image_.memories.size()));
    in.i32(); // the DPV and DPP flags: the blocks tell
    in.i32();
    in.skip(kPadding);
    if (!r_.failed()) check_structure();
    return !r_.failed();
}

void ImageReader::block(BlockRecord& b) {
    BinaryReader& in = r_.in();
    // The fixed image is 56 bytes. Seven 16-bit counts and flags with skipped bytes between them
    // fill 48 bytes, and output and saved_output follow as floats.
    const std::int16_t type = in.i16();
    in.skip(2 + 4);
    const std::int16_t input1_count = in.i16();
    in.skip(2 + 4 + 4);
    const std::int16_t input_count = in.i16();
    in.skip(2 + 4);
    const std::int16_t param_count = in.i16();
    b.params_all_literal = std::int16_t(r_.within(in.i16(), 0, 1));
    in.skip(4);
    const std::int16_t real_count = in.i16();
    in.skip(2 + 4);
    const std::int16_t int_count = in.i16();
    in.skip(2);
    b.output = in.f32();
    b.saved_output = in.f32();
    r_.require(type >= 0 && type < kBlockTypeCount);
    if (r_.failed()) return;
    const BlockTypeInfo& info = block_type_info(type);
    // The counts must fit the type's catalogue entry. The scratch arrays must be at least what the
    // type needs for its inputs, and a block without inputs may have no first-input operands.
    r_.require(count_allowed(input_count, info.inputs, kMaxInputs) &&
               count_allowed(param_count, info.parameters, kMaxParameters) &&
               real_count >= real_scratch_size(type, input_count) &&
               int_count >= int_scratch_size(type, input_count) &&
               (input_count > 0 || input1_count == 0));
    if (r_.failed()) return;
    b.type = type;
    b.name = r_.counted_text_with_nul(kMaxNameLength);
    b.inputs.resize(size_t(input_count));
    for (size_t k = 0; k < b.inputs.size() && !r_.failed(); ++k) {
        // The first input's operand count is in the block image. Each later input has its own
        // 8-byte header: the count as a 16-bit word and 6 skipped bytes.
        std::int16_t operands = input1_count;
        if (k > 0) {
            operands = in.i16();
            in.skip(2 + 4);
        }
        postfix(b.inputs[k], operands);
    }
    const int text_index = text_parameter_index(type);
    // A text parameter is stored only when the type has one and the block has more parameters than
    // its index.
    if (text_index >= 0 && param_count > text_index) {
        b.text_parameter = r_.counted_text_with_nul(SIZE_MAX);
        b.has_text_parameter = true;
    }
    if (r_.failed()) return;
    b.params.resize(size_t(param_count));
    for (ParamEntry& p : b.params) param(p);
    // Real scratch values are 4-byte floats. Integer scratch values are 32-bit words narrowed to
    // 16 bits.
    if (!in.fits(real_count, 4)) return;
    b.real_scratch.resize(size_t(real_count));
    in.f32s(b.real_scratch);
    if (!in.fits(int_count, 4)) return;
    b.int_scratch.resize(size_t(int_count));
    for (std::int16_t& v : b.int_scratch) v = std::int16_t(in.i32());
}

// An input in postfix: operands push a value, operators take their arguments and push their
// result, and one value is left at the end.
void ImageReader::postfix(Postfix& postfix, int count) {
    BinaryReader& in = r_.in();
    r_.require(count > 0 && count <= kMaxTokens);
    if (!in.fits(count, kOperandBytes)) return;
    postfix.resize(size_t(count));
    // depth is the number of values left on the stack. For a b +, the operands a and b make 2, and
    // the + takes 2 and leaves 1, so depth ends at 1 as required. An operator with more arguments
    // than have been pushed fails.
    int depth = 0;
    for (Operand& o : postfix) {
        const std::uint16_t kind = in.u16();
        const std::int16_t block = in.i16();
        const std::int32_t payload = in.i32();
        if (kind == kOperandOperator) {
            const int code = std::int16_t(payload);
            const int arity = operator_operands(code);
            r_.require(block == kNoBlock && arity > 0 && depth >= arity);
            o = Operand::op_code(code);
            depth -= arity - 1;
        } else if (kind == kOperandLiteral) {
            // A folded reference keeps the index of the block it came from.
            r_.require(block == kNoBlock || block_index(block));
            o = Operand::literal(std::bit_cast<float>(payload));
            o.block = block;
            ++depth;
        } else {
            r_.require((kind == kOperandReference || kind == kOperandResolved) &&
                       block_index(block));
            o = Operand::reference(block);
            ++depth;
        }
    }
    r_.require(depth == 1);
}

void ImageReader::param(ParamEntry& p) {
    BinaryReader& in = r_.in();
    const std::uint16_t kind = in.u16();
    p.block = in.i16();
    const float value = in.f32();
    // A literal may name the block it was folded from. Both reference kinds are read as an
    // unresolved kParamReference, which get_defaults resolves through resolve_references.
    if (kind == kParamLiteral) {
        r_.require(p.block == kNoBlock || block_index(p.block));
        p.value = value;
    } else {
        r_.require((kind == kParamReference || kind == kParamResolved) && block_index(p.block));
        p.kind = kParamReference;
        p.source = nullptr;
    }
}

void ImageReader::references(ReferenceList& list, const BlockRecord& b) {
    BinaryReader& in = r_.in();
    // The 16-byte header holds the reference count and the user count as 16-bit words among
    // skipped bytes. Each reference then takes 6 bytes, and each user a 32-bit word that is
    // checked before it is narrowed.
    in.skip(4);
    const std::int16_t refs = in.i16();
    in.skip(2 + 4);
    const std::int16_t users = in.i16();
    in.skip(2);
    if (!in.fits(refs, kReferenceBytes)) return;
    list.refs.resize(size_t(refs));
    for (Reference& ref : list.refs) {
        ref.block = in.i16();
        ref.position = in.i16();
        ref.source = in.i16();
        const int positions = ref.source == kSourceInput ? b.input_count() : b.param_count();
        r_.require(block_index(ref.block) &&
                   (ref.source == kSourceInput || ref.source == kSourceParameter) &&
                   ref.position >= 0 && ref.position < positions);
    }
    if (!in.fits(users, 4)) return;
    list.users.resize(size_t(users));
    for (std::int16_t& user : list.users) {
        const std::int32_t index = in.i32();
        r_.require(block_index(index));
        user = std::int16_t(index);
    }
}

void ImageReader::name_entry(const BlockRecord& b) {
    BinaryReader& in = r_.in();
    NameEntry entry;
    // An entry is 132 bytes: the 122-byte name, the type, the text position, the parameter text
    // offset and 2 skipped bytes.
    entry.name = r_.fixed_text(kBlockNameField, kMaxNameLength);
    entry.type = in.i16();
    entry.text_position = in.i32();
    entry.param_text_offset = in.u16();
    in.skip(2);
    // The entry must repeat the type and the name of the block at the same index, and the name
    // must not be empty.
    r_.require(entry.type == b.type && entry.name == b.name && !entry.name.empty());
    image_.model.names.push_back(std::move(entry));
}

void ImageReader::tables() {
    BinaryReader& in = r_.in();
    TableStore& tables = image_.tables;
    // Both table counts come before any table. A one-dimensional table has a 12-byte header and a
    // two-dimensional one a 16-byte header; each is followed by the 15-byte name and then its
    // floats.
    const int count1 = r_.count(kMaxTables1, kTable1Bytes + kTableNameField);
    const int count2 = r_.count(kMaxTables2, kTable2Bytes + kTableNameField);
    for (int i = 0; i < count1 && !r_.failed(); ++i) {
        Table1 t;
        in.skip(4);
        const int points = r_.within(in.i16(), 0, kMaxTableSize);
        in.skip(2 + 4);
        t.name = r_.fixed_text(kTableNameField, kMaxTableNameLength);
        if (!in.fits(points, 4)) return;
        t.values.resize(size_t(points));
        in.f32s(t.values);
        tables.one.push_back(std::move(t));
    }
    for (int i = 0; i < count2 && !r_.failed(); ++i) {
        Table2 t;
        in.skip(4);
        t.nx = r_.within(in.i16(), 0, kMaxTableSize);
        t.ny = r_.within(in.i16(), 0, kMaxTableSize);
        in.skip(2 + 2 + 4);
        t.name = r_.fixed_text(kTableNameField, kMaxTableNameLength);
        // nx * ny is formed in 64 bits for the bytes-left check.
        if (!in.fits(std::int64_t(t.nx) * t.ny, 4)) return;
        t.cells.resize(size_t(t.nx) * size_t(t.ny));
        in.f32s(t.cells);
        tables.two.push_back(std::move(t));
    }
}

void ImageReader::engine_arrays() {
    BinaryReader& in = r_.in();
    Model& model = image_.model;
    // Each state has four floats in this section: the two accumulators here and the two derivative
    // arrays below. That makes 16 bytes a state, with at most one state per block.
    states_ = r_.count(blocks_, 4 * 4);
    for (std::vector<float>* array : {&model.accumulator1, &model.accumulator2}) {
        array->resize(size_t(states_));
        in.f32s(*array);
    }
    model.constant_count = in.i32();
    const int calculated = r_.count(blocks_, 4);
    model.alb_count = r_.within(in.i32(), 0, blocks_);
    if (!in.fits(blocks_, 2)) return;
    model.block_class.resize(size_t(blocks_));
    in.i16s(model.block_class);
    const int continuous = r_.count(blocks_, 4);
    image_.full_evaluation = in.i32();
    if (!in.fits(std::int64_t(calculated) + continuous, 4)) return;
    model.evaluation_order.resize(size_t(calculated));
    for (int& b : model.evaluation_order) b = in.i32();
    model.continuous_list.resize(size_t(continuous));
    for (int& b : model.continuous_list) b = in.i32();
    for (std::vector<float>* array : {&model.derivative, &model.saved_derivative}) {
        array->resize(size_t(states_));
        in.f32s(*array);
    }
    model.time_index = in.i32();
    sorted_ = r_.on();
}

void ImageReader::run_file() {
    BinaryReader& in = r_.in();
    RunFileSetup& setup = image_.run_file;
    // Each slot is a 4-byte index and a 121-byte name. All the indices come first, then all the
    // names, then the trigger name and the file path; get_defaults looks the names up again.
    const int slots = r_.count(kMaxRfBlocks, 4 + kNameField);
    setup.defined = r_.on();
    setup.trigger_index = in.i32();
    setup.variables.resize(size_t(slots));
    for (RunFileVariable& v : setup.variables) v.index = in.i32();
    for (RunFileVariable& v : setup.variables) v.name = r_.fixed_text(kNameField, kMaxRunFileName);
    setup.trigger_name = r_.fixed_text(kNameField, kMaxRunFileName);
    setup.file_name = r_.fixed_text(kRunFilePathField, kMaxRunFilePath);
}

// The block groups, the state count and the sort results agree with the blocks, and the
// counts the engine keeps are derived from them.
void ImageReader::check_structure() {
    Model& model = image_.model;
    const auto type_at = [&](int b) { return model.blocks[size_t(b)].type; };
    for (int b = 0; b < blocks_; ++b) {
        const BlockTypeCode type = type_at(b);
        model.integrating_count += is_integrating(type) ? 1 : 0;
        model.inl_count += type == kInl;
        model.inr_count += type == kInr;
        model.zzz_count += type == kZzz;
        model.zzl_count += type == kZzl;
        model.zdl_count += type == kZdl;
        model.tde_count += type == kTde;
        model.tdv_count += type == kTdv;
        model.dev_count += type == kDev;
        model.usr_count += type == kUsr;
        model.has_dpv = model.has_dpv || type == kDpv;
        model.has_dpp = model.has_dpp || type == kDpp;
    }
    model.integrating = {0, model.integrating_count - 1};
    for (int b = 0; b < model.integrating_count; ++b) r_.require(is_integrating(type_at(b)));
    int next = model.integrating_count;
    // The run regions follow in kRunRegions order without gaps: each starts where the last one
    // ended and holds all the blocks of its type and no others. With 3 integrating blocks the
    // first region starts at 3, and last = first - 1 leaves a region without blocks.
    for (size_t r = 0; r < kRunRegions.size(); ++r) {
        const StateGroup& group = model.*kRunRegions[r];
        r_.require(group.first == next && group.last >= group.first - 1 && group.last < blocks_);
        if (r_.failed()) return;
        int members = 0;
        for (int b = 0; b < blocks_; ++b) members += type_at(b) == kRunRegionTypes[r];
        r_.require(members == group.count());
        for (int b = group.first; b <= group.last; ++b)
            r_.require(type_at(b) == kRunRegionTypes[r]);
        next = group.last + 1;
    }
    r_.require(states_ == model.state_count() && model.usr_count <= kMaxUsrBlocks);
    // A model without blocks has no evaluation order, no continuous list and no constants, and its
    // time index is set to 0.
    if (blocks_ == 0) {
        model.time_index = 0;
        r_.require(model.evaluation_order.empty() && model.continuous_list.empty() &&
                   model.constant_count == 0);
        return;
    }
    // Otherwise the model must be marked sorted, and its time index must name a block of type
    // kTime.
    r_.require(sorted_ && block_index(model.time_index) && type_at(model.time_index) == kTime);
    if (!r_.failed()) check_order();
}

// Every evaluated block once in the order of calculation, the constant ones first; the
// continuous list a part of it.
void ImageReader::check_order() {
    Model& model = image_.model;
    for (const std::int16_t c : model.block_class)
        r_.require(c >= kClassNotEvaluated && c <= kClassContinuous);
    const int evaluated = int(std::count_if(model.block_class.begin(), model.block_class.end(),
                                            [](std::int16_t c) { return c != 0; }));
    const int calculated = int(model.evaluation_order.size());
    // As many blocks as the order lists must have an evaluated class, and the constants, which
    // come first, cannot exceed the length of the list.
    r_.require(evaluated == calculated && model.constant_count >= 0 &&
               model.constant_count <= calculated);
    if (r_.failed()) return;
    // order_number records each block's place in the order. A block met twice, or one that is not
    // evaluated, fails.
    model.order_number.assign(size_t(blocks_), kOrderUnassigned);
    for (int position = 0; position < calculated; ++position) {
        const int b = model.evaluation_order[size_t(position)];
        r_.require(block_index(b) && model.order_number[size_t(b)] == kOrderUnassigned &&
                   model.block_class[size_t(b)] != kClassNotEvaluated);
        if (r_.failed()) return;
        model.order_number[size_t(b)] = std::int16_t(position);
    }
    std::vector<char> listed(size_t(blocks_), 0);
    // The continuous list may hold each block only once, and only blocks of the continuous class.
    for (const int b : model.continuous_list) {
        r_.require(block_index(b) && !listed[size_t(b)] &&
                   model.block_class[size_t(b)] == kClassContinuous);
        if (r_.failed()) return;
        listed[size_t(b)] = 1;
    }
    // The derived counts, the compiled flag and the name index are set only after every check has
    // passed.
    model.evaluated_count = calculated;
    model.continuous_count = int(model.continuous_list.size());
    model.compiled = true;
    model.rebuild_name_index();
}

bool ImageReader::contents() {
    BinaryReader& in = r_.in();
    ReservedFileFields& reserved = image_.reserved;
    // Points per memory lie in [1, kMaxMemorySize]. Each memory with contents then takes that many
    // floats, and all of them are checked together against the bytes left.
    const int points = image_.points = r_.within(in.i32(), 1, kMaxMemorySize);
    if (!in.fits(std::int64_t(image_.contents_count) * points, 4)) return false;
    for (int i = 0; i < image_.contents_count; ++i) {
        MemoryRecord& m = image_.memories[size_t(i)];
        m.values.resize(size_t(points));
        in.f32s(m.values);
        // The ring indices must fit the point count. A write_index of -1 means nothing has been
        // written, and a wrapped ring must have been written.
        r_.require(m.write_index >= -1 && m.write_index < points && m.start_index >= 0 &&
                   m.start_index < points && (!m.wrapped || m.write_index >= 0));
    }
    // The legacy part holds a count, a reserved word and the records, of which the first
    // kLegacyRecords are kept and the rest skipped. Then each kept record has a length word and,
    // when that length is not 0, its text.
    const int records = r_.count(INT32_MAX, kLegacyRecordSize);
    reserved.word5 = in.i32();
    const int kept = std::min(records, int(kLegacyRecords));
    for (int k = 0; k < kept; ++k) in.bytes(reserved.legacy_records[size_t(k)]);
    in.skip(size_t(records - kept) * kLegacyRecordSize);
    for (int k = 0; k < kept; ++k) {
        const std::int32_t length = in.i32();
        if (length != 0) reserved.legacy_texts[size_t(k)] = r_.text_with_nul(length, SIZE_MAX);
    }
    return !r_.failed();
}

// A defaults file: the settings without memory names, then the end of the file.
bool holds_settings_only(std::span<const std::uint8_t> data) {
    DataModelImage scratch;
    ImageReader reader(data, kFileSettings, scratch);
    return reader.settings() && reader.fields().at_end();
}

// The sections of the file option in order; the message tells the first fault, or the first
// notice of a read that succeeded.
int read_sections(std::span<const std::uint8_t> data, int option, std::int32_t checksum,
                  const std::string& path, DataModelImage& image, std::string& message) {
    ImageReader reader(data, option, image);
    FieldReader& fields = reader.fields();
    const auto read_error = [&] {
        message =
            format_message(option == kFileSettings ? "Error reading defaults from file %s.\n"
                                                   : "Error reading calcmodel from file %s.\n",
                           path.c_str());
        return kReadFailed;
    };
    const bool settings = reader.settings();
    // A defaults read accepts a file that ends after the settings or goes on with a model section,
    // so the settings of a Data_model file can be read as defaults.
    if (option == kFileSettings)
        return settings && (fields.at_end() || fields.marker_follows()) ? kReadSettings
                                                                        : read_error();
    // A Data_model read of a defaults file fails in the settings because it expects memory names
    // there. Such a file gets the message that no model was found rather than a read error.
    if (!settings && !holds_settings_only(data)) return read_error();
    if (!settings || !fields.marker()) {
        message = "Error during search for KIV_Model";
        return kReadFailed;
    }
    if (!reader.data_model()) {
        if (!reader.too_many_blocks()) return read_error();
        message = "Model contains too many blocks";
        return kReadFailed;
    }
    int notice = 0;
    const auto tell = [&](std::string text) {
        if (notice != 0) return;
        message = std::move(text);
        notice = kReadNotice;
    };
    if (image.checksum != checksum) tell(kDataModelInconsistentText);
    // When there are no contents to read, the model must be followed by the end of the file or a
    // marker. Asking for contents from a file that has none gives a notice.
    if (option == kFileDataModel || image.contents_count == 0) {
        if (!fields.at_end() && !fields.marker_follows()) return read_error();
        if (option == kFileDataModelContents) tell("This file does not contain memory contents");
        return kReadDataModel | notice;
    }
    if (!fields.marker()) {
        message = "Error during search for memory contents";
        return kReadFailed;
    }
    if (!reader.contents() || !fields.at_end()) {
        message = format_message("Error reading memory contents from file %s", path.c_str());
        return kReadFailed;
    }
    image.contents = true;
    return kReadContents | notice;
}

} // namespace

int read_data_model_image(const std::string& path, int option, std::int32_t checksum,
                          DataModelImage& image, std::string& message) {
    // The image is reset so that no value from an earlier read stays, and the counts in
    // check_structure start from zero.
    image = DataModelImage{};
    message.clear();
    if (option < kFileSettings || option > kFileDataModelContents) {
        message = "Illegal option in get_defaults";
        return kReadFailed;
    }
    image.option = option;
    std::vector<std::uint8_t> data;
    if (!read_binary_file(path, data, kMaxFileBytes)) {
        message = format_message("File %s could not be opened.\n", path.c_str());
        return kReadFailed;
    }
    // The version is the text before the first NUL within the first 25 bytes, or all 25 bytes when
    // none of them is NUL.
    const std::size_t head = std::min(data.size(), kVersionField);
    const std::string_view version(
        reinterpret_cast<const char*>(data.data()),
        std::size_t(std::find(data.begin(), data.begin() + std::ptrdiff_t(head), std::uint8_t(0)) -
                    data.begin()));
    // A short file or another version is invalid. The two old versions get their own result so
    // that a caller can tell them apart.
    if (data.size() < kVersionField || version != kVersion) {
        message = kInvalidFile;
        const bool old = std::find(std::begin(kOldVersions), std::end(kOldVersions), version) !=
                         std::end(kOldVersions);
        return old ? kReadOldVersionFailed : kReadFailed;
    }
    return read_sections(data, option, checksum, path, image, message);
}

} // namespace kiv
