// A temporary file that lives as long as its owner: made on first use, removed at the end.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"

namespace kiv {

class TemporaryFile {
  public:
    TemporaryFile(Host& host, std::string_view prefix) : host_(host), prefix_(prefix) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The file's name, made on first use; "" when none can be made.
    const std::string& path();

  private:
    Host& host_;
    std::string prefix_;
    std::string path_;
};

} // namespace kiv
