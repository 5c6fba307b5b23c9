// Running out of memory at any allocation of a compilation, a run or a file read ends in the
// out-of-memory status and message, never in an exception escaping the core. This program
// replaces the global operator new so that a test can make one chosen allocation fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>

#include "documents/data_model_file.h"
#include "documents/memory_file.h"
#include "documents/parameter_file.h"
#include "engine/run_driver.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "run_data/run_state.h"
#include "run_data/table_store.h"
#include "workspace/workspace.h"

namespace {

// Counts down the allocations; the one that reaches 0 fails. Negative: none fails.
long allocations_to_failure = -1;
// Set when allocate refuses a request, so the loop can tell a run that met its failure from one
// that made fewer allocations than the count.
bool allocation_failed = false;

// The one allocation of every form of operator new: nullptr when it fails.
void* allocate(std::size_t size) noexcept {
    // The counter is tested, then decremented: with k = 2 the first two calls take it to 1 and 0
    // and the third fails, leaving -1, so only allocation k fails.
    if (allocations_to_failure >= 0 && allocations_to_failure-- == 0) {
        allocation_failed = true;
        return nullptr;
    }
    // A zero-byte request is raised to one byte because malloc(0) may return nullptr, which the
    // throwing forms would take as a refusal.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_throw(std::size_t size) {
    // The throwing forms report a refusal with std::bad_alloc; the nothrow forms return nullptr
    // instead.
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}

} // namespace

// Every block comes from malloc and goes back to free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    return allocate_or_throw(size);
}

