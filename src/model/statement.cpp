// The statement parser: "name type inputs par: parameters" into names (pass 1) and block
// records (pass 2).
#include <algorithm>
#include <cstdlib>

#include "model/compiler_internal.h"
#include "model/expression.h"
#include "model/limits.h"
#include "model/status.h"
#include "model/text_split.h"

namespace kiv {

namespace {

// Every failing path returns through here: the status, the offset narrowed to int and the message
// make up the StatementResult.
StatementResult error(Status status, size_t offset, std::string message) {
    return {status, static_cast<int>(offset), std::move(message)};
}

// Syntax errors within a statement all carry Status::Statement; only capacity and define errors
// use other statuses.
StatementResult statement_error(size_t offset, std::string message) {
    return error(Status::Statement, offset, std::move(message));
}

// The float nearest to pi, as the model language defines it.
constexpr float kPi = 3.14159265358979f;

// strtof needs a null-terminated string, which a string_view does not promise, so the text is
// copied first. Trailing characters are ignored, and text with no number gives 0.
float to_float(std::string_view text) {
    const std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
}

// When rest is one parenthesised group, the group's inside; otherwise rest.
std::string_view strip_outer_parentheses(std::string_view rest, int& offset) {
    // Example: "(a, b)  " has its last non-blank at 5, where depth returns to 0, so the result is
    // "a, b" and offset rises by 1. "(a)+(b)" reaches depth 0 at 2, before its end, so it is
    // returned whole. So is an unbalanced "(a".
    if (rest.empty() || rest[0] != '(') return rest;
    const size_t last = rest.find_last_not_of(kWhitespace);
    int depth = 0;
    for (size_t i = 0; i <= last; ++i) {
        if (rest[i] == '(')
            ++depth;
        else if (rest[i] == ')' && --depth == 0) {
            if (i != last) return rest;
            ++offset;
            return rest.substr(1, last - 1);
        }
    }
    return rest;
}

// Tallies the pass-1 counters for a new name. The integrating test is separate from the switch, so
// one type can raise both; types not listed add nothing.
void count_block(Model& model, BlockTypeCode code) {
    if (is_integrating(code)) ++model.integrating_count;
    switch (code) {
    case kInl:
        ++model.inl_count;
        break;
    case kInr:
        ++model.inr_count;
        break;
    case kZzz:
        ++model.zzz_count;
        break;
    case kZzl:
        ++model.zzl_count;
        break;
    case kZdl:
        ++model.zdl_count;
        break;
    case kTde:
        ++model.tde_count;
        break;
    case kTdv:
        ++model.tdv_count;
        break;
    case kDev:
        ++model.dev_count;
        break;
    case kAlb:
        ++model.alb_count;
        break;
    case kUsr:
        ++model.usr_count;
        break;
    case kDpp:
        model.has_dpp = true;
        break;
    case kDpv:
        model.has_dpv = true;
        break;
    default:
        break;
    }
}

} // namespace

// Pass 1 checks the name and registers it, or expands a superblock instance; pass 2 compiles the
// block record. Both passes split the statement the same way into name, type word and rest, with
// rest_offset locating rest within s.
StatementResult Compiler::parse_statement(std::string_view s, int start, int pass,
                                          std::string& name) {
    // A message about the whole statement points at its ";": the statement's start is the
    // previous statement's line end.
    const size_t terminator = s.size();
    // Only pass 1 adds names, so the capacity check is needed there alone.
    if (pass == 1 && model_.block_count() >= kMaxBlocks)
        return error(Status::Capacity, terminator, "Maximum number of variables exceeded.\n");

    // The name runs from the first non-blank to a blank, "=" or line break, cut to kMaxNameLength.
    // An all-blank statement gives an empty name.
    size_t i = s.find_first_not_of(kWhitespace);
    if (i == std::string_view::npos) i = s.size();
    size_t name_end = s.find_first_of(" =\n\r\t\f", i);
    if (name_end == std::string_view::npos) name_end = s.size();
    name = std::string(s.substr(i, std::min<size_t>(name_end - i, kMaxNameLength)));

    if (pass == 1) {
        if (name.empty() || !is_legal_name(name))
            return statement_error(i, format_message("Block name %s is invalid.\n", name.c_str()));
    }
    // Nothing follows the name, so there is no type word.
    if (name_end == s.size())
        return statement_error(i, "Block definition incomplete, type missing.\n");
    if (pass == 1) {
        if (is_reserved_name(name))
            return statement_error(i, format_message("Block name %s is reserved.\n", name.c_str()));
        if (model_.find_name(name) >= 0)
            return statement_error(
                i, format_message("Block name %s multiply defined.\n", name.c_str()));
    }

    // Blanks and "=" are skipped alike, so "y = a" and "y a" read the same.
    size_t type_start = s.find_first_not_of(" \n\r=\t\f", name_end);
    if (type_start == std::string_view::npos) type_start = s.size();
    size_t type_end = s.find_first_of(" (\n\r\t\f", type_start);
    if (type_end == std::string_view::npos) type_end = s.size();
    const std::string_view word = s.substr(type_start, type_end - type_start);
    // A keyword is looked up first; a superblock name is tried only when the word is no keyword,
    // so keywords hide superblocks of the same name.
    int code = keyword_lookup(word);
    const int super = code < 0 ? superblocks_.find(word) : -1;

    std::string_view rest;
    int rest_offset = static_cast<int>(type_start);
    // The type word ends the statement. Unless it names a superblock it is read as the single
    // input of a VAR, even when it is a keyword. A superblock instance keeps an empty rest.
    if (type_end == s.size()) {
        // "y x;" reads x; "y RLT;" too: only a blank after the type word makes it a type.
        if (super < 0) {
            code = kVar;
            rest = word;
        }
    } else if (code < 0 && super < 0) {
        code = kVar;
        rest = s.substr(type_start);
    } else {
        // A known type or superblock: rest starts at the next non-blank, and one enclosing pair of
        // parentheses is removed.
        size_t rest_start = s.find_first_not_of(kWhitespace, type_end);
        if (rest_start == std::string_view::npos) rest_start = s.size();
        rest_offset = static_cast<int>(rest_start);
        rest = strip_outer_parentheses(s.substr(rest_start), rest_offset);
    }

    if (pass == 1)
        return define_block(name, static_cast<BlockTypeCode>(code), super, rest, rest_offset,
                            first_visible(s, start), terminator);
    // A superblock instance was written out as separate statements in pass 1, so pass 2 has
    // nothing to compile for it.
    if (super >= 0) return {};
    return compile_block(s, name, static_cast<BlockTypeCode>(code), rest, rest_offset);
}

StatementResult Compiler::define_block(std::string_view name, BlockTypeCode code, int super,
                                       std::string_view rest, int rest_offset, int position,
                                       size_t terminator) {
    if (super >= 0) {
        // Each dot in an instance name marks one level of nesting; a name with kMaxSuperNesting
        // dots or more is refused.
        if (std::count(name.begin(), name.end(), '.') >= kMaxSuperNesting)
            return error(
                Status::Define, terminator,
                format_message("Superblocks nested deeper than %d levels\n", kMaxSuperNesting));
        if (model_.super_names.size() >= size_t(kMaxBlocks))
            return error(Status::Capacity, terminator, "Maximum number of variables exceeded.\n");
        // The instance name is recorded before expansion. Expansion errors hold offsets within
        // rest, so rest_offset is added to point into this statement.
        model_.super_names.push_back({std::string(name), position});
        const PreprocessorError e = expand_instance(superblocks_.at(super), super, expansions_out_,
                                                    name, rest, expansion_room_);
        if (e.status != Status::Ok)
            return error(e.status, size_t(rest_offset + e.offset), e.message);
        return {};
    }
    // The user-block table has a fixed number of slots.
    if (code == kUsr && model_.usr_count >= kMaxUsrBlocks)
        return error(Status::Capacity, terminator, "Maximum number of USR blocks exceeded.\n");

    NameEntry entry{std::string(name), code, position, 0,
                    static_cast<std::int16_t>(include_index_)};
    // Statements read back from the expansions have no place of their own in the source, so they
    // are located inside the superblock definition instead.
    if (source_ == kFromExpansions) {
        // Expanded blocks are placed at their statement inside the superblock definition.
        entry.text_position = expansion_position(name, 0);
        entry.source = 0;
    }
    model_.add_name(std::move(entry));
    // Counters are raised only once the name is added, so a rejected statement leaves them
    // unchanged.
    count_block(model_, code);
    return {};
}

// Pass 2: builds the block record and its reference list, and stores them at the index pass 1 gave
// the name.
StatementResult Compiler::compile_block(std::string_view s, std::string_view name,
                                        BlockTypeCode code, std::string_view rest,
                                        int rest_offset) {
    const int index = model_.find_name(name);
    // A name pass 1 did not add gets no record here.
    if (index < 0) return {};
    NameEntry& entry = model_.names[size_t(index)];
    // Parameter offsets count from the name, where the statement's text position lies.
    const size_t visible = size_t(first_visible(s, 0));

    // Lowercasing lets "par:", parameter names and "pi" match whatever case was written.
    const std::string lowered = to_lower(rest);
    const std::string_view text(lowered);
    const size_t par = text.find("par:");
    const std::string_view input_text = text.substr(0, par);
    const std::string_view param_text =
        par == std::string_view::npos ? std::string_view() : text.substr(par + 4);
    // Without "par:" the parameters are missing at the statement's ";".
    const int param_offset =
        par == std::string_view::npos ? int(s.size()) : rest_offset + int(par) + 4;
    // Stored relative to the statement's first visible character, as a 16-bit value. PAR blocks
    // set it again below to point at their value.
    if (par != std::string_view::npos && code != kPar)
        entry.param_text_offset = static_cast<std::uint16_t>(size_t(param_offset) - visible);

    const BlockTypeInfo* info = &block_type_info(code);
    BlockRecord record;
    std::vector<Reference> refs;
    std::vector<int> referenced;

    // A negative input count in the type table means "at least that many", capped by kMaxInputs; a
    // count of zero or more must be met exactly.
    const int max_inputs = info->inputs < 0 ? kMaxInputs : info->inputs;
    for (const TextPiece& piece : split_inputs(input_text)) {
        const size_t at = size_t(rest_offset + piece.offset);
        // split_inputs hands back a lone ")" for a closing parenthesis that has no match.
        if (piece.text == ")") return statement_error(at, "Unbalanced parenthesis.\n");
        if (record.input_count() >= max_inputs)
            return statement_error(
                at,
                info->inputs < 0
                    ? format_message("Too many inputs provided, maximum %d allowed.\n", max_inputs)
                    : format_message("Too many inputs provided, %d required.\n", max_inputs));
        Postfix postfix;
        referenced.clear();
        const ExpressionError e = compile_expression(piece.text, model_, postfix, referenced);
        if (e.status != Status::Ok) return error(e.status, at + size_t(e.offset), e.message);
        // Each referenced block is tagged with the 0-based number of the input being added, since
        // input_count() has not yet grown.
        for (int b : referenced)
            refs.push_back({static_cast<std::int16_t>(b),
                            static_cast<std::int16_t>(record.input_count()), kSourceInput});
        record.inputs.push_back(std::move(postfix));
    }
    // Folds a negated literal: the postfix [5, negate] for "-5" becomes [-5], so it counts as a
    // single constant below.
    if (!record.inputs.empty()) {
        Postfix& first = record.inputs[0];
        if (first.size() == 2 && first[0].kind == kOperandLiteral &&
            first[1].kind == kOperandOperator && first[1].op == kOpNegate) {
            first[0].value = -first[0].value;
            first.pop_back();
        }
    }
    const bool single_constant = !record.inputs.empty() && record.inputs[0].size() == 1 &&
                                 record.inputs[0][0].kind == kOperandLiteral;
    // "g 9.81;" is parsed as a VAR with one literal input and is turned into a PAR here. Both the
    // name entry and info change, so the input and parameter checks below use the PAR's counts.
    if (code == kVar && single_constant) {
        code = kPar;
        entry.type = kPar;
        info = &block_type_info(code);
    }
    if (code == kPar)
        entry.param_text_offset = static_cast<std::uint16_t>(size_t(rest_offset) - visible);

    const int min_inputs = info->inputs < 0 ? -info->inputs : info->inputs;
    if (info->inputs < 0 && record.input_count() < min_inputs)
        return statement_error(
            size_t(rest_offset),
            format_message("Insufficient number of inputs provided, at least %d required.\n",
                           min_inputs));
    if (info->inputs >= 0 && record.input_count() != info->inputs)
        return statement_error(
            size_t(rest_offset),
            format_message("Insufficient number of inputs provided, %d required.\n", info->inputs));

    // The parameter at this number is kept as raw text, not as a value. An empty ParamEntry is
    // still pushed, so later parameters keep their numbers.
    const int text_index = text_parameter_index(code);
    const int max_params = info->parameters < 0 ? kMaxParameters : info->parameters;
    for (const TextPiece& piece : split_parameters(param_text)) {
        const size_t at = size_t(param_offset + piece.offset);
        const int number = record.param_count(); // counted from 0
        if (piece.text == ")") return statement_error(at, "Unbalanced parenthesis.\n");
        if (number >= max_params)
            return statement_error(
                at,
                info->parameters < 0
                    ? format_message("Too many parameters provided, maximum %d allowed.\n",
                                     max_params)
                    : format_message("Too many parameters provided, %d required.\n", max_params));
        ParamEntry param;
        if (number == text_index) {
            record.text_parameter = std::string(piece.text);
            record.has_text_parameter = true;
        } else if (piece.text == "pi") {
            param.value = kPi;
        } else if (is_legal_name(piece.text)) {
            const std::string piece_name(piece.text.substr(0, kMaxNameLength));
            const int block = model_.find_name(piece_name);
            if (block < 0)
                return statement_error(
                    at,
                    format_message("Block %s used as parameter %d of block %s does not exist.\n",
                                   piece_name.c_str(), number + 1, std::string(name).c_str()));
            param.kind = kParamReference;
            param.block = static_cast<std::int16_t>(block);
            param.source = nullptr;
            refs.push_back({static_cast<std::int16_t>(block), static_cast<std::int16_t>(number),
                            kSourceParameter});
            record.params_all_literal = 0;
        } else if (is_number_text(piece.text)) {
            param.value = to_float(piece.text);
        } else {
            return statement_error(
                at, format_message("Parameter %d of block %s is neither a legal block name nor a "
                                   "value.\n",
                                   number + 1, std::string(name).c_str()));
        }
        record.params.push_back(param);
    }
    const int min_params = info->parameters < 0 ? -info->parameters : info->parameters;
    if (info->parameters < 0 && record.param_count() < min_params)
        return statement_error(
            size_t(param_offset),
            format_message("Insufficient number of parameters provided, at least %d required.\n",
                           min_params));
    if (info->parameters >= 0 && record.param_count() != info->parameters)
        return statement_error(
            size_t(param_offset),
            format_message("Insufficient number of parameters provided, %d required.\n",
                           info->parameters));

    // Once compilation has failed, each statement is still checked so its errors are reported, but
    // no record is stored.
    if (status_ != Status::Ok) return {};
    record.type = code;
    record.name = std::string(model_.names[size_t(index)].name);
    record.real_scratch.assign(size_t(real_scratch_size(code, record.input_count())), 0.0f);
    record.int_scratch.assign(size_t(int_scratch_size(code, record.input_count())), 0);
    // Marks a PAR whose value came from a literal input, unlike one given by an expression.
    if (code == kPar && single_constant) record.int_scratch[0] = 1;
    // Replaces the placeholder at the pass-1 index. created_ records which indices have received a
    // compiled record.
    model_.blocks[size_t(index)] = std::move(record);
    model_.references[size_t(index)].refs = std::move(refs);
    created_[size_t(index)] = 1;
    return {};
}

} // namespace kiv
