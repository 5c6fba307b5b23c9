// Truth values of signals: a value is on when its bits, read as a signed 32-bit integer, are
// above zero, so +0, -0, every negative value and negative NaNs are off.
#pragma once

#include <bit>
#include <cstdint>

namespace kiv {

inline bool is_on(float value) {
    return std::bit_cast<std::int32_t>(value) > 0;
}

// Mode thresholds compare the same way: every negative value lies below a positive threshold.
inline bool above_threshold(float value, float threshold) {
    return std::bit_cast<std::int32_t>(value) > std::bit_cast<std::int32_t>(threshold);
}

inline float truth(bool on) {
    return on ? 1.0f : 0.0f;
}

} // namespace kiv