void* operator new[](std::size_t size) {
    return allocate_or_throw(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

// The sized forms ignore the size, as free needs none.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Calls action with allocation k failing, for k = 0, 1, ... until it runs with no failure;
// check looks at each outcome. Answers the number of allocations the action makes.
template <typename Action, typename Check> long fail_each_allocation(Action action, Check check) {
    // If the action allocates the same way each time, the first k with no failure is its number of
    // allocations: run k - 1 still reached allocation k - 1, run k made no allocation k.
    for (long k = 0;; ++k) {
        allocation_failed = false;
        allocations_to_failure = k;
        const Status status = action();
        // The count goes back to -1 before check runs, so the check's own allocations, in gtest
        // and in strings, never fail.
        allocations_to_failure = -1;
        check(status, allocation_failed);
        if (!allocation_failed) return k;
    }
}

// The model uses a macro, an #include of parts.inc and a statement naming curve, so compiling it
// reads a file besides building blocks.
const char* kModel = "#define lag(in: u par: k) {\n"
                     "  y INF u par: 0 1 k;\n"
                     "}\n"
                     "#include {parts.inc}\n"
                     "a lag sin(time)*g par: 0.5;\n"
                     "x INT -x + a.y par: 1;\n"
                     "r INR x, 0 par: 0 1;\n"
                     "f FNG x par: -2 2 1 curve;\n";

class OutOfMemoryTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        // The process id and test name keep concurrent runs and these tests apart; parts.inc and
        // curve.asc are written fresh for each test.
        dir = fs::temp_directory_path() /
              ("kiv_oom_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        std::ofstream(dir / "parts.inc") << "g 2;\n";
        std::ofstream(dir / "curve.asc") << "0\n1\n4\n";
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(OutOfMemoryTest, CompilationEndsInItsStatusAtEveryAllocation) {
    TestHost host;
    Workspace ws(host);
    StringTextModel text(kModel);
    const std::string folder = dir.string();
    // Every attempt compiles into the same workspace, so each starts from what the failed attempt
    // before it left.
    const long count = fail_each_allocation([&] { return compile_model(ws, text, folder); },
                                            [&](Status status, bool failed) {
                                                if (!failed) {
                                                    EXPECT_EQ(status, Status::Ok);
                                                    return;
                                                }
                                                // A failure may also show as the file it kept from
                                                // being read, never as a model.
                                                EXPECT_NE(status, Status::Ok);
                                                // However the failure surfaces, no compiled model
                                                // may remain.
                                                EXPECT_FALSE(ws.model.compiled);
                                                if (status == Status::OutOfMemory) {
                                                    ASSERT_FALSE(ws.messages.empty());
                                                    EXPECT_EQ(ws.messages.entries().back().text,
                                                              "KIV/c out of memory");
                                                }
                                            });
    // Over a hundred allocations show failures reached deep into compilation; the final clean
    // attempt leaves the macro instance's a.y.
    EXPECT_GT(count, 100);
    EXPECT_GE(ws.model.find_name("a.y"), 0);
}

TEST_F(OutOfMemoryTest, RunEndsInItsStatusAtEveryAllocation) {
    TestHost host;
    Workspace ws(host);
    std::string message;
    // The table and memory setup happen before the loop, with allocation unrestricted, so only the
    // run meets the failures.
    ASSERT_EQ(load_table_file(ws.tables, "curve", (dir / "curve.asc").string(), message),
              Status::Ok);
    ASSERT_TRUE(resize_memories(ws.memories, 2, 101));
    ws.memories.records[0].assigned_name = "x";
    ws.options.final_time = 0.5f;
    StringTextModel text(kModel);
    ASSERT_EQ(compile_model(ws, text, dir.string()), Status::Ok);
    const long count = fail_each_allocation([&] { return RunModel(ws, kRunFresh); },
                                            [&](Status status, bool failed) {
                                                // Unlike compilation, any injected failure must give
                                                // a status other than Ok, and only a clean run gives
                                                // Ok.
                                                EXPECT_EQ(status == Status::Ok, !failed);
                                                if (status == Status::OutOfMemory) {
                                                    ASSERT_FALSE(ws.messages.empty());
                                                    EXPECT_EQ(ws.messages.entries().back().text,
                                                              "Memory allocation error");
                                                }
                                            });
    EXPECT_GT(count, 10);
    EXPECT_NEAR(ws.run.time, 0.5f, 1e-6f);
}

TEST_F(OutOfMemoryTest, TableFileReadEndsInItsStatusAtEveryAllocation) {
    TableStore tables;
    std::string message;
    const std::string path = (dir / "curve.asc").string();
    // Every attempt loads into the same store under the same name; afterwards it holds one table
    // with the three values of curve.asc.
    fail_each_allocation(
        [&] { return load_table_file(tables, "curve", path, message); },
        [&](Status status, bool failed) { EXPECT_EQ(status == Status::Ok, !failed) << message; });
    ASSERT_EQ(tables.count1(), 1);
    EXPECT_EQ(tables.one[0].values, (std::vector<float>{0, 1, 4}));
}

TEST_F(OutOfMemoryTest, DataModelFileReadChangesNothingAtEveryAllocation) {
    TestHost host;
    Workspace source(host);
    StringTextModel text(kModel);
    ASSERT_EQ(compile_model(source, text, dir.string()), Status::Ok);
    const std::string file = (dir / "model.mod").string();
    // put_defaults answers 0 on success; model.mod is what target reads in the loop.
    ASSERT_EQ(put_defaults(source, file, 2, 0), 0);

    Workspace target(host);
    StringTextModel other("y GAIN time par: 2;\n");
    ASSERT_EQ(compile_model(target, other, dir.string()), Status::Ok);
    // snapshot writes target's current state and returns the file's bytes, so equal snapshots show
    // a failed read left target as it was; it runs inside check, where allocation is unrestricted.
    const auto snapshot = [&] {
        const std::string copy = (dir / "snapshot.mod").string();
        fs::remove(copy); // a new file costs the file system less than one replaced
        EXPECT_EQ(put_defaults(target, copy, 2, 0), 0);
        std::ifstream in(copy, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = snapshot();
    const long count = fail_each_allocation(
        [&] {
            // get_defaults answers codes, not a Status; any other result becomes Unavailable,
            // which the check never accepts.
            const int result = get_defaults(target, file, kFileDataModelContents, 0);
            return result == kReadOutOfMemory ? Status::OutOfMemory
                   : result == kReadContents  ? Status::Ok
                                              : Status::Unavailable;
        },
        [&](Status status, bool failed) {
            EXPECT_EQ(status, failed ? Status::OutOfMemory : Status::Ok);
            if (failed) {
                EXPECT_EQ(snapshot(), before);
            }
        });
    EXPECT_GT(count, 50);
    // The clean read replaced target's model with the source's, which has a.y.
    EXPECT_GE(target.model.find_name("a.y"), 0);
}

TEST_F(OutOfMemoryTest, SideFileReadsChangeNothingUntilTheyCanFinish) {
    TestHost host;
    Workspace ws(host);
    StringTextModel source(kModel);
    ASSERT_EQ(compile_model(ws, source, dir.string()), Status::Ok);
    std::string text = kModel;
    const std::string par = (dir / "a.par").string();
    std::ofstream(par) << "x 3\nf -1 1 0 Other\n";
    // x and f are references into the model's blocks, taken once before the loop.
    const BlockRecord& x = ws.model.blocks[size_t(ws.model.find_name("x"))];
    const BlockRecord& f = ws.model.blocks[size_t(ws.model.find_name("f"))];
    long count = fail_each_allocation([&] { return read_parameter_file(ws, text, par); },
                                      [&](Status status, bool failed) {
                                          EXPECT_EQ(status == Status::Ok, !failed);
                                          if (!failed) return;
                                          // A failed read leaves the text, x's first parameter of
                                          // 1 from "par: 1" and f's text parameter "curve" as they
                                          // were.
                                          EXPECT_EQ(text, kModel);
                                          EXPECT_EQ(x.params[0].value, 1.0f);
                                          EXPECT_EQ(f.text_parameter, "curve");
                                      });
    EXPECT_GT(count, 5);
    // The clean read writes f's new parameters into the text.
    EXPECT_NE(text.find("f FNG x par: -1 1 0 Other;"), std::string::npos) << text;

    const std::string mem = (dir / "a.mem").string();
    std::ofstream(mem) << "time a b\n0 1 2\n1 3 4\n";
    MemoryRecord& memory = ws.memories.records[1];
    const MemoryPairing pairing{{1, 1}};
    // A failed read leaves memory 1 unwritten and unnamed; the clean one puts 4, the last value of
    // the second row, in its slot 1.
    count = fail_each_allocation([&] { return read_memory_file(ws, mem, pairing); },
                                 [&](Status status, bool failed) {
                                     EXPECT_EQ(status == Status::Ok, !failed);
                                     if (!failed) return;
                                     EXPECT_EQ(memory.write_index, -1);
                                     EXPECT_EQ(memory.stored_name, "");
                                 });
    EXPECT_GT(count, 5);
    EXPECT_EQ(memory.values[1], 4.0f);
}

} // namespace
} // namespace kiv
