// Native walks that cannot be had: the run goes on with the interpreter, says so once, and gives
// what the interpreter gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/native_build.h"
#include "engine/run_driver.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "results/memory.h"
#include "temp_folder.h"
#include "workspace/workspace.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOscillator = "x INT v par: 1;\nv INT -x par: 0;\n";
constexpr const char* kLag = "u GEN par: 0 0 1 1 1 0;\ny INF u par: 0 1 0.5;\nx VAR y;\n";

// host is declared before ws, so ws is built with a host that already exists.
struct Side {
    TestHost host;
    Workspace ws{host};
};

// Compiles with no include folder and records x in one memory. native_walk chooses between the
// native walks and the interpreter.
void prepare(Side& side, const char* model, bool native) {
    StringTextModel source(model);
    ASSERT_EQ(compile_model(side.ws, source, ""), Status::Ok);
    ASSERT_TRUE(resize_memories(side.ws.memories, 1, kDefaultMemorySize));
    ASSERT_TRUE(assign_memory(side.ws.memories, 0, side.ws.model, "x"));
    side.ws.options.final_time = 0.5f;
    side.ws.options.native_walk = native;
}

// The Message Window of a run by the interpreter.
std::string interpreted(const char* model) {
    Side side;
    prepare(side, model, false);
    EXPECT_EQ(RunModel(side.ws, kRunFresh), Status::Ok);
    return side.host.window;
}

// The 1 overwrites any existing value. An ASSERT failure here only leaves this helper, so callers
// wrap set-up in ASSERT_NO_FATAL_FAILURE.
void set_env(const char* name, const fs::path& value) {
    ASSERT_EQ(setenv(name, value.c_str(), 1), 0);
}

// What stands in the way, set up in folder, and what the one line says of it.
struct Obstacle {
    const char* what;
    bool needs_compiler;
    std::function<void(const fs::path& folder)> set_up;
    const char* says;
};

// PATH names only an empty bin folder, so no cc can be found.
void no_compiler(const fs::path& folder) {
    fs::create_directories(folder / "bin");
    set_env("PATH", folder / "bin");
}

void failing_compiler(const fs::path& folder) {
    fs::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "cc") << "#!/bin/sh\necho \"walk.c: In function 'x':\" >&2\n"
                                            "echo 'walk.c:3:1: error: out of room' >&2\nexit 1\n";
    fs::permissions(folder / "bin" / "cc", fs::perms::owner_all);
    set_env("PATH", folder / "bin");
}

// The cache path is a regular file, so no cache folder can be made beneath it.
void cache_folder_is_a_file(const fs::path& folder) {
    std::ofstream(folder / "cache") << "not a folder";
    set_env("XDG_CACHE_HOME", folder / "cache");
}

// A library the cache holds for the model, made by a native run.
void build_library(const fs::path& folder, const char* model) {
    set_env("XDG_CACHE_HOME", folder / "cache");
    Side side;
    prepare(side, model, true);
    ASSERT_EQ(RunModel(side.ws, kRunFresh), Status::Ok);
    // Either the library was loaded or nothing was built. Either way, the output must match the
    // interpreter's.
    ASSERT_TRUE(side.ws.model.program.native.ready() || !side.ws.model.program.built);
    ASSERT_EQ(side.host.window, interpreted(model));
}

std::vector<fs::path> libraries(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder / "cache" / "kiv"))
        if (entry.path().extension() == ".so") found.push_back(entry.path());
    return found;
}

// Cuts each cached library down to a short text that begins with the ELF magic byte.
void corrupt_library(const fs::path& folder) {
    build_library(folder, kOscillator);
    for (const fs::path& library : libraries(folder))
        std::ofstream(library, std::ios::trunc) << "\x7f"
                                                   "ELF and then nothing";
}

void library_of_other_walks(const fs::path& folder) {
    // Exactly one library after the kLag build lets it be told apart from the oscillator's. It is
    // then copied over every other library.
    build_library(folder, kLag);
    const std::vector<fs::path> lag = libraries(folder);
    ASSERT_EQ(lag.size(), 1u);
    build_library(folder, kOscillator);
    for (const fs::path& library : libraries(folder))
        if (library != lag[0]) fs::copy_file(lag[0], library, fs::copy_options::overwrite_existing);
}

TEST(NativeBuildTest, AnObstacleLeavesTheRunToTheInterpreterAndIsSaidOnce) {
    const Obstacle obstacles[] = {
        {"no compiler", false, no_compiler, "no C compiler (cc) was found on PATH"},
        {"a failing compiler", false, failing_compiler,
         "the C compiler failed: walk.c:3:1: error: out of room"},
        {"a cache folder that is a file", true, cache_folder_is_a_file, "cannot be made"},
        {"a corrupt cached library", true, corrupt_library, "cannot be loaded"},
        {"a cached library of other walks", true, library_of_other_walks,
         "was not built from these walks by this core"},
    };
    // PATH is saved because two of the set-ups replace it, and it is restored after each obstacle.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const bool compiler = !find_c_compiler().empty();
    const std::string expected = interpreted(kOscillator);
    for (const Obstacle& obstacle : obstacles) {
        // The last three obstacles need a working compiler to build a library first, so they are
        // skipped without one.
        if (obstacle.needs_compiler && !compiler) {
            std::cout << "skipped without a C compiler: " << obstacle.what << "\n";
            continue;
        }
        const TempFolder folder;
        // Each obstacle gets its own cache folder before set-up, which may point the cache
        // elsewhere.
        set_env("XDG_CACHE_HOME", folder.path() / "cache");
        ASSERT_NO_FATAL_FAILURE(obstacle.set_up(folder.path())) << obstacle.what;
        Side side;
        prepare(side, kOscillator, true);
        // The first run must begin with one "Native walks not used" line naming the obstacle. The
        // second run must show no such line, so the obstacle is reported only once, and otherwise
        // both runs match the interpreter exactly.
        for (int run = 0; run < 2; ++run) {
            side.host.window.clear();
            EXPECT_EQ(RunModel(side.ws, kRunFresh), Status::Ok) << obstacle.what;
            EXPECT_FALSE(side.ws.model.program.native.ready()) << obstacle.what;
            std::string window = side.host.window;
            if (run == 0) {
                const size_t end = window.find('\n') + 1;
                const std::string line = window.substr(0, end);
                EXPECT_EQ(line.rfind("Native walks not used: ", 0), 0u) << line;
                EXPECT_NE(line.find(obstacle.says), std::string::npos) << line;
                EXPECT_NE(line.find("The run goes on with the interpreter.\n"), std::string::npos)
                    << line;
                window.erase(0, end);
            }
            EXPECT_EQ(window, expected) << obstacle.what << ", run " << run + 1;
        }
        ASSERT_EQ(setenv("PATH", path.c_str(), 1), 0);
    }
}

} // namespace
} // namespace kiv
