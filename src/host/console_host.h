// The command-line tool's host: the Table output on stdout, every message on stderr.
#pragma once

#include "host/host.h"

namespace kiv {

class ConsoleHost : public Host {
  public:
    void message_box(std::string_view text, MessageIcon icon) override;
    void message_window(std::string_view text) override;
    bool table_output(std::string_view text) override;
    bool space_bar_pressed() override;

    // Ctrl-C plays the SPACE BAR while this host is alive.
    ConsoleHost();
    ~ConsoleHost() override;
    bool quiet = false; // no Table output; messages still show
    bool interrupted_by_user() const;
};

} // namespace kiv
