// Preprocessor statements: "#include" and "#define", and the expansion of superblock instances.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/status.h"

namespace kiv {

struct FormalName {
    std::string name;
    int offset = 0; // in the statement
};

struct SuperblockDef {
    int position = 0; // statement start in its source
    bool from_include = false;
    int include_position = 0; // where the include file is read in the Text_model
    std::string name;
    std::string body;    // after "{" up to "}", line breaks rewritten
    int body_offset = 0; // of the body's first character, in the statement
    std::vector<FormalName> inputs;
    std::vector<FormalName> params;
    std::vector<FormalName> inner; // inner blocks; offsets in the statement
};

struct PreprocessorError {
    Status status = Status::Ok;
    int offset = 0; // in the statement (or in the instance's rest, for expansions)
    std::string message;
};

enum class PreprocessorKind { Define = 1, Include = 2 };

// Which "#" statement this is; status -30 when neither.
PreprocessorError classify_preprocessor(std::string_view statement, PreprocessorKind& kind);

// The file name between "{" and "}" of an "#include"; status -32 when a brace is missing.
PreprocessorError include_file_name(std::string_view statement, std::string& name);

class SuperblockTable {
  public:
    // Parses a "#define" statement (pass 1) and adds its definition; status -31 on errors.
    PreprocessorError define(std::string_view statement, int position, bool from_include,
                             int include_position);
    int find(std::string_view name) const; // -1 when absent (case-insensitive)
    const SuperblockDef& at(int index) const { return defs_[size_t(index)]; }
    int size() const { return static_cast<int>(defs_.size()); }
    void clear() { defs_.clear(); }

  private:
    std::vector<SuperblockDef> defs_;
};

// Writes the statements of one instance to the superblock file; status -31 on errors, with the
// offset within rest. room is the text the expansions of the compilation may still write; it is
// lowered by what is written, and an expansion that would pass it writes nothing and fails with
// status -19, as does a failed write.
PreprocessorError expand_instance(const SuperblockDef& def, int def_index, std::FILE* out,
                                  std::string_view instance, std::string_view rest,
                                  std::size_t& room);

} // namespace kiv
