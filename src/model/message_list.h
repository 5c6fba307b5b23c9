// The error list shared by the compiler, run initialisation and continue: at most 100 entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/limits.h"
#include "model/status.h"

namespace kiv {

struct Message {
    std::string text;   // trimmed of blanks and line ends at both ends
    int position = -1;  // character offset in its source, -1 when it concerns no statement
    std::string source; // the include file the position refers to; empty for the Text_model
};

class MessageList {
  public:
    // Adds a message, its control characters escaped, unless the list is full; an entry counts
    // as an error when status is not Ok. Returns whether there is still room afterwards.
    bool add(std::string_view text, int position, Status status, std::string source = {});
    void clear();
    bool full() const { return entries_.size() >= size_t(kMaxMessages); }
    bool empty() const { return entries_.empty(); }
    int size() const { return static_cast<int>(entries_.size()); }
    int error_count() const { return errors_; }
    const std::vector<Message>& entries() const { return entries_; }

  private:
    std::vector<Message> entries_;
    int errors_ = 0;
};

// Adds the out-of-memory message when memory allows; the status tells it when not. Never throws.
void report_out_of_memory(MessageList& messages, const char* text) noexcept;

// text with every control character but the line feed and the tab written as "\x1b" and the
// like, so that bytes from a model or a data file cannot drive the terminal that shows them.
// The C1 controls count too: a byte 0x80..0x9F that is not part of a UTF-8 character (as in
// Latin-1 text), and the UTF-8 characters U+0080..U+009F.
std::string escape_controls(std::string_view text);

// printf-style formatting into a std::string (the message buffer of the engine).
std::string format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kiv
