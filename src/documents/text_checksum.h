// The checksum that ties a Data_model to the Text_model it was compiled from.
#pragma once

#include <cstdint>
#include <string_view>

namespace kiv {

// The sum, wrapping in 32 bits, of every character taken as a signed 8-bit value, carriage
// returns skipped: a text saved with other line ends keeps its checksum.
std::int32_t text_model_checksum(std::string_view text);

} // namespace kiv
