// A host for tests: records every call so that a test can look at what the core asked.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace kiv {

class TestHost : public Host {
  public:
    struct Box {
        std::string text;
        MessageIcon icon;
    };
    std::vector<Box> boxes;
    std::vector<CompileStatus> statuses;
    bool fail_temp_files = false;

    void message_box(std::string_view text, MessageIcon icon) override {
        boxes.push_back({std::string(text), icon});
    }
    std::string make_temp_file(std::string_view prefix) override {
        return fail_temp_files ? std::string() : Host::make_temp_file(prefix);
    }
    void compile_status(const CompileStatus& status) override { statuses.push_back(status); }
};

} // namespace kiv
