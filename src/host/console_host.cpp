// ConsoleHost: the Table output on stdout, messages and message boxes on stderr, Ctrl-C as the
// SPACE BAR.
#include "host/console_host.h"

#include <csignal>
#include <cstdio>

namespace kiv {

namespace {

// Written by the signal handler and read by the polls; the volatile sig_atomic_t type keeps a
// write from a signal handler well defined.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int) {
    interrupted = 1;
}

} // namespace

// The flag is cleared before the handler is installed, so a new host does not inherit a Ctrl-C
// seen by an earlier one.
ConsoleHost::ConsoleHost() {
    interrupted = 0;
    std::signal(SIGINT, on_interrupt);
}

// Only the default Ctrl-C action comes back; the flag keeps its value.
ConsoleHost::~ConsoleHost() {
    std::signal(SIGINT, SIG_DFL);
}

void ConsoleHost::message_box(std::string_view text, MessageIcon icon) {
    (void)icon;
    std::fprintf(stderr, "kiv: %.*s\n", static_cast<int>(text.size()), text.data());
}

void ConsoleHost::message_window(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// With quiet set nothing is written, yet the call still reports success.
bool ConsoleHost::table_output(std::string_view text) {
    if (quiet) return true;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written;
}

// Nothing clears the flag, so after one Ctrl-C every later poll reports the SPACE BAR down.
bool ConsoleHost::space_bar_pressed() {
    return interrupted != 0;
}

bool ConsoleHost::interrupted_by_user() const {
    return interrupted != 0;
}

} // namespace kiv
