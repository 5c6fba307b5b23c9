// The uniform random generator NOI blocks draw from: the minimal standard multiplicative
// congruential generator (multiplier 16807, modulus 2^31 - 1).
#pragma once

#include <cstdint>

namespace kiv {

// Advances seed and returns seed / (2^31 - 1) as a float in (0, 1]. Every fresh run starts the
// seed at 1, so every fresh run draws the same sequence.
float UniformRandom(std::int32_t& seed);

} // namespace kiv
