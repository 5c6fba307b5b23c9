// ConsoleHost: a message box becomes a line on stderr.
#include "host/console_host.h"

#include <cstdio>

namespace kiv {

void ConsoleHost::message_box(std::string_view text, MessageIcon icon) {
    (void)icon;
    std::fprintf(stderr, "kiv: %.*s\n", static_cast<int>(text.size()), text.data());
}

} // namespace kiv
