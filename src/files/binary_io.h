// The one reader and writer of the binary files (continue state, Data_model, defaults):
// little-endian, explicit widths, no padding. The reader never reads past the end of its data and
// never lets a count it has not checked size an allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/output_file.h"

namespace kiv {

// Writes a file through an OutputFile. A failed write makes ok() false for good, so a file is
// only reported written, and the old one replaced, when close() says so.
class BinaryWriter {
  public:
    // Starts the file; false when it cannot be created.
    bool open(const std::string& path);

    void i16(std::int16_t value);
    void u16(std::uint16_t value);
    void i32(std::int32_t value);
    void f32(float value);
    void bytes(std::span<const std::uint8_t> data);
    void text(std::string_view text); // the characters only, no length, no terminator
    void f32s(std::span<const float> values);
    void i16s(std::span<const std::int16_t> values);

    // A count written in 16 or 32 bits; one that does not fit fails the writer.
    void count16(std::size_t count);
    void count32(std::size_t count);

    bool ok() const { return ok_; }

    // Completes the file; true when it was open and every write, the flush, the close and the
    // rename succeeded. Otherwise the old file is untouched.
    bool close();

  private:
    void put(const void* data, std::size_t size);

    OutputFile out_;
    bool ok_ = false;
};

// The largest binary file read: a data model with the most memories of the most points.
inline constexpr std::uintmax_t kMaxBinaryFileBytes = std::uintmax_t{1} << 30;

// Reads a whole regular file of at most max_bytes into data; false when it cannot be opened or
// read, or is larger.
bool read_binary_file(const std::string& path, std::vector<std::uint8_t>& data,
                      std::uintmax_t max_bytes = kMaxBinaryFileBytes);

// Reads from bytes held in memory. A read past the end sets a sticky error: that read and every
// later one yield 0 and consume nothing.
class BinaryReader {
  public:
    explicit BinaryReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::int16_t i16();
    std::uint16_t u16();
    std::int32_t i32();
    float f32();
    void bytes(std::span<std::uint8_t> out);
    std::string text(std::size_t length);
    void f32s(std::span<float> out);
    void i16s(std::span<std::int16_t> out);
    void skip(std::size_t size);

    // Whether count items of item_size bytes each are still there to read. A negative count or
    // one past the end sets the error; check every count read from the data before allocating
    // for it.
    bool fits(std::int64_t count, std::size_t item_size);

    // Marks the data as bad, for values the caller finds out of their range.
    void fail() { failed_ = true; }

    bool failed() const { return failed_; }
    std::size_t remaining() const { return failed_ ? 0 : data_.size() - position_; }
    std::size_t position() const { return position_; }

  private:
    // The next size bytes, or nullptr (and the error) when fewer are left.
    const std::uint8_t* take(std::size_t size);

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

} // namespace kiv
