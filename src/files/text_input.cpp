// Bounded opening and reading of the files a model names.
#include "files/text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <system_error>

#include "files/file_io.h"

namespace kiv {

namespace {

namespace fs = std::filesystem;

} // namespace

std::string size_problem(std::uintmax_t max_bytes) {
    return "larger than " + std::to_string(max_bytes) + " bytes";
}

std::FILE* open_input_file(const std::string& path, const char* mode, std::uintmax_t max_bytes,
                           std::string& problem) {
    std::error_code error;
    // status follows symbolic links, so a link to a regular file is accepted; a missing file gives
    // the system's message.
    const fs::file_status status = fs::status(path, error);
    if (error) {
        problem = error.message();
        return nullptr;
    }
    if (!fs::is_regular_file(status)) {
        problem = "not a regular file";
        return nullptr;
    }
    std::FILE* file = io_open(path.c_str(), mode);
    if (file == nullptr) {
        problem = std::strerror(errno);
        return nullptr;
    }
    // Looked at again through the open file, in case another took the name in between.
    struct stat opened {};
    if (::fstat(::fileno(file), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        problem = "not a regular file";
    } else if (std::uintmax_t(opened.st_size) > max_bytes) {
        problem = size_problem(max_bytes);
    } else {
        return file;
    }
    std::fclose(file);
    return nullptr;
}

std::string output_file_problem(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing path is fine because the save creates it, and an error from status counts as
    // missing; only something other than a regular file in the way is refused.
    if (fs::exists(status) && !fs::is_regular_file(status)) return "not a regular file";
    return {};
}

bool read_input_file(const std::string& path, std::uintmax_t max_bytes, std::string& text,
                     std::string& problem) {
    std::FILE* file = open_input_file(path, "rb", max_bytes, problem);
    if (file == nullptr) return false;
    text.clear();
    char chunk[65536];
    std::size_t got = 0;
    bool good = true;
    bool read = true;
    try {
        // At end of file got is 0 and read stays true, which ends the loop cleanly; a read error
        // leaves read false.
        while (good && (read = io_read(chunk, sizeof chunk, file, got)) && got > 0) {
            // A file that grows while it is read is held to its bound all the same.
            if (text.size() + got > max_bytes) {
                problem = size_problem(max_bytes);
                good = false;
            } else {
                text.append(chunk, got);
            }
        }
    } catch (const std::bad_alloc&) {
        problem = "out of memory";
        good = false;
    }
    // The errno message is used only when no size or memory problem was already set.
    if (good && !read) {
        problem = std::strerror(errno);
        good = false;
    }
    std::fclose(file);
    return good;
}

LineRead read_line(std::FILE* file, std::span<char> line, std::size_t& length,
                   std::uintmax_t& budget) {
    length = 0;
    if (io_fails(IoStep::Read)) {
        line[0] = '\0';
        return LineRead::Failed;
    }
    int ch = std::getc(file);
    if (ch == EOF) return std::ferror(file) ? LineRead::Failed : LineRead::End;
    std::size_t bytes = 0;
    for (; ch != '\n' && ch != EOF; ch = std::getc(file)) {
        // Both limits are checked before a byte is kept: past kMaxLineBytes or past the file's
        // budget the read stops as TooLong, with line holding what was kept.
        if (++bytes > kMaxLineBytes || budget == 0) {
            line[length] = '\0';
            return LineRead::TooLong;
        }
        --budget;
        // Bytes beyond the buffer are counted but dropped, keeping room for the terminator: with a
        // 5-character buffer, "abcdefg" gives "abcd", length 4.
        if (length + 1 < line.size()) line[length++] = static_cast<char>(ch);
    }
    // The newline spends budget too, but reaching zero on it is no error; only a further byte is.
    if (ch == '\n' && budget > 0) --budget;
    line[length] = '\0';
    return std::ferror(file) ? LineRead::Failed : LineRead::Line;
}

// The buffer holds line_length characters and the terminator; a failed open leaves file_ null, so
// next_line gives no lines and problem_ says why.
LineReader::LineReader(const std::string& path, std::size_t line_length)
    : file_(open_input_file(path, "r", kMaxTextFileBytes, problem_)), line_(line_length + 1, '\0') {
}

LineReader::~LineReader() {
    if (file_ != nullptr) std::fclose(file_);
}

std::string LineReader::problem() const {
    // The budget tells which limit stopped a TooLong read: zero means the file was over its size,
    // otherwise a single line was too long.
    return read_ == LineRead::TooLong ? too_long_problem(budget_, kMaxTextFileBytes) : problem_;
}

bool LineReader::next_line(std::string_view& line) {
    // After any read that gave other than a line, later calls return false without reading, so the
    // problem stays the one that stopped it.
    if (file_ == nullptr || read_ != LineRead::Line) return false;
    std::size_t length = 0;
    read_ = read_line(file_, line_, length, budget_);
    if (read_ == LineRead::Failed) problem_ = std::strerror(errno);
    // The view points into line_ and holds only until the next call.
    line = std::string_view(line_.data(), length);
    return read_ == LineRead::Line;
}

void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
    constexpr std::string_view kBlanks = " \t\r\v\f";
    fields.clear();
    // Runs of blanks count as one separator and no empty fields arise: " 1\t 2 " gives "1" and
    // "2".
    std::size_t at = line.find_first_not_of(kBlanks);
    while (at != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = line.find_first_not_of(kBlanks, end);
    }
}

bool parse_float(std::string_view field, float& value) {
    // Copied because strtof needs a terminator the view lacks; the whole field must be consumed,
    // so "1.5x" and "" are rejected.
    const std::string text(field);
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

std::string too_long_problem(std::uintmax_t budget, std::uintmax_t max_bytes) {
    return budget == 0 ? size_problem(max_bytes)
                       : "a line longer than " + std::to_string(kMaxLineBytes) + " bytes";
}

} // namespace kiv
