// The one way the core touches files: every open, read, write, flush and close of a model, an
// include file, a block data file, a side file or a saved file passes through here. A test arms
// an IoFaultInjection to make one of these calls fail, and so shows that each reader and writer
// turns any failed call into its message and a failure status, and leaves the files on disk as
// they were.
#pragma once

#include <cstddef>
#include <cstdio>

namespace kiv {

enum class IoStep { Open, Read, Write, Flush, Close };

// While it lives, the nth call (from 1) of step on this thread fails as the system would fail
// it (errno EIO). Calls of the other steps go on as usual.
class IoFaultInjection {
  public:
    IoFaultInjection(IoStep step, long nth);
    ~IoFaultInjection();
    IoFaultInjection(const IoFaultInjection&) = delete;
    IoFaultInjection& operator=(const IoFaultInjection&) = delete;

    bool fired() const { return calls_ >= nth_; }
    long calls() const { return calls_; } // calls of the step seen so far

    // Whether a call of step is to fail; counts it.
    bool fails(IoStep step);

  private:
    IoStep step_;
    long nth_;
    long calls_ = 0;
    IoFaultInjection* outer_;
};

// Whether the call of step about to be made is to fail (always false outside tests). For calls
// that do not go through the functions below, such as a line read character by character.
bool io_fails(IoStep step);

// fopen; nullptr on failure.
std::FILE* io_open(const char* path, const char* mode);
// fread of up to size bytes into got; false on a read error (the end of the file is not one).
bool io_read(void* data, std::size_t size, std::FILE* file, std::size_t& got);
// fwrite of all size bytes; false when fewer were written.
bool io_write(const void* data, std::size_t size, std::FILE* file);
// vfprintf-like formatted write; false on failure.
[[gnu::format(printf, 2, 3)]] bool io_print(std::FILE* file, const char* format, ...);
bool io_flush(std::FILE* file);
// Closes the file in any case; false when the close failed (data may be lost).
bool io_close(std::FILE* file);

} // namespace kiv
