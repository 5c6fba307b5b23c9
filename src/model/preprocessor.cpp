// "#include", "#define" and superblock expansion by whole-word substitution.
#include "model/preprocessor.h"

#include <algorithm>

#include "files/file_io.h"
#include "model/catalogue.h"
#include "model/limits.h"
#include "model/message_list.h"
#include "model/model.h"
#include "model/status.h"
#include "model/text_split.h"

namespace kiv {

namespace {

// Packs status, offset and message. Callers treat a default-constructed {} as success and compare
// status with Ok.
PreprocessorError fail(Status status, int offset, std::string message) {
    return {status, offset, std::move(message)};
}

// Case-insensitive search that compares every window from the given start with names_equal. For
// example, searching "#DEFINE x" for "define" gives 1, and a word longer than the text gives npos.
size_t find_ci(std::string_view text, std::string_view word, size_t from = 0) {
    if (word.size() > text.size()) return std::string_view::npos;
    for (size_t i = from; i + word.size() <= text.size(); ++i)
        if (names_equal(text.substr(i, word.size()), word)) return i;
    return std::string_view::npos;
}

// Characters that may stand before and after a whole word of a superblock body. A "." after a
// word still counts (a.b replaces a), a "." before it does not (x.a keeps its a).
constexpr std::string_view kWordBefore = "\n\t\r\f =^*/+-(),!><=|&;:";
// The same set as kWordBefore plus '.'.
constexpr std::string_view kWordAfter = "\n\t\r\f =^*/+-(),!><=|&;:.";

// Replaces every whole word in text; false, with text unchanged, as soon as the result grows
// past room characters.
bool replace_whole_word(std::string& text, const std::string& word, const std::string& replacement,
                        size_t room) {
    // An empty word has nothing to replace and leaves text as it is.
    if (word.empty()) return true;
    std::string out;
    out.reserve(std::min(text.size(), room));
    size_t i = 0;
    while (i < text.size()) {
        // This search is case-sensitive, so callers pass lowercased text and words.
        const size_t at = text.find(word, i);
        if (at == std::string::npos) break;
        const size_t end = at + word.size();
        // Whole-word test. Replacing "a" in "x.a+ab" changes nothing: the first "a" follows '.',
        // which is not in kWordBefore, and the "a" of "ab" is followed by 'b'.
        const bool before = at == 0 || kWordBefore.find(text[at - 1]) != std::string_view::npos;
        const bool after =
            end == text.size() || kWordAfter.find(text[end]) != std::string_view::npos;
        out.append(text, i, at - i);
        if (before && after) {
            out += replacement;
        } else {
            out.append(text, at, word.size());
        }
        // Checked after each piece so runaway growth stops early. text is untouched because the
        // result builds in out.
        if (out.size() > room) return false;
        i = end;
    }
    // The unscanned tail is counted before it is appended.
    if (out.size() + (text.size() - i) > room) return false;
    out.append(text, i, std::string::npos);
    // text receives the result only on success.
    text.swap(out);
    return true;
}

// Formal names of one part of the "(in: ... par: ...)" list, offsets counted in the statement.
std::vector<FormalName> formal_names(std::string_view statement, size_t begin, size_t end) {
    std::vector<FormalName> names;
    for (const TextPiece& piece : split_parameters(statement.substr(begin, end - begin)))
        names.push_back({std::string(piece.text), static_cast<int>(begin) + piece.offset});
    return names;
}

PreprocessorError check_name(const FormalName& formal) {
    // An empty name also fails as invalid. The reserved check comes only after legality.
    if (!is_legal_name(formal.name) || formal.name.empty())
        return fail(Status::Define, formal.offset,
                    format_message("Block name %s is invalid.\n", formal.name.c_str()));
    if (is_reserved_name(formal.name))
        return fail(Status::Define, formal.offset,
                    format_message("Block name %s is reserved.\n", formal.name.c_str()));
    return {};
}

// Keeps a line break only where it ends an inner statement, so each statement gets a line.
std::string rewrite_line_breaks(std::string_view body) {
    std::string out(body);
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\n') continue;
        size_t j = i;
        while (j > 0 && (out[j - 1] == ' ' || out[j - 1] == '\t' || out[j - 1] == '\f')) --j;
        if (j == 0 || out[j - 1] != ';') out[i] = ' ';
    }
    return out;
}

} // namespace

