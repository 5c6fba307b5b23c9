// format_value: width-limited number text.
#include "files/format_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiv {

namespace {

constexpr int kMaxDigits = 6;
constexpr int kTextSize = 48; // longer than any text of at most 6 digits

// Exponent form at digits significant digits, rounded once from the value: the mantissa without
// trailing zeros, "E", and the exponent without "+" or leading zeros.
int exponent_text(char* text, double value, int digits) {
    char mantissa[kTextSize];
    std::snprintf(mantissa, sizeof mantissa, "%.*e", digits - 1, value);
    char* e = std::strchr(mantissa, 'e');
    const int exponent = std::atoi(e + 1);
    *e = '\0';
    if (std::strchr(mantissa, '.')) {
        while (e[-1] == '0') *--e = '\0';
        if (e[-1] == '.') e[-1] = '\0';
    }
    return std::snprintf(text, kTextSize, "%sE%d", mantissa, exponent);
}

int exponent_length(int exponent) {
    char text[16];
    return std::snprintf(text, sizeof text, "E%d", exponent);
}

// Exponent form with as many digits as leave room for the exponent and sign_room in width.
int fitted_exponent_text(char* text, double value, int exponent, int width, int sign_room) {
    return exponent_text(text, value,
                         std::clamp(width - exponent_length(exponent) - sign_room, 1, kMaxDigits));
}

// The text at digits significant digits in the form the %g conversion chooses; the exponent
// form fitted to width, the fixed form without the leading "0" of a positive fraction.
int compose(char* text, double value, int digits, int width, int sign_room) {
    int length = std::snprintf(text, kTextSize, "%.*g", digits, value);
    if (const char* e = std::strchr(text, 'e'))
        return fitted_exponent_text(text, value, std::atoi(e + 1), width, sign_room);
    if (value > 0.0 && text[0] == '0' && text[1] == '.') {
        std::memmove(text, text + 1, size_t(length));
        --length;
    }
    return length;
}

} // namespace

std::string& format_value(float value, int width, std::string& out) {
    out.clear();
    if (width < 4) return out;
    char text[kTextSize];
    int length = 0;
    if (std::isnan(value)) {
        length = std::snprintf(text, sizeof text, "nan");
    } else if (std::isinf(value)) {
        length = std::snprintf(text, sizeof text, value < 0 ? "-inf" : "inf");
    } else {
        const double v = value == 0.0f ? 0.0 : double(value); // -0 prints as 0
        const int sign_room = v < 0.0 ? 2 : 1;
        const int digits = std::min(width - sign_room, kMaxDigits);
        length = compose(text, v, digits, width, sign_room);
        // Leading zeros of a small fraction can push the fixed form past width: fewer digits,
        // else exponent form.
        if (length > width && !std::strchr(text, 'E')) {
            const int fewer = digits - (length - width);
            if (fewer >= 1) length = compose(text, v, fewer, width, sign_room);
            if (length > width)
                length = fitted_exponent_text(text, v, int(std::floor(std::log10(std::fabs(v)))),
                                              width, sign_room);
        }
    }
    if (length < width) out.append(size_t(width - length), ' ');
    out.append(text, size_t(length));
    return out;
}

std::string format_value(float value, int width) {
    std::string out;
    format_value(value, width, out);
    return out;
}

std::string format_value_trimmed(float value, int width) {
    std::string out = format_value(value, width);
    out.erase(0, out.find_first_not_of(' '));
    return out;
}

} // namespace kiv
