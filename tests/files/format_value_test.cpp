// format_value: width, digits, exponent form, rounding, sign and zero.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "files/format_value.h"

namespace kiv {
namespace {

// Each row gives a float, a field width and the exact text format_value must return, so every
// result is compared as a whole string, padding included.
TEST(FormatValue, Cases) {
    struct Case {
        float value;
        int width;
        const char* text;
    };
    const float kInf = std::numeric_limits<float>::infinity();
    // Examples from the rows: 0.5 prints as ".5" but -0.5 keeps its zero as "-0.5"; -0.0 prints
    // like 0; 123456 still fits at width 10 while 1234567 switches to "1.23457E6"; 1.0 at width 3
    // expects an empty string.
    const Case cases[] = {
        {0.5f, 10, "        .5"},
        {-2.0f, 10, "        -2"},
        {0.0f, 10, "         0"},
        {-0.0f, 10, "         0"},
        {-0.5f, 10, "      -0.5"},
        {12.0f, 4, "  12"},
        {1.0f / 3.0f, 10, "   .333333"},
        {-1.0f / 3.0f, 10, " -0.333333"},
        {123456.0f, 10, "    123456"},
        {1234567.0f, 10, " 1.23457E6"},
        {-1234567.0f, 10, "-1.23457E6"},
        {2.5e12f, 10, "    2.5E12"},
        {-9.87654e-8f, 10, "-9.8765E-8"},
        {1.5e-7f, 10, "    1.5E-7"},
        {1.2345678e-5f, 10, "1.23457E-5"},
        {3.4e38f, 10, "    3.4E38"},
        {1.4e-45f, 10, "1.4013E-45"},
        {0.000123457f, 10, ".000123457"},
        {-0.000123457f, 10, "-0.0001235"}, // fewer digits keep it within width
        {-0.00123457f, 10, "-0.0012346"},
        {2.0f / 3.0f, 5, ".6667"},     // rounded, not cut
        {999999.5f, 10, "       1E6"}, // rounding carries into the exponent
        {12345.0f, 4, " 1E4"},
        {-12345.0f, 5, " -1E4"},
        {1.0f, 3, ""},
        {kInf, 10, "       inf"},
        {-kInf, 10, "      -inf"},
        {std::numeric_limits<float>::quiet_NaN(), 6, "   nan"},
    };
    for (const Case& c : cases) {
        // Streaming the value and the width names the failing row in the test output.
        EXPECT_EQ(format_value(c.value, c.width), c.text) << c.value << " at " << c.width;
    }
}

} // namespace
} // namespace kiv