// Looks only at the text right after the first '#' and matches the keyword as a case-insensitive
// prefix. The error offset is 0 when there is no '#', and the '#' position for an unknown
// operator.
PreprocessorError classify_preprocessor(std::string_view statement, PreprocessorKind& kind) {
    const size_t hash = statement.find('#');
    if (hash == std::string_view::npos)
        return fail(Status::Preprocessor, 0, "No #-operator encountered\n");
    const std::string_view after = statement.substr(hash + 1);
    if (after.size() >= 6 && names_equal(after.substr(0, 6), "define")) {
        kind = PreprocessorKind::Define;
        return {};
    }
    if (after.size() >= 7 && names_equal(after.substr(0, 7), "include")) {
        kind = PreprocessorKind::Include;
        return {};
    }
    return fail(Status::Preprocessor, static_cast<int>(hash), "Unknown #-operator\n");
}

// The name lies between the first '{' and the next '}', trimmed of whitespace. Blank braces give
// an empty name without error.
PreprocessorError include_file_name(std::string_view statement, std::string& name) {
    const size_t open = statement.find('{');
    if (open == std::string_view::npos)
        return fail(Status::Include, static_cast<int>(statement.find('#')),
                    "No '{' encountered in #include statement\n");
    const size_t close = statement.find('}', open + 1);
    if (close == std::string_view::npos)
        return fail(Status::Include, static_cast<int>(open),
                    "No '}' encountered in #include statement\n");
    std::string_view text = statement.substr(open + 1, close - open - 1);
    const size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) {
        name.clear();
    } else {
        const size_t last = text.find_last_not_of(kWhitespace);
        name = std::string(text.substr(first, last - first + 1));
    }
    return {};
}

