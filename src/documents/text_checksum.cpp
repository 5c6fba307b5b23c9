/*
 * Sums the text's characters as signed 8-bit values in an unsigned 32-bit total, so overflow
 * wraps.
 */
#include "documents/text_checksum.h"

namespace kiv {

std::int32_t text_model_checksum(std::string_view text) {
    std::uint32_t sum = 0;
    for (const char c : text)
        if (c != '\r')
            sum +=
                static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return static_cast<std::int32_t>(sum);
}

} // namespace kiv
