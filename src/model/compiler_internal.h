// The compiler's working state, shared by the statement reader, the statement parser and the
// model checks. Private to the compiler.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/compiler.h"
#include "model/limits.h"
#include "model/preprocessor.h"
#include "model/sorter.h"

namespace kiv {

struct StatementResult {
    Status status = Status::Ok;
    int offset = 0; // of the piece at fault, in the statement
    std::string message;
};

class Compiler {
  public:
    Compiler(Model& model, MessageList& messages, TextModelSource& text,
             const CompileRequest& request, CompilerServices& services);
    ~Compiler();
    Status run();

  private:
    enum Source { kFromModel = 0, kFromInclude = 1, kFromExpansions = 2 };

    // Statement reader.
    void read_pass(int pass);
    bool next_chunk();
    void end_include();
    void handle_statement(const std::string& statement, int start, int pass);
    void run_preprocessor(const std::string& statement, int start, int pass);
    void report(const StatementResult& result, int start, std::string_view block_name);
    int first_visible(std::string_view statement, int start) const;
    bool must_stop() const;

    // Statement parser.
    StatementResult parse_statement(std::string_view statement, int start, int pass,
                                    std::string& name);
    StatementResult define_block(std::string_view name, BlockTypeCode code, int super,
                                 std::string_view rest, int rest_offset, int position,
                                 size_t terminator);
    StatementResult compile_block(std::string_view statement, std::string_view name,
                                  BlockTypeCode code, std::string_view rest, int rest_offset);
    int expansion_position(std::string_view block_name, int fallback_offset) const;

    // After the passes.
    void position_blocks();
    void build_fan_out();
    void check_model();
    void sort_and_resolve();
    void fail(Status status, std::string_view text, int position = -1);

    Model& model_;
    MessageList& messages_;
    TextModelSource& text_;
    const CompileRequest& request_;
    CompilerServices& services_;
    Status status_ = Status::Ok;
    const std::string& folder_;
    SuperblockTable superblocks_;

    // Reader state.
    Source source_ = kFromModel;
    std::FILE* include_ = nullptr;
    std::FILE* expansions_out_ = nullptr;
    std::FILE* expansions_in_ = nullptr;
    std::string chunk_;
    size_t chunk_next_ = 0;
    int source_position_ = 0;        // of the next character of the current source
    std::uintmax_t source_read_ = 0; // bytes read from the current file
    bool after_carriage_return_ = false;
    int model_resume_ = 0;      // where the Text_model goes on after an include file
    int include_statement_ = 0; // Text_model position of the "#include" being read
    std::string include_path_;
    int include_index_ = 0; // 1-based index into model.include_files of the file being read
    int current_definition_ = -1;
    std::size_t expansion_room_ = kMaxExpansionText;
    int blocks_compiled_ = 0;
    int blocks_expanded_ = 0;
    std::vector<char> created_;
};

} // namespace kiv
