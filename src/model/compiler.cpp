// Compiler main and the statement reader: the Text_model, include files and the superblock file
// are read 100 characters at a time and gathered into statements.
#include "model/compiler.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "files/file_io.h"
#include "files/text_input.h"
#include "model/compiler_internal.h"
#include "model/limits.h"
#include "model/status.h"
#include "model/text_split.h"

namespace kiv {

namespace {

// The size of each piece fetched from the model text or read from a file.
constexpr size_t kChunkSize = 100;
// At most this many characters after "%" in the superblock file are gathered to find a definition
// number.
constexpr int kKeptCommentCharacters = 25;

} // namespace

// "\r\n" becomes "\n" and a lone "\r" becomes "\n", so "a\r\nb\rc" becomes "a\nb\nc"; next_chunk
// applies the same rule to files so that positions index the same text.
std::string normalise_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 == text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

// An allocation failure anywhere in construction or run leaves a reset model, an out-of-memory
// message and Status::OutOfMemory; other exceptions pass through.
Status compile_text_model(Model& model, MessageList& messages, TextModelSource& text,
                          const CompileRequest& request, CompilerServices& services) {
    try {
        Compiler compiler(model, messages, text, request, services);
        return compiler.run();
    } catch (const std::bad_alloc&) {
        // The compiler and what it held are gone; a half-built model goes with them.
        model.reset();
        report_out_of_memory(messages, "KIV/c out of memory\n");
        return Status::OutOfMemory;
    }
}

Compiler::Compiler(Model& model, MessageList& messages, TextModelSource& text,
                   const CompileRequest& request, CompilerServices& services)
    : model_(model), messages_(messages), text_(text), request_(request), services_(services),
      folder_(request.folder) {}

Compiler::~Compiler() {
    for (std::FILE* file : {include_, expansions_out_, expansions_in_})
        if (file != nullptr) std::fclose(file);
}

// The status is recorded along with the message, so later steps that test status_ are skipped.
void Compiler::fail(Status status, std::string_view text, int position) {
    status_ = status;
    messages_.add(text, position, status);
}

// Steps run in order: reset, open the superblock file twice, pass 1, positioning, pass 2, fan-out,
// check, then sort. Each step runs only while the status is still Ok. Any message left at the end
// discards the model.
Status Compiler::run() {
    model_.reset();
    status_ = Status::Ok;
    messages_.clear();
    CompileStatus progress;
    auto show = [&](CompilePhase phase) {
        progress.phase = phase;
        progress.blocks_compiled = blocks_compiled_;
        progress.blocks_expanded = blocks_expanded_;
        progress.errors = messages_.error_count();
        progress.alb_als_inserted = model_.alb_als_inserted;
        services_.compile_status(progress);
    };

    const std::string& file = services_.superblock_file();
    if (!file.empty()) {
        // Two handles share one file: pass 1 writes superblock expansions through the first, and
        // the reader takes them back through the second once the model text has been read.
        expansions_out_ = io_open(file.c_str(), "w");
        expansions_in_ = io_open(file.c_str(), "r");
    }
    if (expansions_out_ == nullptr || expansions_in_ == nullptr) {
        fail(Status::OutOfMemory,
             "Error creating temporary file for Superblocks.\nMake sure the TMP environment "
             "variable points to a writable directory\nor the current working directory is "
             "writable.\n\nExit KIV, delete all ~KIVCNT and ~KIVSUP files from the temp directory "
             "and restart KIV.");
    } else {
        // "time" is entered before any statement is read, so statements can name it.
        model_.add_name(NameEntry{"time", kTime, -1, 0, 0});
        read_pass(1);
        // Pass 2 and fan-out run only when the steps before them left the status Ok and the
        // message list has room.
        if (status_ == Status::Ok && !messages_.full()) {
            position_blocks();
            read_pass(2);
        }
        if (status_ == Status::Ok && !messages_.full()) build_fan_out();
    }
    // Positioning is shown even after a failure so the progress display moves on.
    show(CompilePhase::Positioning);

    if (status_ == Status::Ok) {
        show(CompilePhase::Sorting);
        check_model();
        if (status_ == Status::Ok) sort_and_resolve();
        if (status_ == Status::Ok) model_.compiled = true;
    }
    if (messages_.full()) services_.too_many_errors();
    progress.result = messages_.error_count() > 0 ? CompileResult::Errors : CompileResult::Success;
    show(CompilePhase::Ready);

    if (model_.compiled) {
        // For PAR blocks whose first int scratch cell is 1, the output starts as the value of
        // their first input.
        for (BlockRecord& block : model_.blocks)
            if (block.type == kPar && !block.int_scratch.empty() && block.int_scratch[0] == 1)
                block.output = block.inputs[0][0].value;
    }
    superblocks_.clear();
    // A message that left status_ Ok still discards the model, and the result becomes
    // Status::Statement.
    if (!messages_.empty()) {
        model_.reset();
        if (status_ == Status::Ok) status_ = Status::Statement;
    }
    return status_;
}

// Other statement errors do not stop reading, so one pass can report more than one error.
bool Compiler::must_stop() const {
    return messages_.full() || status_ == Status::Capacity || status_ == Status::Include;
}

// The next piece of the current source goes into chunk_. The result is false at the end of the
// source and also after a read error, because the piece is cleared then.
bool Compiler::next_chunk() {
    chunk_.clear();
    chunk_next_ = 0;
    switch (source_) {
    case kFromModel:
        chunk_ = text_.fetch(size_t(source_position_), kChunkSize);
        break;
    case kFromInclude:
    case kFromExpansions: {
        std::FILE* file = source_ == kFromInclude ? include_ : expansions_in_;
        bool failed = false;
        // The writer is flushed so the reader sees everything written so far. clearerr drops an
        // end-of-file flag from an earlier read, so fgetc tries again.
        if (source_ == kFromExpansions) {
            failed = !io_flush(expansions_out_);
            std::clearerr(expansions_in_);
        }
        failed = failed || io_fails(IoStep::Read);
        // An include file is held to the size it was opened with, should it grow meanwhile.
        const std::uintmax_t bound = source_ == kFromInclude ? kMaxTextFileBytes : UINTMAX_MAX;
        // A file is read one byte past its bound before it counts as too large. With a 64 MiB
        // bound, byte number 67108865 makes source_read_ exceed the bound, and the size message
        // follows.
        while (!failed && chunk_.size() < kChunkSize && source_read_ <= bound) {
            const int c = std::fgetc(file);
            if (c == EOF) break;
            ++source_read_;
            // Line ends read as normalise_line_ends makes them, so positions index the same text.
            const bool line_feed_of_pair = c == '\n' && after_carriage_return_;
            after_carriage_return_ = c == '\r';
            if (!line_feed_of_pair) chunk_ += c == '\r' ? '\n' : static_cast<char>(c);
        }
        // errno still holds the failed read's reason here. An include error is placed at its
        // #include statement, and a superblock-file error at -1.
        if (failed || std::ferror(file) != 0 || source_read_ > bound) {
            // What was read is dropped with the rest: a file read in part is not compiled.
            chunk_.clear();
            status_ = Status::Include;
            const std::string problem =
                source_read_ > bound ? size_problem(bound) : std::string(std::strerror(errno));
            messages_.add(source_ == kFromInclude
                              ? format_message("Error reading include file %s: %s\n",
                                               include_path_.c_str(), problem.c_str())
                              : format_message("Error reading temporary file for Superblocks: "
                                               "%s\n",
                                               problem.c_str()),
                          source_ == kFromInclude ? include_statement_ : -1, status_);
        }
        break;
    }
    }
    return !chunk_.empty();
}

// Reading goes back to the model text just after the #include statement; include_index_ 0 stands
// for the model's own text.
void Compiler::end_include() {
    std::fclose(include_);
    include_ = nullptr;
    source_ = kFromModel;
    source_position_ = model_resume_;
    include_index_ = 0;
}

// The position of the statement's first non-blank character, or start when the statement is blank.
int Compiler::first_visible(std::string_view statement, int start) const {
    const size_t first = statement.find_first_not_of(kWhitespace);
    return start + static_cast<int>(first == std::string_view::npos ? 0 : first);
}

// Each pass reads the model from its start and then the superblock file. Only pass 1 rewinds the
// writer, so pass 2 reads what pass 1 wrote.
void Compiler::read_pass(int pass) {
    source_ = kFromModel;
    source_position_ = 0;
    chunk_.clear();
    chunk_next_ = 0;
    std::rewind(expansions_in_);
    if (pass == 1) std::rewind(expansions_out_);
    current_definition_ = -1;
    blocks_compiled_ = 0;
    blocks_expanded_ = 0;

    std::string statement;
    int start = 0;
    bool in_comment = false;
    bool preprocessor = false;
    int comment_kept = 0;
    std::string comment_digits;

    while (!must_stop()) {
        // When a source runs out, an include file gives way to the model, the model to the
        // superblock file, and the superblock file ends the pass.
        if (chunk_next_ >= chunk_.size() && !next_chunk()) {
            // A statement still open at the end of its source has lost its terminator: placed at
            // its first character, as its start is the previous statement's line end. A file
            // that could not be read has said so already.
            if (status_ != Status::Include &&
                (preprocessor || statement.find_first_not_of(kWhitespace) != std::string::npos)) {
                status_ = Status::Statement;
                messages_.add(preprocessor ? "No terminating '}' in Text_model\n"
                                           : "No terminating ';' in Text_model\n",
                              first_visible(statement, start), status_,
                              source_ == kFromInclude ? include_path_ : std::string());
            }
            // An unterminated "#" statement ends the pass without reading on.
            if (preprocessor) break;
            statement.clear();
            in_comment = false;
            if (source_ == kFromInclude) {
                end_include();
                if (status_ != Status::Ok) break;
                continue;
            }
            if (source_ == kFromModel) {
                source_ = kFromExpansions;
                source_position_ = 0;
                source_read_ = 0;
                after_carriage_return_ = false;
                continue;
            }
            break;
        }
        const char c = chunk_[chunk_next_++];
        const int position = source_position_++;
        // start is the position of the statement's first character, which may be the line end
        // after the previous statement.
        if (statement.empty()) start = position;
        // A comment runs to the end of its line. Each of its characters becomes a space in
        // statement, so offsets within the statement still match source positions.
        if (in_comment) {
            if (c == '\n') {
                in_comment = false;
                // In the superblock file, a comment names the definition that the statements after
                // it expand: "%12" followed by a line end sets current_definition_ to 12, through
                // atoi.
                if (source_ == kFromExpansions && !comment_digits.empty())
                    current_definition_ = std::atoi(comment_digits.c_str());
            } else if (source_ == kFromExpansions && comment_kept < kKeptCommentCharacters) {
                ++comment_kept;
                comment_digits += c;
            }
            statement += ' ';
            continue;
        }
        if (c == '%') {
            in_comment = true;
            comment_kept = 0;
            comment_digits.clear();
            statement += ' ';
            continue;
        }
        // A "#" anywhere makes the statement a preprocessor one, which ends at "}"; a ";" inside
        // it does not end it.
        if (c == '#') preprocessor = true;
        statement += c;
        if (c == (preprocessor ? '}' : ';')) {
            const bool was_preprocessor = preprocessor;
            preprocessor = false;
            if (was_preprocessor) {
                run_preprocessor(statement, start, pass);
            } else {
                handle_statement(statement, start, pass);
            }
            statement.clear();
        }
    }
    if (include_ != nullptr) end_include();
}

void Compiler::handle_statement(const std::string& statement, int start, int pass) {
    // The statement ends at its first ";" (a "#" statement is handled elsewhere).
    const std::string_view text = std::string_view(statement).substr(0, statement.find(';'));
    std::string name;
    const StatementResult result = parse_statement(text, start, pass, name);
    // Statements read from the superblock file count as expanded blocks; all others, include files
    // among them, count as compiled.
    if (source_ == kFromExpansions) {
        ++blocks_expanded_;
    } else {
        ++blocks_compiled_;
    }
    if (result.status != Status::Ok) report(result, start, name);
    // Progress is reported after every statement, with the pass as the phase.
    CompileStatus progress;
    progress.phase = pass == 1 ? CompilePhase::Pass1 : CompilePhase::Pass2;
    progress.blocks_compiled = blocks_compiled_;
    progress.blocks_expanded = blocks_expanded_;
    progress.errors = messages_.error_count();
    services_.compile_status(progress);
}

void Compiler::report(const StatementResult& result, int start, std::string_view block_name) {
    status_ = result.status;
    // The trailing line end and period are removed and the outermost instance is named: for block
    // "S1.G.x", " in expansion of block S1" is appended.
    if (source_ == kFromExpansions) {
        // Placed in the superblock's definition and named after the outermost instance.
        std::string text = result.message;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
        const std::string_view outer = block_name.substr(0, block_name.find('.'));
        text += format_message(" in expansion of block %.*s\n", static_cast<int>(outer.size()),
                               outer.data());
        messages_.add(text, expansion_position(block_name, result.offset), result.status);
        return;
    }
    messages_.add(result.message, start + result.offset, result.status,
                  source_ == kFromInclude ? include_path_ : std::string());
}

int Compiler::expansion_position(std::string_view block_name, int fallback_offset) const {
    // With no known definition the position is -1. A superblock defined in an include file points
    // at that file's #include statement. Otherwise the part of the block name after its last dot
    // is matched against the definition's inner names, and the definition's start plus the offset
    // is used when none matches.
    if (current_definition_ < 0 || current_definition_ >= superblocks_.size()) return -1;
    const SuperblockDef& def = superblocks_.at(current_definition_);
    if (def.from_include) return def.include_position;
    const size_t dot = block_name.rfind('.');
    const std::string_view inner =
        dot == std::string_view::npos ? block_name : block_name.substr(dot + 1);
    for (const FormalName& candidate : def.inner)
        if (names_equal(candidate.name, inner)) return def.position + candidate.offset;
    return def.position + fallback_offset;
}

void Compiler::run_preprocessor(const std::string& statement, int start, int pass) {
    PreprocessorKind kind = PreprocessorKind::Define;
    PreprocessorError error = classify_preprocessor(statement, kind);
    // Definitions are recorded in pass 1 only, while includes are opened again in each pass.
    if (error.status == Status::Ok && kind == PreprocessorKind::Define) {
        if (pass == 1)
            error =
                superblocks_.define(statement, start, source_ == kFromInclude, include_statement_);
    } else if (error.status == Status::Ok) {
        std::string name;
        error = include_file_name(statement, name);
        // Includes are accepted only from the model text, not from an include file or the
        // superblock file.
        if (error.status == Status::Ok && source_ != kFromModel)
            error = {Status::Include, static_cast<int>(statement.find('#')),
                     "You cannot open an include file from another include file\n"};
        if (error.status == Status::Ok) {
            std::filesystem::path path(name);
            if (path.is_relative() && !folder_.empty())
                path = std::filesystem::path(folder_) / path;
            std::error_code code;
            std::string problem;
            // A missing path, an empty name or a failed existence check gives "not found". An
            // existing path that open_input_file refuses, such as a directory or an oversized
            // file, gives "cannot be read" with the reason.
            if (!name.empty() && std::filesystem::exists(path, code))
                include_ = open_input_file(path.string(), "rb", kMaxTextFileBytes, problem);
            if (include_ == nullptr) {
                error = {Status::Include, static_cast<int>(statement.find('{')),
                         problem.empty()
                             ? format_message("Include file `%s' not found\n", name.c_str())
                             : format_message("Include file `%s' cannot be read: %s\n",
                                              name.c_str(), problem.c_str())};
            } else {
                include_path_ = path.string();
                auto& files = model_.include_files;
                auto known = std::find(files.begin(), files.end(), include_path_);
                // Each include path is listed once; include_index_ is its position counted from 1.
                if (known == files.end()) known = files.insert(files.end(), include_path_);
                include_index_ = static_cast<int>(known - files.begin()) + 1;
                include_statement_ = first_visible(statement, start);
                // The model position after the closing "}" is saved, so that end_include resumes
                // reading there.
                model_resume_ = source_position_;
                source_ = kFromInclude;
                source_position_ = 0;
                source_read_ = 0;
                after_carriage_return_ = false;
                chunk_.clear();
                chunk_next_ = 0;
            }
        }
    }
    if (error.status != Status::Ok) {
        StatementResult result{error.status, error.offset, error.message};
        report(result, start, {});
    }
}

} // namespace kiv
