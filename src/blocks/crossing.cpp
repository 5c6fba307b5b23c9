// The zero-crossing estimate of the state-event block.
#include "blocks/crossing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kiv {

namespace {

// Negative by the sign bit, so -0 is not negative but a NaN with the sign bit is.
bool is_negative(float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    return bits < 0 && bits != std::numeric_limits<std::int32_t>::min();
}

// Two roots further apart than this make the parabola a poor fit: the straight line serves
// better. Compared on the bit patterns, so a NaN ratio is never plausible.
bool plausible_ratio(float ratio) {
    const auto bits = std::bit_cast<std::int32_t>(ratio);
    return bits >= std::bit_cast<std::int32_t>(1e-5f) &&
           bits <= std::bit_cast<std::int32_t>(100000.0f);
}

} // namespace

float CrossingTime(float h_prev, float h, float x2, float x1, float x0) {
    const float d = x0 - x1;
    if (d == 0.0f) return h * 0.5f;
    float estimate = -(x1 / d) * h;
    if (h_prev != 0.0f && h != 0.0f) {
        const float s = (x1 - x2) / h_prev;
        const float c = (d - s * h) / (h * h);
        const float disc = s * s - 4.0f * c * x1;
        if (disc > 0.0f && c != 0.0f && x1 != 0.0f) {
            const float q = std::sqrt(disc);
            const float t1 = (q - s) / (2.0f * c);
            const float t2 = -(q + s) / (2.0f * c);
            const float candidate = is_negative(t1) ? t2 : is_negative(t2) ? t1 : std::min(t1, t2);
            if (t2 != 0.0f && !is_negative(candidate) && plausible_ratio(std::fabs(t1 / t2)))
                estimate = candidate;
        }
    }
    return estimate > 0.0f ? estimate : 0.0f;
}

} // namespace kiv
