// Little-endian binary files: the bytes are assembled by hand, so the files read the same on
// every machine whatever its own byte order.
#include "files/binary_io.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "files/file_io.h"
#include "files/text_input.h"

namespace kiv {

// The reason for failure is discarded; a failed open only shows as ok_ false.
bool BinaryWriter::open(const std::string& path) {
    std::string problem;
    ok_ = out_.open(path, problem);
    return ok_;
}

// After the first failed write ok_ stays false, later writes are dropped, and close then marks the
// output failed.
void BinaryWriter::put(const void* data, std::size_t size) {
    if (!ok_ || size == 0) return;
    out_.write(data, size);
    ok_ = out_.ok();
}

// The low byte is written first, so 0x1234 is written as 34 12.
void BinaryWriter::u16(std::uint16_t value) {
    const std::array<std::uint8_t, 2> b = {std::uint8_t(value), std::uint8_t(value >> 8)};
    put(b.data(), b.size());
}

void BinaryWriter::i16(std::int16_t value) {
    u16(static_cast<std::uint16_t>(value));
}

// The signed value goes out as its unsigned bits, so -1 is written as FF FF FF FF.
void BinaryWriter::i32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    const std::array<std::uint8_t, 4> b = {std::uint8_t(v), std::uint8_t(v >> 8),
                                           std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    put(b.data(), b.size());
}

// The float is stored as its bit pattern, through the same little-endian path as i32.
void BinaryWriter::f32(float value) {
    i32(std::bit_cast<std::int32_t>(value));
}

void BinaryWriter::bytes(std::span<const std::uint8_t> data) {
    put(data.data(), data.size());
}

void BinaryWriter::text(std::string_view text) {
    put(text.data(), text.size());
}

void BinaryWriter::f32s(std::span<const float> values) {
    for (float v : values) f32(v);
}

void BinaryWriter::i16s(std::span<const std::int16_t> values) {
    for (std::int16_t v : values) i16(v);
}

// A count above 32767 marks the writer failed; the truncated value is still written, but the file
// will not commit.
void BinaryWriter::count16(std::size_t count) {
    if (count > std::size_t(std::numeric_limits<std::int16_t>::max())) ok_ = false;
    i16(static_cast<std::int16_t>(count));
}

void BinaryWriter::count32(std::size_t count) {
    if (count > std::size_t(std::numeric_limits<std::int32_t>::max())) ok_ = false;
    i32(static_cast<std::int32_t>(count));
}

// A failed writer fails its output before commit, and ok_ is cleared so that nothing more is
// written after close.
bool BinaryWriter::close() {
    if (!out_.is_open()) return false;
    if (!ok_) out_.fail();
    ok_ = false;
    std::string problem;
    return out_.commit(problem);
}

// False when the file cannot be opened, a read fails or the contents exceed max_bytes. Data is
// cleared first and may hold a partial read on failure.
bool read_binary_file(const std::string& path, std::vector<std::uint8_t>& data,
                      std::uintmax_t max_bytes) {
    data.clear();
    std::string problem;
    std::FILE* file = open_input_file(path, "rb", max_bytes, problem);
    if (file == nullptr) return false;
    std::array<std::uint8_t, 65536> chunk;
    std::size_t got = 0;
    bool good = true;
    // The loop ends when a read returns 0 bytes or fails.
    while ((good = io_read(chunk.data(), chunk.size(), file, got)) && got > 0) {
        // A file that grows while it is read is held to its bound all the same.
        if (data.size() + got > max_bytes) {
            good = false;
            break;
        }
        data.insert(data.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(got));
    }
    std::fclose(file);
    return good;
}

const std::uint8_t* BinaryReader::take(std::size_t size) {
    // Once failed, every later read gets null, so the typed readers return zeros.
    if (failed_) return nullptr;
    // Comparing against the bytes left rather than adding to position_ cannot overflow, and
    // position_ never passes data_.size().
    if (size > data_.size() - position_) {
        failed_ = true;
        return nullptr;
    }
    const std::uint8_t* p = data_.data() + position_;
    position_ += size;
    return p;
}

std::uint16_t BinaryReader::u16() {
    const std::uint8_t* p = take(2);
    if (p == nullptr) return 0;
    // The second byte is the high one: bytes 34 12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::int16_t BinaryReader::i16() {
    return static_cast<std::int16_t>(u16());
}

std::int32_t BinaryReader::i32() {
    const std::uint8_t* p = take(4);
    if (p == nullptr) return 0;
    const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                            std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

float BinaryReader::f32() {
    return std::bit_cast<float>(i32());
}

void BinaryReader::bytes(std::span<std::uint8_t> out) {
    const std::uint8_t* p = take(out.size());
    // When the data runs short, out is zero-filled instead of left partly written.
    if (p == nullptr) {
        std::fill(out.begin(), out.end(), std::uint8_t(0));
        return;
    }
    std::copy_n(p, out.size(), out.begin());
}

std::string BinaryReader::text(std::size_t length) {
    const std::uint8_t* p = take(length);
    if (p == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(p), length);
}

void BinaryReader::f32s(std::span<float> out) {
    // The whole array is checked before reading, so a count larger than the data fails at once and
    // leaves only zeros.
    if (!fits(std::int64_t(out.size()), 4)) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    for (float& v : out) v = f32();
}

void BinaryReader::i16s(std::span<std::int16_t> out) {
    if (!fits(std::int64_t(out.size()), 2)) {
        std::fill(out.begin(), out.end(), std::int16_t(0));
        return;
    }
    for (std::int16_t& v : out) v = i16();
}

// Skipping past the end fails the reader like any short read.
void BinaryReader::skip(std::size_t size) {
    take(size);
}

bool BinaryReader::fits(std::int64_t count, std::size_t item_size) {
    if (failed_) return false;
    const std::size_t left = data_.size() - position_;
    // Division avoids overflowing count times item_size. With 10 bytes left, 3 floats need 12
    // bytes: 10 / 4 = 2 < 3, so the reader fails.
    if (count < 0 || (item_size != 0 && std::uint64_t(count) > left / item_size)) failed_ = true;
    return !failed_;
}

} // namespace kiv
