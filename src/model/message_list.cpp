// MessageList and the printf-style message formatter.
#include "model/message_list.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace kiv {

namespace {

std::string trim_message(std::string_view text) {
    constexpr std::string_view kBlank = " \n\r";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kBlank);
    return std::string(text.begin() + std::ptrdiff_t(first),
                       text.begin() + std::ptrdiff_t(last) + 1);
}

// The length of the well-formed UTF-8 sequence of two or more bytes at text[i], else 0.
size_t utf8_sequence(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead >= 0xF5   ? 0
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC2 ? 2
                                         : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return length;
}

} // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](unsigned char byte) {
        constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if ((byte >= 0x20 && byte != 0x7F) || byte == '\n' || byte == '\t') {
                out += text[i];
            } else {
                escape(byte);
            }
            continue;
        }
        // Text may be UTF-8 or Latin-1: a UTF-8 character is kept whole unless it is one of the
        // controls U+0080..U+009F; a lone byte 0x80..0x9F is such a control in Latin-1.
        const size_t length = utf8_sequence(text, i);
        const bool c1 =
            length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length > 0 && !c1) {
            out.append(text, i, length);
            i += length - 1;
        } else if (c1) {
            escape(byte);
            escape(static_cast<unsigned char>(text[++i]));
        } else if (byte < 0xA0) {
            escape(byte);
        } else {
            out += text[i];
        }
    }
    return out;
}

bool MessageList::add(std::string_view text, int position, Status status, std::string source) {
    // When the list is already full the message is dropped and the error count stays as it is, so
    // at most kMaxMessages entries are ever kept.
    if (full()) return false;
    entries_.push_back(Message{escape_controls(trim_message(text)), position, std::move(source)});
    if (status != Status::Ok) ++errors_;
    // The result is false once this entry has taken the last free slot, so a caller can stop
    // producing messages at that point.
    return !full();
}

void report_out_of_memory(MessageList& messages, const char* text) noexcept {
    try {
        // Adding can itself allocate and throw std::bad_alloc; it is caught here so the noexcept
        // promise holds.
        messages.add(text, -1, Status::OutOfMemory);
    } catch (const std::bad_alloc&) {
        // The status alone tells it.
    }
}

void MessageList::clear() {
    entries_.clear();
    errors_ = 0;
}

std::string format_message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures the output. A va_list that vsnprintf has consumed cannot be
    // read again, so it works on a copy.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A negative length (an encoding error) or a zero length leaves the result empty.
    if (length > 0) {
        out.resize(size_t(length));
        // Passing length + 1 lets vsnprintf write its terminating NUL into the byte that
        // std::string keeps past size().
        std::vsnprintf(out.data(), size_t(length) + 1, format, args);
    }
    va_end(args);
    return out;
}

} // namespace kiv
