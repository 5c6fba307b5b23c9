// A workspace that compiles a model held in a string and runs it in Table mode.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run_driver.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "workspace/workspace.h"

namespace kiv {

class RunTest : public ::testing::Test {
  protected:
    TestHost host;
    Workspace ws{host};

    // Compiles text with the named blocks assigned to memories 1, 2, ...
    void compile(const std::string& text, const std::vector<std::string>& memories) {
        EXPECT_TRUE(resize_memories(ws.memories, std::max<int>(3, int(memories.size())),
                                    ws.memories.memory_size));
        for (size_t k = 0; k < memories.size(); ++k)
            ws.memories.records[k].assigned_name = memories[k];
        StringTextModel source(text);
        ASSERT_EQ(compile_model(ws, source, ""), Status::Ok)
            << (ws.messages.empty() ? "" : ws.messages.entries()[0].text);
    }
    Status run(int flags = 1) { return RunModel(ws, flags); }
    float output(const std::string& name) const {
        return ws.model.blocks.at(size_t(ws.model.find_name(name))).output;
    }
    // The lines of the Table output after the header.
    std::vector<std::string> table_lines() const {
        std::vector<std::string> lines;
        size_t start = host.window.find("\n\n");
        start = start == std::string::npos ? 0 : start + 2;
        while (start < host.window.size()) {
            const size_t end = host.window.find('\n', start);
            lines.push_back(host.window.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return lines;
    }
};

} // namespace kiv
