// Continue: the block state written at the end of a run and mapped back by name onto the blocks
// of the current model, the new segment, and continue files that are missing or damaged.
#include "engine/continue_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include "engine/run_init.h"
#include "model/limits.h"
#include "run_data/run_state.h"
#include "run_fixture.h"

namespace kiv {
namespace {

// Model used by most tests: v and x are two coupled integrators, d is a TDV of x, and g is a gain
// on x. From the sizes checked below, d's middle parameter 10 gives it 15 real scratch values and
// 20 gives it 25.
constexpr const char* kModel = "c PAR 0.5;\n"
                               "v INT -c*x par: 0;\n"
                               "x INT v par: 1;\n"
                               "d TDV x, 0.2 par: 3 10 0;\n"
                               "g GAIN x par: 2;\n";

// Builds on RunTest, which provides compile(text, memories), run, output and the TestHost.
class ContinueTest : public RunTest {
  protected:
    // Block indices change when the text is reordered, so the tests look blocks up by name after
    // every compile.
    int index(const std::string& name) const { return ws.model.find_name(name); }
    BlockRecord& block(const std::string& name) { return ws.model.blocks.at(size_t(index(name))); }

    // A run of text that stopped at t: initialised fresh, then every state of it set by hand to
    // values no initialisation gives, and written to the continue file.
    void last_run(const std::string& text, float t, const std::vector<std::string>& memories) {
        compile(text, memories);
        ASSERT_EQ(InitFreshRun(ws), Status::Ok);
        ws.run.run_done = 1;
        ws.run.time = t;
        ws.run.end_time = ws.options.final_time;
        // Each block's saved state encodes its old index b: for b = 2, output is 102, saved_output
        // is 202 and the scratch values are 2.00, 2.01, 2.02 and so on. A value seen after a
        // continue therefore shows which old block it came from.
        for (int b = 0; b < ws.model.block_count(); ++b) {
            BlockRecord& r = ws.model.blocks[size_t(b)];
            r.output = 100.0f + float(b);
            r.saved_output = 200.0f + float(b);
            for (size_t k = 0; k < r.real_scratch.size(); ++k)
                r.real_scratch[k] = float(b) + 0.01f * float(k);
        }
        // State arrays are indexed by state, and each array gets its own offset (10, 20, 30, 40),
        // so a value from the wrong array or the wrong state is told apart.
        for (size_t i = 0; i < ws.model.derivative.size(); ++i) {
            ws.model.derivative[i] = 10.0f + float(i);
            ws.model.saved_derivative[i] = 20.0f + float(i);
            ws.model.accumulator1[i] = 30.0f + float(i);
            ws.model.accumulator2[i] = 40.0f + float(i);
        }
        ASSERT_EQ(WriteContinueFile(ws), Status::Ok);
    }

    // Everything a continue restores, to show that a failed one changed nothing.
    std::vector<float> model_state() const {
        std::vector<float> state;
        for (const BlockRecord& b : ws.model.blocks) {
            // Each block's scratch size is included, so a changed count cannot pass as an equal
            // state when the flattened values happen to line up.
            state.insert(state.end(), {b.output, b.saved_output, float(b.real_scratch.size())});
            state.insert(state.end(), b.real_scratch.begin(), b.real_scratch.end());
            state.insert(state.end(), b.int_scratch.begin(), b.int_scratch.end());
        }
        for (const auto* array : {&ws.model.derivative, &ws.model.saved_derivative,
                                  &ws.model.accumulator1, &ws.model.accumulator2})
            state.insert(state.end(), array->begin(), array->end());
        return state;
    }

