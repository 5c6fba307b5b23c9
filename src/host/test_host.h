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
    std::string window;                            // everything sent to the Message Window
    std::vector<FigureNotification> notifications; // figure notifications in order
    bool fail_temp_files = false;
    bool fail_table_output = false; // the Table output cannot be written
    int press_space_at_poll = -1;   // the SPACE BAR is down from this poll on (0 = first)
    bool space_tapped = false;      // the press shows at that one poll only, as a quick tap does
    int polls = 0;
    std::uint64_t clock = 0; // milliseconds; each read advances it by one

    void message_box(std::string_view text, MessageIcon icon) override {
        boxes.push_back({std::string(text), icon});
    }
    std::string make_temp_file(std::string_view prefix) override {
        return fail_temp_files ? std::string() : Host::make_temp_file(prefix);
    }
    void compile_status(const CompileStatus& status) override { statuses.push_back(status); }
    void message_window(std::string_view text) override { window += text; }
    bool table_output(std::string_view text) override {
        if (fail_table_output) return false;
        window += text;
        return true;
    }
    bool space_bar_pressed() override {
        const int poll = polls++;
        return press_space_at_poll >= 0 &&
               (space_tapped ? poll == press_space_at_poll : poll >= press_space_at_poll);
    }
    std::uint64_t milliseconds() override { return clock++; }
    MemoryStatus memory_status() override { return {8388608, 4194304, 10485760, 6291456, 50}; }
    void notify_figure(FigureNotification notification) override {
        notifications.push_back(notification);
    }
};

} // namespace kiv
