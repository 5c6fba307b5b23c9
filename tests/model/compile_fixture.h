// A workspace with a recording host, and helpers to compile a Text_model held in a string.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/test_host.h"
#include "model/compiler.h"
#include "workspace/workspace.h"

namespace kiv {

class CompileTest : public ::testing::Test {
  protected:
    TestHost host;
    Workspace ws{host};

    // Compiles the whole text as one model into the fixture's workspace; folder is empty unless a
    // test passes one.
    Status compile(const std::string& text, const std::string& folder = {}) {
        StringTextModel source(text);
        return compile_model(ws, source, folder);
    }
    std::string first_message() const {
        return ws.messages.empty() ? std::string() : ws.messages.entries()[0].text;
    }
    // Returns -2 when nothing was reported, so that a comparison with an expected position cannot
    // pass on an empty message list.
    int first_position() const {
        return ws.messages.empty() ? -2 : ws.messages.entries()[0].position;
    }
    // block() and type_of() index with at(). A name the model lacks therefore throws instead of
    // reading outside the tables.
    const BlockRecord& block(const std::string& name) const {
        return ws.model.blocks.at(size_t(ws.model.find_name(name)));
    }
    BlockTypeCode type_of(const std::string& name) const {
        return ws.model.names.at(size_t(ws.model.find_name(name))).type;
    }
};

} // namespace kiv
