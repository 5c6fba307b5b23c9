// The command-line tool's host: messages on stderr.
#pragma once

#include "host/host.h"

namespace kiv {

class ConsoleHost : public Host {
  public:
    void message_box(std::string_view text, MessageIcon icon) override;
};

} // namespace kiv
