// Model storage, reset, name lookup and the block filter.
#include "model/model.h"

#include <algorithm>
#include <cctype>

#include "model/expression.h"
#include "model/message_list.h"

namespace kiv {

// Each char goes through unsigned char before tolower, so bytes above 0x7F are never passed as
// negative values.
std::string to_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

void Model::reset() {
    *this = Model{};
}

int Model::find_name(std::string_view name) const {
    // The key is lower-cased, so "Gain" and "GAIN" reach the same entry.
    auto it = name_index.find(to_lower(name));
    return it == name_index.end() ? -1 : it->second;
}

int find_block_exact(const Model& model, std::string_view name) {
    // Names differing only in letter case cannot both be blocks, so the index finds the one.
    const int block = name.empty() ? -1 : model.find_name(name);
    // The index ignores case, so a second check demands exact equality. Looking up "gain" finds a
    // block named "Gain", but the names differ and the result is -1.
    return block >= 0 && model.names[size_t(block)].name == name ? block : -1;
}

void Model::add_name(NameEntry entry) {
    // The value is block_count() taken before the push_back below, which is the index the new
    // entry is about to get. emplace keeps an existing key, so the first block with a given name
    // stays indexed.
    name_index.emplace(to_lower(entry.name), block_count());
    names.push_back(std::move(entry));
}

void Model::rebuild_name_index() {
    name_index.clear();
    name_index.reserve(names.size());
    // Blocks go in increasing index order, so when names clash the lowest index keeps the key, as
    // with add_name.
    for (int i = 0; i < block_count(); ++i) name_index.emplace(to_lower(names[size_t(i)].name), i);
}

float parameter_value(const BlockRecord& block, int k) {
    // Any index outside the parameters reads as 0.
    if (k < 0 || k >= block.param_count()) return 0.0f;
    const ParamEntry& param = block.params[size_t(k)];
    // A literal, or a reference still without a source pointer, gives its stored value.
    if (param.kind == kParamLiteral || param.source == nullptr) return param.value;
    return *param.source;
}

bool input_is_literal(const BlockRecord& block) {
    // The block field must be kNoBlock, so a reference folded into a literal is not counted as one
    // written in the statement.
    return !block.inputs.empty() && block.inputs[0].size() == 1 &&
           block.inputs[0][0].kind == kOperandLiteral && block.inputs[0][0].block == kNoBlock;
}

bool parameter_is_literal(const BlockRecord& block, int k) {
    if (k < 0 || k >= block.param_count()) return false;
    // A block's text parameter never counts as a literal.
    if (block.has_text_parameter && k == text_parameter_index(block.type)) return false;
    const ParamEntry& param = block.params[size_t(k)];
    return param.kind == kParamLiteral && param.block == kNoBlock;
}

void bind_value_pointers(Model& model) {
    for (BlockRecord& block : model.blocks) {
        block.input_value.fill(nullptr);
        block.param_value.fill(nullptr);
        // Dispatch codes are set for every input, including those past the three direct pointers.
        for (Postfix& input : block.inputs) bind_codes(input);
        // Only the first three inputs and the first kDirectParameters parameters get direct
        // pointers. Pointers for the rest stay null.
        const size_t inputs = std::min(block.inputs.size(), block.input_value.size());
        for (size_t k = 0; k < inputs; ++k) {
            const Postfix& input = block.inputs[k];
            // An expression input keeps a null pointer. So does a lone reference that is still
            // unresolved.
            if (input.size() != 1) continue;
            if (input[0].kind == kOperandLiteral) block.input_value[k] = &input[0].value;
            if (input[0].kind == kOperandResolved) block.input_value[k] = input[0].source;
        }
        const size_t params = std::min(block.params.size(), block.param_value.size());
        for (size_t k = 0; k < params; ++k) {
            const ParamEntry& param = block.params[k];
            // Literals, and resolved entries whose source is null, point at their own stored
            // value.
            block.param_value[k] = param.kind == kParamResolved && param.source != nullptr
                                       ? param.source
                                       : &param.value;
        }
    }
    // The compiled walks point at what was bound before: a run builds them again.
    model.program.clear();
}

bool add_block_message(MessageList& messages, const Model& model, int block, std::string_view text,
                       Status status) {
    // A block index outside the names gives a message with no position and no source.
    if (block < 0 || size_t(block) >= model.names.size()) return messages.add(text, -1, status);
    const NameEntry& entry = model.names[size_t(block)];
    std::string source;
    // Source 0, or one past the include list, leaves the source empty, which means the Text_model.
    if (entry.source > 0 && size_t(entry.source) <= model.include_files.size())
        source = model.include_files[size_t(entry.source - 1)];
    return messages.add(text, entry.text_position, status, std::move(source));
}

bool block_qualifies(const Model& model, int block, const BlockFilter& filter) {
    const NameEntry& entry = model.names[size_t(block)];
    // Names that start with an underscore never qualify.
    if (!entry.name.empty() && entry.name[0] == '_') return false;
    if (filter.output_listed && block_type_info(entry.type).output_listed != 1) return false;
    if (filter.type >= 0 && entry.type != filter.type) return false;
    if (filter.single_valued_par) {
        // A single-valued PAR must have a block record whose input 1 is exactly one token.
        if (entry.type != kPar || size_t(block) >= model.blocks.size()) return false;
        const BlockRecord& record = model.blocks[size_t(block)];
        if (record.inputs.empty() || record.inputs[0].size() != 1) return false;
    }
    return true;
}

} // namespace kiv
