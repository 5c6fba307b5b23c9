// Reading the files a model names within bounds: only regular files are opened, their size and
// the length of their lines are limited, and a read error is told apart from the end of a file.
// A directory, a device or a pipe is refused before it is opened, so it can neither block the
// open nor feed bytes for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

inline constexpr std::size_t kMaxLineLength = 999; // characters a side-file line keeps
// A line longer than this is a read error rather than a text to pass over.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
// Model, include and table files.
inline constexpr std::uintmax_t kMaxTextFileBytes = std::uintmax_t{64} << 20;

// Opens path with mode ("r" or "rb") when it is a regular file of at most max_bytes bytes;
// otherwise nullptr and why in problem ("not a regular file", "larger than N bytes", or the
// system's reason).
std::FILE* open_input_file(const std::string& path, const char* mode, std::uintmax_t max_bytes,
                           std::string& problem);

// Why path cannot be written as a file ("not a regular file"), or "" when it can: an existing
// path must be a regular file.
std::string output_file_problem(const std::string& path);

// The whole of a file opened by open_input_file; false with why in problem when it cannot be
// read.
bool read_input_file(const std::string& path, std::uintmax_t max_bytes, std::string& text,
                     std::string& problem);

enum class LineRead { Line, End, Failed, TooLong };

// Reads one line of file into line without its line end, cut to line.size() - 1 characters and
// ended by a NUL; length is the number of characters kept. A line longer than kMaxLineBytes, or
// one that would take the bytes read from the file past budget, is TooLong; budget is lowered by
// every byte read. End only at the end of the file with nothing read; Failed on a read error.
LineRead read_line(std::FILE* file, std::span<char> line, std::size_t& length,
                   std::uintmax_t& budget);

// A text file read line by line within bounds (side files and tables): only a regular file of at
// most kMaxTextFileBytes bytes, each line cut to line_length characters, and a line past
// kMaxLineBytes a read error rather than a text to pass over.
class LineReader {
  public:
    explicit LineReader(const std::string& path, std::size_t line_length = kMaxLineLength);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool is_open() const { return file_ != nullptr; }
    // Reading ended on a read error or a line past the bounds, not at the end of the file.
    bool failed() const { return read_ == LineRead::Failed || read_ == LineRead::TooLong; }
    // Why the file did not open or could not be read.
    std::string problem() const;

    // The next line without its line end; false at the end of the file or when reading failed.
    bool next_line(std::string_view& line);

  private:
    std::string problem_;
    std::FILE* file_ = nullptr;
    std::uintmax_t budget_ = kMaxTextFileBytes;
    LineRead read_ = LineRead::Line;
    std::string line_;
};

// The fields of a line: the texts between blanks, tabs, carriage returns and form feeds.
void split_fields(std::string_view line, std::vector<std::string_view>& fields);

// A whole field read as a decimal number, as "%f" reads one; false when it is not one.
bool parse_float(std::string_view field, float& value);

// "larger than N bytes": why a file past its bound is not read.
std::string size_problem(std::uintmax_t max_bytes);

// What a TooLong read exceeded, for the message that reports it: the line, or the file's
// max_bytes when budget is used up.
std::string too_long_problem(std::uintmax_t budget, std::uintmax_t max_bytes);

} // namespace kiv