    // Raw bytes of the continue file, so the tests can truncate or patch it.
    std::vector<char> file_bytes() {
        std::ifstream in(ws.continue_file.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void set_file_bytes(const std::vector<char>& bytes) {
        std::ofstream out(ws.continue_file.path(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    // A refused read returns Status::Continue, shows exactly one box, and leaves exactly one
    // message with the same text.
    void expect_read_error() {
        EXPECT_EQ(InitContinuedRun(ws), Status::Continue);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "Error reading temporary file required for CONTINUE");
        ASSERT_EQ(ws.messages.size(), 1);
        EXPECT_EQ(ws.messages.entries()[0].text,
                  "Error reading temporary file required for CONTINUE");
    }
};

TEST_F(ContinueTest, EditedModelIsMappedByName) {
    last_run(kModel, 2.5f, {"x"});
    // x's old index is taken before recompiling, because the new text moves x to the front.
    const int old_x = index("x");
    const std::vector<float> old_tdv = block("d").real_scratch;
    const std::vector<std::int16_t> old_ring = block("d").int_scratch;
    // Two stored points leave the memory of x at write index 1, with the output x had at 2.5.
    StorePoint(ws.memories, ws.model, 2.4f);
    StorePoint(ws.memories, ws.model, 2.5f);

    // x moves to the front (another state index), v is renamed to u, and w is new and recorded
    // in a memory.
    compile("x INT u par: 1;\n"
            "w INT 0 par: 7;\n"
            "c PAR 0.5;\n"
            "u INT -c*x par: 0;\n"
            "d TDV x, 0.2 par: 3 10 0;\n"
            "g GAIN x par: 2;\n",
            {"x", "w"});
    // A nonzero value in the new memory of w shows that the continue clears a memory it aligns,
    // instead of leaving stale values.
    ws.memories.records[1].values[0] = 9.0f;
    // If x kept its index, a continue that mapped by index would pass too, so the move is checked
    // first.
    ASSERT_NE(index("x"), old_x);
    ASSERT_EQ(InitContinuedRun(ws), Status::Ok) << ws.messages.entries()[0].text;

    const BlockRecord& x = block("x");
    EXPECT_EQ(x.output, 100.0f + float(old_x));
    EXPECT_EQ(x.saved_output, 200.0f + float(old_x));
    const size_t xi = size_t(index("x"));
    EXPECT_EQ(ws.model.derivative[xi], 10.0f + float(old_x));
    EXPECT_EQ(ws.model.saved_derivative[xi], 20.0f + float(old_x));
    EXPECT_EQ(ws.model.accumulator1[xi], 30.0f + float(old_x));
    EXPECT_EQ(ws.model.accumulator2[xi], 40.0f + float(old_x));
    EXPECT_EQ(block("d").real_scratch, old_tdv);
    EXPECT_EQ(block("d").int_scratch, old_ring);

    // u is the renamed v, so no saved entry matches its name. It starts from its parameter 0, and
    // w starts from its parameter 7 with a zero derivative.
    EXPECT_EQ(block("u").output, 0.0f); // y(0): a renamed block starts fresh
    EXPECT_EQ(block("w").output, 7.0f);
    EXPECT_EQ(ws.model.derivative[size_t(index("w"))], 0.0f);

    const MemoryRecord& kept = ws.memories.records[0];
    const MemoryRecord& aligned = ws.memories.records[1];
    // The memory of x keeps its stored points. The new memory of w is moved to the shared axis
    // position and given the stop time 2.5, so both memories go on in step.
    EXPECT_EQ(kept.write_index, 1);
    EXPECT_EQ(kept.values[1], 100.0f + float(old_x));
    EXPECT_EQ(aligned.write_index, ws.memories.axis.write_index);
    EXPECT_EQ(aligned.start_index, ws.memories.axis.start_index);
    EXPECT_EQ(aligned.last_time, 2.5f);
    EXPECT_EQ(aligned.values[0], 0.0f);

    // The last run stopped at 2.5, short of its end 5, so the continue goes on from 2.5 towards 5
    // and starts no new segment.
    EXPECT_EQ(ws.run.time, 2.5f); // stopped early: on towards the old end
    EXPECT_EQ(ws.run.end_time, 5.0f);
    EXPECT_TRUE(host.boxes.empty());
}

// With only x recorded, the last run left d and g unevaluated. Recording them now makes them take
// fresh values (g at its parameter 2) instead of the b + 0.01k pattern last_run wrote.
TEST_F(ContinueTest, BlocksTheRunDidNotEvaluateStartFresh) {
    last_run(kModel, 2.5f, {"x"}); // d and g feed nothing that is recorded
    const float x = block("x").output;
    compile(kModel, {"x", "d", "g"});
    ASSERT_EQ(InitContinuedRun(ws), Status::Ok);
    EXPECT_EQ(block("x").output, x);
    EXPECT_EQ(block("g").output, 2.0f);
    const BlockRecord& d = block("d");
    EXPECT_EQ(d.output, 3.0f);
    ASSERT_EQ(d.real_scratch.size(), 15u);
    EXPECT_EQ(d.real_scratch[4], 1.0f);
    EXPECT_EQ(d.int_scratch[1], 5);
}

// A name of the greatest allowed length still matches on reading, so the file keeps the whole
// name.
TEST_F(ContinueTest, LongestBlockNamesAreRestored) {
    const std::string name(kMaxNameLength, 'n');
    last_run(name + " INT 1 par: 4;", 1.0f, {});
    const float saved = block(name).output;
    compile(name + " INT 1 par: 4;", {});
    ASSERT_EQ(InitContinuedRun(ws), Status::Ok);
    EXPECT_EQ(block(name).output, saved);
}

TEST_F(ContinueTest, BlockOfAnotherTypeStartsFreshAndKeepsItsMemory) {
    last_run(kModel, 2.5f, {"v"});
    StorePoint(ws.memories, ws.model, 2.5f);
    // Changes v's type from INT to GAIN while keeping its name.
    compile(std::string(kModel).replace(std::string(kModel).find("INT -c*x par: 0"), 15,
                                        "GAIN -c*x par: 3"),
            {"v"});
    ASSERT_EQ(InitContinuedRun(ws), Status::Ok);
    EXPECT_EQ(block("v").output, 3.0f); // its parameter 1, as in a fresh run
    // The block's state starts fresh, but its memory keeps the point stored before the continue.
    EXPECT_EQ(ws.memories.records[0].write_index, 0);
    EXPECT_NE(ws.memories.records[0].values[0], 0.0f);
}

// Raising d's middle parameter from 10 to 20 grows its real scratch from 15 to 25. The saved 15
// values fill the front, and the 10 new cells are filled with 3.
TEST_F(ContinueTest, TdvHistoryFollowsAChangedStorageSize) {
    last_run(kModel, 2.5f, {});
    const std::vector<float> old_history = block("d").real_scratch;
    ASSERT_EQ(old_history.size(), 15u);
    std::string text = kModel;
    text.replace(text.find("3 10 0"), 6, "3 20 0");
    compile(text, {});
    ASSERT_EQ(InitContinuedRun(ws), Status::Ok);
    const std::vector<float>& history = block("d").real_scratch;
    ASSERT_EQ(history.size(), 25u);
    EXPECT_TRUE(std::equal(old_history.begin(), old_history.end(), history.begin()));
    for (size_t k = old_history.size(); k < history.size(); ++k) EXPECT_EQ(history[k], 3.0f);
}

TEST_F(ContinueTest, ChangedScratchCountsStopTheContinue) {
    struct Case {
        const char* block;
        bool real;
    };
    // For g an extra real scratch value is added, and for d an extra integer one. Each is written
    // to the file, so the saved count no longer matches the freshly compiled block.
    for (const Case& c : {Case{"g", true}, Case{"d", false}}) {
        SCOPED_TRACE(c.block);
        host.boxes.clear();
        last_run(kModel, 2.5f, {});
        if (c.real) {
            block(c.block).real_scratch.push_back(1.0f);
        } else {
            block(c.block).int_scratch.push_back(1);
        }
        ASSERT_EQ(WriteContinueFile(ws), Status::Ok);
        compile(kModel, {});
        const std::vector<float> before = model_state();
        // This is reported as a message, not a box, and the continue is refused before any state
        // is changed.
        EXPECT_EQ(InitContinuedRun(ws), Status::Continue);
        ASSERT_EQ(ws.messages.size(), 1);
        EXPECT_EQ(ws.messages.entries()[0].text,
                  std::string("Internal error: the number of scratch variables of block ") +
                      c.block + " has changed.");
        EXPECT_EQ(model_state(), before);
        EXPECT_TRUE(host.boxes.empty());
    }
}

TEST_F(ContinueTest, NewSegmentOnlyWhenTheLastRunReachedItsEnd) {
    struct Case {
        float time, start, end;
    };
    // The largest float below 5 still counts as having reached the end 5.
    const float short_of_end = std::nextafter(5.0f, 0.0f); // within the time tolerance
    for (const Case& c :
         {Case{5.0f, 5.0f, 10.0f}, Case{short_of_end, 5.0f, 10.0f}, Case{4.99f, 0.0f, 5.0f}}) {
        SCOPED_TRACE(c.time);
        last_run(kModel, c.time, {});
        ASSERT_EQ(InitContinuedRun(ws), Status::Ok);
        EXPECT_EQ(ws.run.start_time, c.start);
        EXPECT_EQ(ws.run.time, c.start == 0.0f ? c.time : c.start);
        EXPECT_EQ(ws.run.end_time, c.end);
    }
}

// In a graphic output mode the figure is told of the continue once. The second continue reads the
// same file again, and an optimisation run sends no notification.
TEST_F(ContinueTest, GraphicModesTellTheFigure) {
    last_run(kModel, 5.0f, {});
    ws.options.output_mode = OutputMode::XvsTime;
    host.notifications.clear();
    ASSERT_EQ(InitContinuedRun(ws), Status::Ok);
    EXPECT_EQ(host.notifications, std::vector{FigureNotification::Continue});
    EXPECT_EQ(ws.run.end_time, 10.0f);

    ws.optimisation_run = true;
    host.notifications.clear();
    ASSERT_EQ(InitContinuedRun(ws), Status::Ok);
    EXPECT_TRUE(host.notifications.empty());
}

// Without a previous run there is nothing to continue. The refusal is a message only, with no box.
TEST_F(ContinueTest, NoContinueBeforeARun) {
    compile(kModel, {});
    EXPECT_EQ(InitContinuedRun(ws), Status::Continue);
    ASSERT_EQ(ws.messages.size(), 1);
    EXPECT_EQ(ws.messages.entries()[0].text, "Continue before run is not allowed");
    EXPECT_TRUE(host.boxes.empty());
}

// Every prefix from 0 bytes up to one byte short of the whole file is refused, and the state
// compiled before the loop stays unchanged each time.
TEST_F(ContinueTest, TruncatedFileChangesNothing) {
    last_run(kModel, 2.5f, {});
    const std::vector<char> whole = file_bytes();
    compile(kModel, {});
    const std::vector<float> before = model_state();
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        host.boxes.clear();
        set_file_bytes(std::vector<char>(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
        expect_read_error();
        ASSERT_EQ(model_state(), before);
    }
}

TEST_F(ContinueTest, DamagedOrForeignFileChangesNothing) {
    last_run(kModel, 2.5f, {});
    const std::vector<char> whole = file_bytes();
    // Offsets assume the file starts with two 32-bit counts, blocks at 0 and states at 4, then 16
    // bytes per state. The first block entry, beginning with its name length, is therefore at 8 +
    // 16 × states.
    const size_t first_entry = 8 + 16 * size_t(ws.model.state_count());
    // Patches a 32-bit value at offset, least significant byte first; e.g. -1 becomes the bytes FF
    // FF FF FF.
    auto with_int = [&](size_t offset, std::int32_t value) {
        std::vector<char> bytes = whole;
        for (int k = 0; k < 4; ++k) bytes[offset + size_t(k)] = char(std::uint32_t(value) >> 8 * k);
        return bytes;
    };
    std::vector<char> trailing = whole;
    trailing.push_back(0);
    const std::string text = "% a Text_model, not a continue file\nx INT 1 par: 0;\n";
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    const Case cases[] = {
        {"foreign", std::vector<char>(text.begin(), text.end())},
        {"trailing byte", trailing},
        {"huge block count", with_int(0, std::numeric_limits<std::int32_t>::max())},
        {"negative block count", with_int(0, -1)},
        {"more states than blocks", with_int(4, 1000)},
        {"negative state count", with_int(4, -3)},
        {"huge name length", with_int(first_entry, std::numeric_limits<std::int32_t>::max())},
        {"negative name length", with_int(first_entry, -5)},
    };
    compile(kModel, {});
    const std::vector<float> before = model_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.boxes.clear();
        set_file_bytes(c.bytes);
        expect_read_error();
        EXPECT_EQ(model_state(), before);
    }
    // With the file deleted, the read fails with the same box and message.
    std::remove(ws.continue_file.path().c_str());
    host.boxes.clear();
    expect_read_error();
}

TEST_F(ContinueTest, HistoryPositionOutsideTheSavedRingIsRejected) {
    last_run(kModel, 2.5f, {});
    // The ring has 15 cells, so positions 0 to 14 are accepted and 15 is refused.
    block("d").int_scratch[1] = 15; // one past the ring of 15 cells
    ASSERT_EQ(WriteContinueFile(ws), Status::Ok);
    compile(kModel, {});
    const std::vector<float> before = model_state();
    expect_read_error();
    EXPECT_EQ(model_state(), before);
}

TEST(ContinueFile, WriteFailureIsReported) {
    TestHost host;
    // With temp files failing on the host, a write reports its own box text, different from the
    // read error.
    host.fail_temp_files = true;
    Workspace ws{host};
    EXPECT_TRUE(failed(WriteContinueFile(ws)));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Error writing temporary file required for CONTINUE");
}

TEST_F(ContinueTest, ContinuedRunGoesOnLikeOneLongRun) {
    // y' = 2 from 1 and z' = y. Running to 1 and continuing to 2 must end where one fresh run to 2
    // ends.
    const std::string text = "k PAR 2;\ny INT k par: 1;\nz INT y par: 0;\n";
    ws.options.final_time = 1.0f;
    compile(text, {"y", "z"});
    ASSERT_EQ(run(), Status::Ok);
    ASSERT_EQ(run(kRunContinueMark), Status::Ok);
    EXPECT_EQ(ws.run.start_time, 1.0f);
    EXPECT_EQ(ws.run.time, 2.0f);
    const float y = output("y"), z = output("z");
    // The memory keeps filling after the points of the first run, and its entry at index 20 holds
    // y at 2.
    EXPECT_EQ(ws.memories.records[0].values[20], y);

    compile(text, {"y", "z"});
    ws.options.final_time = 2.0f;
    ASSERT_EQ(run(), Status::Ok);
    EXPECT_NEAR(y, output("y"), 1e-5f);
    EXPECT_NEAR(z, output("z"), 1e-5f);
}

} // namespace
} // namespace kiv
