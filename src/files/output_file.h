// Every file the system saves for the user is written here: into a temporary file in the same
// folder, renamed over the old file only when every write, the flush and the close succeeded. A
// failed save leaves the old file as it was and no temporary file behind.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kiv {

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile(); // removes the temporary file of a save that was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts a save to path (through a symbolic link, to its target). False with why in
    // problem when path is not a regular file or no temporary file can be made beside it.
    bool open(const std::string& path, std::string& problem);

    // The temporary file, for formatted writes; nullptr when not open.
    std::FILE* stream() const { return file_; }
    bool is_open() const { return file_ != nullptr; }

    // Appends bytes; a failed write makes commit fail.
    void write(std::string_view bytes);
    void write(const void* data, std::size_t size);
    // Formatted like printf.
    [[gnu::format(printf, 2, 3)]] void print(const char* format, ...);

    // A write that failed outside this class (fprintf on stream()) fails the save.
    void fail() { failed_ = true; }
    bool ok() const { return file_ != nullptr && !failed_ && std::ferror(file_) == 0; }

    // Flushes, syncs and closes the temporary file and renames it over the target. False with
    // why in problem when any step or any earlier write failed; the target is then untouched.
    bool commit(std::string& problem);

    // Closes and removes the temporary file; the target is untouched.
    void abandon();

  private:
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temporary_;
    bool failed_ = false;
    bool existed_ = false;
};

// Writes text to path through an OutputFile; "" when saved, else why not.
std::string save_text_file(const std::string& path, std::string_view text);

} // namespace kiv
