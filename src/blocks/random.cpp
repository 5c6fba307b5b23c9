// The minimal standard generator, computed with Schrage's decomposition so that the product
// never leaves 32 bits.
#include "blocks/random.h"

namespace kiv {

namespace {

constexpr std::int32_t kMultiplier = 16807;
constexpr std::int32_t kModulus = 2147483647; // 2^31 - 1
constexpr std::int32_t kQuotient = 127773;    // kModulus / kMultiplier
constexpr std::int32_t kRemainder = 2836;     // kModulus % kMultiplier
constexpr float kScale = static_cast<float>(1.0 / 2147483647.0);

} // namespace

float UniformRandom(std::int32_t& seed) {
    const std::int32_t high = seed / kQuotient;
    seed = kMultiplier * (seed - high * kQuotient) - kRemainder * high;
    if (seed <= 0) seed += kModulus;
    return static_cast<float>(seed) * kScale;
}

} // namespace kiv
