// MessageList and the printf-style message formatter.
#include "model/message_list.h"

#include <cstdarg>
#include <cstdio>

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

} // namespace

bool MessageList::add(std::string_view text, int position, Status status, std::string source) {
    if (full()) return false;
    entries_.push_back(Message{trim_message(text), position, std::move(source)});
    if (status != Status::Ok) ++errors_;
    return !full();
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
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        out.resize(size_t(length));
        std::vsnprintf(out.data(), size_t(length) + 1, format, args);
    }
    va_end(args);
    return out;
}

} // namespace kiv
