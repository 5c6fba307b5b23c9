// The checksum that ties a Data_model to its Text_model.
#include <gtest/gtest.h>

#include <string>

#include "documents/text_checksum.h"

namespace kiv {
namespace {

TEST(TextChecksum, SumsSignedCharactersSkippingCarriageReturns) {
    struct Case {
        std::string text;
        std::int32_t sum;
    };
    const Case cases[] = {
        {"", 0},
        {"ab", 'a' + 'b'},
        {"a\r\nb", 'a' + '\n' + 'b'},
        {"\xe9", -23}, // a Latin-1 character counts as a negative signed byte
        {"a\xff", 'a' - 1},
        {std::string(1 << 20, '\x80'), -(1 << 27)},
        // 2^32 / 127 characters of 127 wrap past the largest sum to the smallest.
        {std::string(16909321, '\x7f'), std::int32_t(std::uint32_t(16909321u * 127u))},
    };
    for (const Case& c : cases) EXPECT_EQ(text_model_checksum(c.text), c.sum) << c.text.size();
}

} // namespace
} // namespace kiv
