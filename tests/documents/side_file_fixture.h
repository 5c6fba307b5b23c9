// A workspace with a compiled model, its text, and a folder of side files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/run_driver.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "workspace/workspace.h"

namespace kiv {

// Fixture for tests that read and write side files: each test gets a fresh workspace on a TestHost
// and its own folder on disk, removed again after the test.
class SideFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name joins suite name, test name and process id, so no two tests and no two
        // processes share a folder; e.g.
        // kiv_side_TableFileTest_AWrittenFileReadsBackToTheSameBytes_4711 under the system temp
        // directory.
        folder = std::filesystem::temp_directory_path() /
                 ("kiv_side_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                  std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    // Removes the folder together with every file a test wrote into it.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Compiles source as the model's text; include files are found in the folder.
    void compile(const std::string& source) {
        // The source stays in the member text, so tests can still see the model's text after
        // compiling.
        text = source;
        StringTextModel model_text(text);
        // A failed ASSERT here only returns from compile, not from the test. Its message is the
        // first workspace message, or empty if there is none.
        ASSERT_EQ(compile_model(ws, model_text, folder.string()), Status::Ok)
            << (ws.messages.empty() ? "" : ws.messages.entries()[0].text);
    }
    Status run() { return RunModel(ws, kRunFresh); }

    // Writes in binary mode so "\r\n" reaches the file unchanged. The temporary stream is flushed
    // and closed at the end of the statement, so the file is complete before its path is returned.
    std::string file(const std::string& name, const std::string& contents) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // The index is converted to size_t and checked by at(), so an index outside the block list
    // throws instead of reading past it.
    const BlockRecord& block(const std::string& name) const {
        return ws.model.blocks.at(size_t(ws.model.find_name(name)));
    }
    float param(const std::string& name, int k) const {
        return block(name).params.at(size_t(k)).value;
    }

    // Nine significant digits are enough for any float to read back unchanged, so equal strings
    // mean equal values; e.g. 0.1f prints as 0.100000001.
    static std::string exact(float value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", double(value));
        return text;
    }

    // Every value and text a side file can change: equal before and after a refused read.
    std::vector<std::string> model_values() const {
        std::vector<std::string> values;
        for (const BlockRecord& record : ws.model.blocks) {
            // One line per block: its name, its text parameter, then every input operand and
            // parameter, each as a literal value or as @ followed by the index of the block it
            // refers to.
            std::string line = record.name + " " + record.text_parameter;
            for (const Postfix& input : record.inputs)
                for (const Operand& operand : input)
                    line += operand.kind == kOperandLiteral ? " " + exact(operand.value)
                                                            : " @" + std::to_string(operand.block);
            for (const ParamEntry& p : record.params)
                line +=
                    p.kind == kParamLiteral ? " " + exact(p.value) : " @" + std::to_string(p.block);
            values.push_back(line);
        }
        // Name entries are included with their text positions, so a moved or renamed name shows up
        // as a difference.
        for (const NameEntry& entry : ws.model.names)
            values.push_back(entry.name + "@" + std::to_string(entry.text_position));
        return values;
    }
    std::vector<std::string> memory_values() const {
        std::vector<std::string> values;
        for (const MemoryRecord& m : ws.memories.records) {
            // Each memory line holds its name, block, write index and storage interval, followed
            // by every stored value.
            std::string line = m.stored_name + " " + std::to_string(m.stored_block) + " " +
                               std::to_string(m.write_index) + " " + exact(m.storage_interval);
            for (float v : m.values) line += " " + exact(v);
            values.push_back(line);
        }
        return values;
    }

    // host is declared before ws, so it is constructed first and ws can take it in its
    // initializer.
    TestHost host;
    Workspace ws{host};
    std::filesystem::path folder;
    std::string text; // the Text_model
};

} // namespace kiv
