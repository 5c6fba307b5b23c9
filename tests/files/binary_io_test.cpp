// The binary reader and writer: exact little-endian bytes, round trips, and data that ends early
// or holds counts larger than what is left.
#include "files/binary_io.h"
#include "files/file_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace kiv {
namespace {

class BinaryFileTest : public ::testing::Test {
  protected:
    // The seed and test name make each test's file distinct, and TearDown removes it.
    std::string path =
        (std::filesystem::temp_directory_path() /
         ("kiv_binary_io_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
            .string();
    void TearDown() override { std::remove(path.c_str()); }

    // Writes through the given function, closes, and returns the whole file as read back.
    std::vector<std::uint8_t> written(void (*write)(BinaryWriter&)) {
        BinaryWriter out;
        EXPECT_TRUE(out.open(path));
        write(out);
        EXPECT_TRUE(out.close());
        std::vector<std::uint8_t> data;
        EXPECT_TRUE(read_binary_file(path, data));
        return data;
    }
};

// These arrays go through the span writers f32s and i16s.
const std::int16_t kShorts[] = {-2, 0x1234};
const float kFloats[] = {-0.0f, 1.5f};

// One of everything, in a known order.
void write_sample(BinaryWriter& out) {
    out.i16(-2);
    out.u16(0xBEEF);
    out.i32(-0x12345678);
    out.f32(1.0f);
    out.text("ab");
    out.bytes(std::vector<std::uint8_t>{0, 255});
    out.f32s(kFloats);
    out.i16s(kShorts);
    // The counts read back as a plain i16 and i32, so they are stored at those widths.
    out.count16(3);
    out.count32(70000);
}

// Reads the sample back; answers whether every value was the one written.
bool read_sample(BinaryReader& in) {
    // The read comes before && so that a mismatch never skips later reads and the reader stays in
    // step.
    bool same = in.i16() == -2;
    same = in.u16() == 0xBEEF && same;
    same = in.i32() == -0x12345678 && same;
    same = in.f32() == 1.0f && same;
    same = in.text(2) == "ab" && same;
    std::uint8_t raw[2];
    in.bytes(raw);
    same = raw[0] == 0 && raw[1] == 255 && same;
    float floats[2];
    in.f32s(floats);
    // -0.0 == 0.0 is true, so signbit is what shows the sign survived.
    same = std::signbit(floats[0]) && floats[0] == 0.0f && floats[1] == 1.5f && same;
    std::int16_t shorts[2];
    in.i16s(shorts);
    same = shorts[0] == -2 && shorts[1] == 0x1234 && same;
    same = in.i16() == 3 && same;
    same = in.i32() == 70000 && same;
    return same;
}

TEST_F(BinaryFileTest, BytesAreLittleEndian) {
    // The whole byte sequence is compared, then read back with nothing left over.
    const std::vector<std::uint8_t> data = written(write_sample);
    const std::vector<std::uint8_t> expected = {
        0xFE, 0xFF, 0xEF, 0xBE, 0x88, 0xA9, 0xCB, 0xED, 0x00, 0x00, 0x80, 0x3F,
        'a',  'b',  0x00, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xC0, 0x3F,
        0xFE, 0xFF, 0x34, 0x12, 0x03, 0x00, 0x70, 0x11, 0x01, 0x00};
    EXPECT_EQ(data, expected);
    BinaryReader in(data);
    EXPECT_TRUE(read_sample(in));
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(in.remaining(), 0u);
}

TEST_F(BinaryFileTest, NanBitsSurviveTheRoundTrip) {
    const std::vector<std::uint8_t> data = written([](BinaryWriter& out) {
        out.f32(std::numeric_limits<float>::quiet_NaN());
        out.f32(-std::numeric_limits<float>::infinity());
    });
    BinaryReader in(data);
    // Only isnan is checked, since NaN never compares equal.
    EXPECT_TRUE(std::isnan(in.f32()));
    EXPECT_EQ(in.f32(), -std::numeric_limits<float>::infinity());
}

TEST_F(BinaryFileTest, DataEndingAnywhereFailsAndYieldsZeros) {
    const std::vector<std::uint8_t> data = written(write_sample);
    // Every prefix, from empty to one byte short, must fail part way through the sample.
    for (size_t size = 0; size < data.size(); ++size) {
        SCOPED_TRACE(size);
        // first(size) views a prefix of the written data without copying it.
        BinaryReader in(std::span<const std::uint8_t>(data).first(size));
        EXPECT_FALSE(read_sample(in));
        EXPECT_TRUE(in.failed());
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_EQ(in.i32(), 0); // the error stays
    }
}

TEST(BinaryReader, FailedReadConsumesNothingAndStaysFailed) {
    const std::vector<std::uint8_t> data = {1, 2, 3};
    BinaryReader in(data);
    // Three bytes are too few for an i32, so it reads 0 and the position stays at 0.
    EXPECT_EQ(in.i32(), 0);
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.position(), 0u);
    // Once failed, every later read gives zero or empty.
    EXPECT_EQ(in.i16(), 0); // would fit, but the data is known to be bad
    EXPECT_EQ(in.text(1), "");
}

// fits asks whether count items of item_size bytes remain. A count that is negative, or whose
// product would overflow, does not fit; a zero item size always fits; and a refusal marks the
// reader failed.
TEST(BinaryReader, CountsAreCheckedAgainstWhatIsLeft) {
    const std::vector<std::uint8_t> data(12);
    struct Case {
        std::int64_t count;
        std::size_t item_size;
        bool fits;
    };
    const Case cases[] = {
        {3, 4, true},
        {4, 4, false},
        {12, 1, true},
        {-1, 4, false},
        {std::numeric_limits<std::int32_t>::max(), 4, false},
        {std::numeric_limits<std::int64_t>::max(), 2, false},
        {1000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        BinaryReader in(data);
        EXPECT_EQ(in.fits(c.count, c.item_size), c.fits);
        EXPECT_EQ(in.failed(), !c.fits);
    }
    BinaryReader in(data);
    in.skip(10);
    // After skipping 10 bytes, 2 remain, fewer than 4.
    EXPECT_FALSE(in.fits(1, 4));
}

TEST_F(BinaryFileTest, CountsTooWideForTheirFieldFailTheWriter) {
    BinaryWriter out;
    ASSERT_TRUE(out.open(path));
    // 32767 is the largest count16 accepts. 32768 marks the writer failed, and close then reports
    // it.
    out.count16(32767);
    EXPECT_TRUE(out.ok());
    out.count16(32768);
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(out.close());
}

TEST(BinaryWriter, FailuresAreReported) {
    BinaryWriter unopened;
    unopened.i32(1);
    EXPECT_FALSE(unopened.close());

    BinaryWriter directory;
    EXPECT_FALSE(directory.open(std::filesystem::temp_directory_path().string()));

    // A device is not a file to save into; a disk that fills up fails the buffered writes only
    // when they reach it, and the file is then not saved.
    BinaryWriter device;
    EXPECT_FALSE(device.open("/dev/full"));
    const std::string path = (std::filesystem::temp_directory_path() / "kiv_full.bin").string();
    // A file left from an earlier run would make the exists check below meaningless.
    std::filesystem::remove(path);
    BinaryWriter full;
    ASSERT_TRUE(full.open(path));
    full.i32(1);
    {
        // The block bounds the injection to this close, whose failing flush must leave no file
        // behind.
        IoFaultInjection disk_full(IoStep::Flush, 1);
        EXPECT_FALSE(full.close());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Only a regular file is read, and only up to the size asked: a device that never ends is not.
TEST_F(BinaryFileTest, WhatIsNoFileOrTooLongCannotBeRead) {
    std::vector<std::uint8_t> data = {1};
    EXPECT_FALSE(read_binary_file("/nonexistent/kiv/file.bin", data));
    // A failed read leaves the output empty, not holding its earlier contents.
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(read_binary_file("/dev/zero", data));
    EXPECT_FALSE(read_binary_file(std::filesystem::temp_directory_path().string(), data));
    written([](BinaryWriter& out) { out.i32(7); });
    // The third argument caps the size: the 4-byte file reads with a cap of 4 but not 3.
    EXPECT_TRUE(read_binary_file(path, data, 4));
    EXPECT_FALSE(read_binary_file(path, data, 3));
}

} // namespace
} // namespace kiv