// Linear, case-insensitive search. It returns the index into defs_ or -1.
int SuperblockTable::find(std::string_view name) const {
    for (size_t i = 0; i < defs_.size(); ++i)
        if (names_equal(defs_[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Checks run in a fixed order: closing brace, table capacity, name, formal list, body, inner
// names, then all formal names. The first failure returns and nothing is added. Error offsets
// count from the start of the statement.
PreprocessorError SuperblockTable::define(std::string_view statement, int position,
                                          bool from_include, int include_position) {
    const size_t keyword = find_ci(statement, "define");
    // Parsing starts at 0 when "define" is absent.
    const size_t start = keyword == std::string_view::npos ? 0 : keyword + 6;
    if (statement.find('}', start) == std::string_view::npos)
        return fail(Status::Define, static_cast<int>(start),
                    "No '}' encountered in #define statement\n");
    if (size() >= kMaxSuperblocks)
        return fail(Status::Define, static_cast<int>(start),
                    "Number of superblocks exceeds maximum\n");

    SuperblockDef def;
    def.position = position;
    def.from_include = from_include;
    def.include_position = include_position;

    size_t i = statement.find_first_not_of(kWhitespace, start);
    if (i == std::string_view::npos) i = statement.size();
    // The name ends at a space, '(' or other whitespace, so "S1(in: u)" gives "S1".
    size_t name_end = statement.find_first_of(" (\n\r\t\f", i);
    if (name_end == std::string_view::npos) name_end = statement.size();
    def.name = std::string(statement.substr(i, name_end - i));
    // A non-negative result means the name is a built-in block type.
    if (keyword_lookup(def.name) >= 0)
        return fail(Status::Define, static_cast<int>(i),
                    format_message("Block type `%s' is reserved\n", def.name.c_str()));
    if (find(def.name) >= 0)
        return fail(Status::Define, static_cast<int>(i),
                    format_message("Block type `%s' is already defined\n", def.name.c_str()));
    if (PreprocessorError e = check_name({def.name, static_cast<int>(i)}); e.status != Status::Ok)
        return e;

    const size_t open = statement.find('(', name_end);
    if (open == std::string_view::npos)
        return fail(Status::Define, static_cast<int>(name_end),
                    "No opening '(' in superblock definition\n");
    const size_t close = statement.find(')', open);
    if (close == std::string_view::npos)
        return fail(Status::Define, static_cast<int>(open),
                    "No terminating ')' in superblock definition\n");

    // in: and par: are searched only between '(' and ')', and either may come first. For "(in: a,
    // b par: k)", inputs are read up to par: and parameters up to ')'.
    const std::string_view formals = statement.substr(0, close);
    const size_t in_at = find_ci(formals, "in:", open);
    const size_t par_at = find_ci(formals, "par:", open);
    if (in_at != std::string_view::npos) {
        const size_t end = par_at != std::string_view::npos && par_at > in_at ? par_at : close;
        def.inputs = formal_names(statement, in_at + 3, end);
    }
    if (par_at != std::string_view::npos) {
        const size_t end = in_at != std::string_view::npos && in_at > par_at ? in_at : close;
        def.params = formal_names(statement, par_at + 4, end);
    }
    if (def.inputs.size() > size_t(kMaxSuperFormals))
        return fail(Status::Define, static_cast<int>(in_at),
                    format_message("Maximum number of inputs of superblock %s exceeded\n",
                                   def.name.c_str()));
    if (def.params.size() > size_t(kMaxSuperFormals))
        return fail(Status::Define, static_cast<int>(par_at),
                    format_message("Maximum number of parameters of superblock %s exceeded\n",
                                   def.name.c_str()));

    // The body runs from the first '{' after ')' to the next '}', so it cannot hold a '}'.
    const size_t body_open = statement.find('{', close);
    if (body_open == std::string_view::npos)
        return fail(Status::Define, static_cast<int>(close),
                    "No opening '{' in superblock definition\n");
    const size_t body_close = statement.find('}', body_open);
    if (body_close == std::string_view::npos)
        return fail(Status::Define, static_cast<int>(body_open),
                    "No terminating '}' in superblock definition\n");
    // Inner offsets add body_offset, so they too count in the whole statement.
    def.body_offset = static_cast<int>(body_open + 1);
    const std::string_view body = statement.substr(body_open + 1, body_close - body_open - 1);

    // The first word of each ';'-separated statement names an inner block. A word ends at a space,
    // '=' or whitespace, and text after the last ';' still gives a name if it is not blank. A
    // statement starting with '=' or '}' ends the scan.
    for (size_t b = 0; b < body.size();) {
        const size_t name_start = body.find_first_not_of(kWhitespace, b);
        if (name_start == std::string_view::npos) break;
        size_t end = body.find_first_of(" =\n\r\t\f", name_start);
        if (end == std::string_view::npos) end = body.size();
        if (end == name_start || body[name_start] == '}') break;
        if (def.inner.size() >= size_t(kMaxSuperInner))
            return fail(Status::Define, def.body_offset + static_cast<int>(name_start),
                        format_message("Maximum number of blocks within superblock %s exceeded\n",
                                       def.name.c_str()));
        def.inner.push_back({std::string(body.substr(name_start, end - name_start)),
                             def.body_offset + static_cast<int>(name_start)});
        const size_t semicolon = body.find(';', end);
        if (semicolon == std::string_view::npos) break;
        b = semicolon + 1;
    }

    // Input, parameter and inner names are all checked by the same rules, and the first bad one is
    // reported.
    for (const std::vector<FormalName>* names : {&def.inputs, &def.params, &def.inner})
        for (const FormalName& formal : *names)
            if (PreprocessorError e = check_name(formal); e.status != Status::Ok) return e;

    // The body is stored with line breaks kept only after statements.
    def.body = rewrite_line_breaks(body);
    defs_.push_back(std::move(def));
    return {};
}

PreprocessorError expand_instance(const SuperblockDef& def, int def_index, std::FILE* out,
                                  std::string_view instance, std::string_view rest, size_t& room) {
    // The actual arguments are lowercased, so they are written lowercased. Input offsets count in
    // rest, and parameter offsets are shifted by param_base.
    const std::string lowered = to_lower(rest);
    const size_t par = lowered.find("par:");
    const std::string_view text(lowered);
    // Without "par:", substr with npos takes the whole text as inputs.
    const std::string_view input_part = text.substr(0, par);
    const std::string_view param_part =
        par == std::string_view::npos ? std::string_view() : text.substr(par + 4);
    const int param_base = par == std::string_view::npos ? 0 : static_cast<int>(par + 4);
    const char* name = def.name.c_str();

    const std::vector<TextPiece> inputs = split_inputs(input_part);
    for (size_t k = 0; k < inputs.size(); ++k)
        if (!parentheses_balanced(inputs[k].text))
            return fail(Status::Define, inputs[k].offset,
                        format_message("Unbalanced parenthesis in input %d of superblock `%s'\n",
                                       static_cast<int>(k + 1), name));
    const int want_inputs = static_cast<int>(def.inputs.size());
    // The number of inputs must match exactly. Too many is reported at the first extra input, too
    // few at offset 0.
    if (static_cast<int>(inputs.size()) > want_inputs)
        return fail(Status::Define, inputs[size_t(want_inputs)].offset,
                    format_message("Too many inputs provided to superblock `%s', %d required.\n",
                                   name, want_inputs));
    if (static_cast<int>(inputs.size()) < want_inputs)
        return fail(Status::Define, 0,
                    format_message("Not enough inputs provided to superblock `%s', %d required.\n",
                                   name, want_inputs));

    const std::vector<TextPiece> params = split_parameters(param_part);
    for (size_t k = 0; k < params.size(); ++k)
        if (!parentheses_balanced(params[k].text))
            return fail(
                Status::Define, param_base + params[k].offset,
                format_message("Unbalanced parenthesis in parameter %d of superblock `%s'\n",
                               static_cast<int>(k + 1), name));
    const int want_params = static_cast<int>(def.params.size());
    // The same exact-count rule applies to parameters.
    if (static_cast<int>(params.size()) > want_params)
        return fail(
            Status::Define, param_base + params[size_t(want_params)].offset,
            format_message("Too many parameters provided to superblock `%s', %d required.\n", name,
                           want_params));
    if (static_cast<int>(params.size()) < want_params)
        return fail(
            Status::Define, param_base,
            format_message("Not enough parameters provided to superblock `%s', %d required.\n",
                           name, want_params));

    // Each instance can copy its inputs many times over, and nested instances multiply the
    // copies: the text is held to what is left of the expansions' room as it grows.
    const auto too_long = [] {
        return fail(Status::Capacity, 0,
                    format_message("Superblock expansions exceed the maximum of %zu characters\n",
                                   kMaxExpansionText));
    };
    // Inner names become instance-qualified first, for example "y" in instance "s1" becomes
    // "s1.y". Since '.' is not in kWordBefore, later substitutions leave that "y" alone. Inputs
    // are wrapped in parentheses so "a+b" keeps its precedence, and parameters go in as written.
    std::string body = to_lower(def.body);
    if (body.size() > room) return too_long();
    for (const FormalName& inner : def.inner) {
        std::string qualified(instance);
        qualified += '.';
        qualified += to_lower(inner.name);
        if (!replace_whole_word(body, to_lower(inner.name), qualified, room)) return too_long();
    }
    for (size_t k = 0; k < def.inputs.size(); ++k) {
        std::string actual = "(";
        actual += inputs[k].text;
        actual += ')';
        if (!replace_whole_word(body, to_lower(def.inputs[k].name), actual, room))
            return too_long();
    }
    for (size_t k = 0; k < def.params.size(); ++k)
        if (!replace_whole_word(body, to_lower(def.params[k].name), std::string(params[k].text),
                                room))
            return too_long();

    // Counted as written: the definition's number, then a ";" and a line end per statement.
    const std::string header = "%" + std::to_string(def_index) + "\n";
    bool ok = io_write(header.data(), header.size(), out);
    size_t written = header.size();
    const std::string_view all(body);
    // The body is split on ';', and each non-blank piece is trimmed and written with ";\n". For
    // example, "x = a ; ;y=b" writes "x = a;\n" and "y=b;\n".
    for (size_t start = 0; start < all.size() && ok;) {
        size_t end = all.find(';', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view piece = all.substr(start, end - start);
        const size_t first = piece.find_first_not_of(kWhitespace);
        if (first != std::string_view::npos) {
            const size_t last = piece.find_last_not_of(kWhitespace);
            const std::string_view trimmed = piece.substr(first, last - first + 1);
            ok = io_write(trimmed.data(), trimmed.size(), out) && io_write(";\n", 2, out);
            written += trimmed.size() + 2;
        }
        start = end + 1;
    }
    // A final empty line ends the instance.
    if (!ok || !io_write("\n", 1, out))
        return fail(Status::Capacity, 0, "Error writing temporary file for Superblocks\n");
    // room is shared by the caller across instances and is reduced, clamped at zero, by what was
    // written plus the final newline. Later expansions therefore get less room.
    room -= std::min(room, written + 1);
    return {};
}

} // namespace kiv
