// Block initialisation: the legal values of parameters, history buffers and the out-of-memory
// path of the run tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>

#include "blocks/block_init.h"
#include "engine/run_fixture.h"
#include "engine/run_init.h"
#include "model/status.h"

namespace kiv {
namespace {

TEST_F(RunTest, IllegalParameterValuesAreListedByBlockAndNumber) {
    const struct {
        const char* model;
        const char* message; // "" when the parameters are legal
    } cases[] = {
        {"x ALB g par: 0;\ng VAR x*x - 2;\ns ALS g, x par: 0 0.5;",
         "Parameter 1 of block s has illegal value"},
        // The same loop through a parameter block is solved by an _asp block, checked alike.
        {"x ALB g par: 0;\ng PAR x*x - 2;\ns ALS g, x par: 0 0.5;",
         "Parameter 1 of block s has illegal value"},
        {"x ALB g par: 0;\ng PAR x*x - 2;\ns ALS g, x par: 1e-4 0.5;", ""},
        {"g GEN par: 0 0 7 1 1 0;", "Parameter 3 of block g has illegal value"},
        {"g GEN par: 0 0 6 1 1 0;", ""},
        {"s STE time par: 0 1;", "Parameter 1 of block s has illegal value"},
        {"d TDE time par: 0 1 0;", "Parameter 3 of block d has illegal value"},
        {"d TDE time par: 0 2 1;", "Parameter 2 of block d has illegal value"},
        {"q QUANT time par: 1 0 0;", "Parameter 3 of block q has illegal value"},
        {"c --C time par: 0 0;", "Parameter 2 of block c has illegal value"},
    };
    for (const auto& c : cases) {
        compile(c.model, {});
        ASSERT_EQ(InitFreshRun(ws), *c.message ? Status::ModelCheck : Status::Ok) << c.model;
        if (*c.message) {
            ASSERT_EQ(ws.messages.size(), 1) << c.model;
            EXPECT_EQ(ws.messages.entries()[0].text, c.message) << c.model;
        }
    }
}

TEST_F(RunTest, DelayRingHoldsTheWholeTimerPeriodsOfTheDelayPlusOne) {
    // The base timer step is 0.1 s.
    const struct {
        const char* delay;
        size_t ring;
    } cases[] = {{"0.26", 3}, {"0.7", 8}, {"0.1", 2}, {"0.05", 2}, {"1", 11}};
    for (const auto& c : cases) {
        compile(std::string("d TDE time par: 0 1 ") + c.delay + ";", {"d"});
        ASSERT_EQ(InitFreshRun(ws), Status::Ok) << c.delay;
        EXPECT_EQ(ws.model.blocks[size_t(ws.model.find_name("d"))].real_scratch.size(), c.ring)
            << c.delay;
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// 10000 memories of 10000 points need 400 MB; the process may have 64 MB. Exits 0 when the
// resize is refused and the memories are as they were.
[[noreturn]] void resize_beyond_the_machine() {
    const rlimit limit{64u << 20, 64u << 20};
    setrlimit(RLIMIT_AS, &limit);
    Memories memories;
    const bool resized = resize_memories(memories, kMaxMemories, kMaxMemorySize);
    const bool kept =
        memories.count() == kDefaultMemories && memories.memory_size == kDefaultMemorySize;
    std::exit(!resized && kept ? 0 : 1);
}

TEST(MemoriesDeathTest, SizesBeyondTheMachineLeaveTheMemoriesAsTheyWere) {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves more address space";
    EXPECT_EXIT(resize_beyond_the_machine(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kiv
