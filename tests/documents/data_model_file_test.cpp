// The defaults and Data_model file: what a save and a load carry, the layout where its bytes
// matter, the fit to other sizes, and damaged files, which change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "documents/data_model_file.h"
#include "engine/run_driver.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "model/expression.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Checksum handed to every save and to most loads; loading two.mod with kChecksum + 1 is what
// raises the inconsistency notice in NoticesComeWithTheDataModel.
constexpr std::int32_t kChecksum = 0x1234;
// Length of the byte sequence marker_at searches for, which is the ten entries of its table;
// fields of a section begin this many bytes after its marker.
constexpr std::size_t kMarker = 10;
// Number of zero bytes that close the settings section, and also the bytes just before the
// memory-contents marker, as LayoutOfTheSections checks.
constexpr std::size_t kPadding = 4000;

// Uses most of what a Data_model holds: states in every group, timers, a table, a folded
// constant, text parameters, an algebraic loop the compiler breaks, a DPV with and without text.
constexpr const char* kRichModel = "k PAR 2;\n"
                                   "x INT -k*x + u par: 1;\n"
                                   "u FNG time par: 0 5 1 curve;\n"
                                   "l INL x par: 0 -0.5 0.5;\n"
                                   "r INR x, 0 par: 0 1;\n"
                                   "d TDE x par: 0 1 0.3;\n"
                                   "z ZZZ x + l par: 0 2;\n"
                                   "y1 ADD u, y2;\n"
                                   "y2 GAIN y1 par: 0.5;\n"
                                   "n NOI par: 0 1 0;\n"
                                   "v1 DPV x par: 0.5 0.5 1;\n"
                                   "v2 DPV x par: 0.5 0.5 1 note;\n";

constexpr const char* kSmallModel = "x INT 1 par: 0;\n";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
Bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files are removed before they are written again, which the file system makes cheaper than
// replacing their contents.
void write_bytes(const std::string& path, const Bytes& bytes, std::size_t size) {
    // Writes only the first size bytes, so a caller can write a prefix of a buffer without copying
    // it.
    fs::remove(path);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
}

// Taking .at on the last of the four bytes bounds-checks the whole read, so an offset running past
// the end throws std::out_of_range instead of reading beyond the buffer; the word is taken in host
// byte order, as the writer stores it.
std::int32_t word_at(const Bytes& bytes, std::size_t at) {
    std::int32_t w = 0;
    std::memcpy(&w, &bytes.at(at + 3) - 3, 4);
    return w;
}

// Same bounds check as word_at, on the second of the two bytes.
std::int16_t half_at(const Bytes& bytes, std::size_t at) {
    std::int16_t h = 0;
    std::memcpy(&h, &bytes.at(at + 1) - 1, 2);
    return h;
}

// Gives the offset of the first section marker at or after from, or bytes.size() when there is
// none; from must not exceed bytes.size(). Searching from one marker plus kMarker finds the next
// one.
std::size_t marker_at(const Bytes& bytes, std::size_t from = 0) {
    static constexpr std::uint8_t kBytes[] = {0x0B, 0x16, 0x21, 0x2C, 0x37,
                                              0x42, 0x4D, 0x58, 0x63, 0x64};
    const auto it = std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(),
                                std::begin(kBytes), std::end(kBytes));
    return std::size_t(it - bytes.begin());
}

class DataModelFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own folder named after the test, so tests never see each other's
        // files; leftovers of an earlier run are removed first.
        folder = fs::temp_directory_path() /
                 ("kiv_dao_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The table named "curve" that compile loads and that the FNG block of kRichModel reads.
        std::ofstream(folder / "curve.asc") << "0\n1\n4\n9\n16\n25\n";
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // Loads the "curve" table and names memories k = 0, 1, ... before compiling, since
    // compile_model resolves the assigned names against the new model. Being void, it lets
    // ASSERT_EQ end only this helper; callers go on after a failure.
    void compile(Workspace& w, const std::string& text, const std::vector<std::string>& memories) {
        std::string message;
        ASSERT_EQ(load_table_file(w.tables, "curve", path("curve.asc"), message), Status::Ok);
        for (size_t k = 0; k < memories.size(); ++k)
            w.memories.records[k].assigned_name = memories[k];
        StringTextModel source(text);
        ASSERT_EQ(compile_model(w, source, folder.string()), Status::Ok)
            << w.messages.entries().front().text;
    }

    // What a save of the workspace writes: equal snapshots, equal workspaces.
    Bytes snapshot(Workspace& w) {
        // Each snapshot overwrites the same file, so only the returned bytes are kept; two
        // workspaces count as equal when their snapshots match.
        const std::string file = path("snapshot.mod");
        fs::remove(file);
        EXPECT_EQ(put_defaults(w, file, kFileDataModelContents, kChecksum), 0);
        return file_bytes(file);
    }

    Bytes saved(Workspace& w, int option, const std::string& name = "model.mod") {
        // On failure the message buffer is printed; a nonzero result is a write error code such as
        // kWriteFailed.
        EXPECT_EQ(put_defaults(w, path(name), option, kChecksum), 0) << w.message_buffer;
        return file_bytes(path(name));
    }

    fs::path folder;
    TestHost host;
    Workspace ws{host};
};

TEST_F(DataModelFileTest, ALoadedModelRunsAsTheSavedOneAndSavesToTheSameBytes) {
    // Values different from the defaults, so a load that dropped one of them would change the
    // snapshot.
    ws.options.final_time = 2.0f;
    ws.options.integration_method = IntegrationMethod::RungeKutta4;
    resize_timers(ws.run.timers, 2);
    ws.run.timers.slots[1].ratio = 3;
    ws.options.figure_title = "rich";
    ws.optimisation.variables[0].name = "k";
    ws.optimisation.criterion_name = "x";
    ws.run_file.trigger_name = "k";
    ws.run_file.variables[0].name = "x";
    ws.reserved_file_fields.text1 = "kept";
    ws.reserved_file_fields.legacy_texts[3] = "legacy";
    ws.reserved_file_fields.legacy_records[9][11] = 7;
    compile(ws, kRichModel, {"x", "z", "y1"});
    // Indices are set after compiling because find_name needs the compiled model.
    ws.optimisation.variables[0].block = std::uint16_t(ws.model.find_name("k"));
    ws.run_file.trigger_index = ws.model.find_name("k");
    ws.run_file.variables[0].index = ws.model.find_name("x");
    ws.optimisation.criterion_index = ws.model.find_name("x");
    // Runs before the save, so the file holds memory contents and the first run's window output
    // for comparison.
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok);
    const std::string first_run = host.window;
    const Bytes file = saved(ws, kFileDataModelContents);

    TestHost other_host;
    Workspace loaded(other_host);
    resize_timers(loaded.run.timers, 2);
    // kReadContents with an empty message buffer means settings, model and contents all loaded
    // with no notice.
    EXPECT_EQ(get_defaults(loaded, path("model.mod"), kFileDataModelContents, kChecksum),
              kReadContents);
    EXPECT_EQ(loaded.message_buffer, "");
    EXPECT_EQ(snapshot(loaded), file);
    EXPECT_EQ(loaded.optimisation.variables[0].block, ws.optimisation.variables[0].block);
    EXPECT_EQ(loaded.optimisation.criterion_index, ws.model.find_name("x"));
    EXPECT_EQ(loaded.run_file.trigger_index, ws.model.find_name("k"));
    // v2 carries a text parameter and v1 none, in both the saved and the loaded model.
    for (const Workspace* w : {&ws, &loaded}) {
        const BlockRecord& v2 = w->model.blocks[size_t(w->model.find_name("v2"))];
        EXPECT_TRUE(v2.has_text_parameter && v2.text_parameter == "note");
        EXPECT_FALSE(w->model.blocks[size_t(w->model.find_name("v1"))].has_text_parameter);
    }
    // Expressions are compared by their printed form, per block and input, since operand indices
    // may only make sense within their own model.
    for (size_t b = 0; b < ws.model.blocks.size(); ++b)
        for (size_t k = 0; k < ws.model.blocks[b].inputs.size(); ++k)
            EXPECT_EQ(postfix_to_string(loaded.model.blocks[b].inputs[k], loaded.model),
                      postfix_to_string(ws.model.blocks[b].inputs[k], ws.model));

    // The loaded model must run and draw exactly what the original did.
    ASSERT_EQ(RunModel(loaded, kRunFresh), Status::Ok);
    EXPECT_EQ(other_host.window, first_run);
}

TEST_F(DataModelFileTest, EveryExampleRunsTheSameAfterASaveAndALoad) {
    // Examples folder given by the build; only .kim files in it are tried.
    const fs::path examples = KIV_EXAMPLES;
    int models = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(examples)) {
        if (entry.path().extension() != ".kim") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        TestHost run_host;
        Workspace original(run_host);
        original.model_folder = examples.string();
        original.options.final_time = 1.0f;
        std::string message;
        // Loaded from the examples folder, as in compile, for examples whose models read a table
        // named "curve".
        ASSERT_EQ(
            load_table_file(original.tables, "curve", (examples / "curve.asc").string(), message),
            Status::Ok);
        StringTextModel source(text);
        ASSERT_EQ(compile_model(original, source, examples.string()), Status::Ok);
        // Assigns memories 0 to 2 to the first three blocks that block_qualifies accepts, so each
        // saved file carries some memory contents.
        for (int b = 0, m = 0; b < original.model.block_count() && m < 3; ++b) {
            if (!block_qualifies(original.model, b, {true, -1, false})) continue;
            ASSERT_TRUE(assign_memory(original.memories, m++, original.model,
                                      original.model.names[size_t(b)].name));
        }
        ASSERT_EQ(RunModel(original, kRunFresh), Status::Ok);
        const Bytes file = saved(original, kFileDataModelContents);

        TestHost load_host;
        Workspace loaded(load_host);
        loaded.model_folder = examples.string();
        ASSERT_EQ(get_defaults(loaded, path("model.mod"), kFileDataModelContents, kChecksum),
                  kReadContents);
        EXPECT_EQ(snapshot(loaded), file);
        ASSERT_EQ(RunModel(loaded, kRunFresh), Status::Ok);
        EXPECT_EQ(load_host.window, run_host.window);
        ++models;
    }
    // At least eight example models must have been tried, so an empty or wrong folder cannot pass
    // silently.
    EXPECT_GE(models, 8);
}

// The header, the settings section's size, the markers and one block entry, byte for byte.
TEST_F(DataModelFileTest, LayoutOfTheSections) {
    // A fresh workspace saved with settings only, so every field holds its default value.
    const Bytes defaults = saved(ws, kFileSettings, "kiv.def");
    // Version, 9 settings words, 1 timer, 3 memories, the optimisation data with 10 slots,
    // the options, the reserved words and texts ("" and "kiv.wpg"), the padding.
    const std::size_t settings = 25 + 9 * 4 + 4 + 4 + 4 + 3 * 64 + 4 * 4 + 4 + 10 * 140 + 5 * 4 +
                                 10 * 4 + 3 * 4 + (4 + 4) + (4 + 4 + 7) + 4 + 5 * 4 + kPadding;
    ASSERT_EQ(defaults.size(), settings);
    // 25-byte version string with its closing NUL; the first settings word follows at offset 25.
    EXPECT_EQ(std::string(defaults.begin(), defaults.begin() + 25),
              std::string("KIV/w version 0.01 -- PC\0", 25));
    // Default final time, stored as the bit pattern of a float.
    EXPECT_EQ(std::bit_cast<float>(word_at(defaults, 25)), 5.0f);
    EXPECT_EQ(word_at(defaults, 25 + 16), 2); // Runge-Kutta 2
    EXPECT_TRUE(std::all_of(defaults.end() - kPadding, defaults.end(),
                            [](std::uint8_t b) { return b == 0; }));

    ASSERT_TRUE(resize_memories(ws.memories, 3, 5));
    compile(ws, kSmallModel, {"x"});
    const Bytes file = saved(ws, kFileDataModelContents);
    // The first marker begins the model section.
    const std::size_t model = marker_at(file);
    // The settings section is followed by further data whose size depends on the three memories,
    // before the model marker.
    EXPECT_EQ(model, settings + 3 * 2 * 121 + 4 + 121);
    EXPECT_EQ(word_at(file, model + kMarker), kChecksum);
    EXPECT_EQ(word_at(file, model + kMarker + 4), 2); // x and time
    // The block entries begin after the marker, the checksum word and the block count word.
    const std::size_t x = model + kMarker + 8;
    EXPECT_EQ(half_at(file, x), kInt);
    EXPECT_EQ(half_at(file, x + 8), 1);  // operands of input 1
    // Offsets in x's entry: type at 0, operand count of input 1 at 8, input count at 20, parameter
    // count at 28, name length at 56, the name at 60.
    EXPECT_EQ(half_at(file, x + 20), 1); // inputs
    EXPECT_EQ(half_at(file, x + 28), 1); // parameters
    // The OR is zero only when each of the three words is zero.
    EXPECT_EQ(word_at(file, x + 4) | word_at(file, x + 12) | word_at(file, x + 16), 0);
    EXPECT_EQ(word_at(file, x + 56), 1); // the name "x" and its NUL
    EXPECT_EQ(
        std::string(file.begin() + std::ptrdiff_t(x + 60), file.begin() + std::ptrdiff_t(x + 62)),
        std::string("x\0", 2));
    // x's one input operand occupies 8 bytes: kind at 62, block at 64, value at 66; its parameter
    // follows at 70.
    EXPECT_EQ(half_at(file, x + 62), kOperandLiteral);
    EXPECT_EQ(std::bit_cast<float>(word_at(file, x + 66)), 1.0f);

    // Searching from past the model marker finds the memory-contents marker rather than the model
    // marker again.
    const std::size_t contents = marker_at(file, model + kMarker);
    EXPECT_TRUE(std::all_of(file.begin() + std::ptrdiff_t(contents - kPadding),
                            file.begin() + std::ptrdiff_t(contents),
                            [](std::uint8_t b) { return b == 0; }));
    // Count word at 12 bytes before the padding; with three memories it is 3.
    EXPECT_EQ(word_at(file, contents - kPadding - 12), 3); // the contents count
    EXPECT_EQ(word_at(file, contents + kMarker), 5);       // points per memory
    // The points, 10 legacy records of 12 bytes with their count and word, 10 empty texts.
    EXPECT_EQ(file.size(), contents + kMarker + 4 + 3 * 5 * 4 + 4 + 4 + 10 * 12 + 10 * 4);

    // A save without contents equals the contents save cut at the contents marker.
    const Bytes without_contents = saved(ws, kFileDataModel, "model1.mod");
    EXPECT_EQ(without_contents.size(), contents);
}

TEST_F(DataModelFileTest, TimerRatiosFitThePresentNumberOfTimers) {
    resize_timers(ws.run.timers, 5);
    for (int nr = 1; nr <= 5; ++nr) ws.run.timers.slots[size_t(nr - 1)].ratio = 10 * nr;
    // A field read after the timers: had the reader used the present timer count instead of the
    // stored one, it would read from the wrong place and lose 77.
    ws.options.macro_delay = 77; // a field after the timers shows the reader kept its place
    saved(ws, kFileSettings, "kiv.def");
    // The file holds five ratios: two present timers keep the first two; eight keep all five and
    // leave the remaining three at the 9 set before the load.
    for (const int present : {2, 8}) {
        Workspace w(host);
        resize_timers(w.run.timers, present);
        for (Timer& timer : w.run.timers.slots) timer.ratio = 9;
        // kReadSettings because the file holds no model; the checksum is given as 0 here.
        ASSERT_EQ(get_defaults(w, path("kiv.def"), kFileSettings, 0), kReadSettings);
        std::vector<int> ratios;
        for (const Timer& timer : w.run.timers.slots) ratios.push_back(timer.ratio);
        const std::vector<int> expected =
            present == 2 ? std::vector<int>{10, 20} : std::vector<int>{10, 20, 30, 40, 50, 9, 9, 9};
        EXPECT_EQ(ratios, expected);
        EXPECT_EQ(w.options.macro_delay, 77);
    }
}

// Rings of 1000 points, full or wrapped, read with other memory sizes: the newest points that
// fit, oldest first, zeros after them.
TEST_F(DataModelFileTest, MemoryContentsFitThePresentMemorySize) {
    struct Case {
        int stored;
        int present_size;
    };
    // 1000 stored points fill the ring exactly and 1200 wrap it by 200. With 501 present, 1200
    // stored keeps the newest 501, the values 699 to 1199; with 2000 present, it keeps 1000, the
    // values 200 to 1199, then 1000 zeros.
    for (const Case c : {Case{1000, 501}, Case{1000, 2000}, Case{1200, 2000}, Case{1200, 501}}) {
        SCOPED_TRACE(c.stored);
        SCOPED_TRACE(c.present_size);
        Workspace w(host);
        // Saved with 1000 points per memory, whatever size the loading side has.
        ASSERT_TRUE(resize_memories(w.memories, 3, 1000));
        compile(w, kSmallModel, {"x"});
        ResetMemories(w.memories, 0.1f);
        for (int i = 0; i < c.stored; ++i) {
            // Output i is stored at time 0.1 * i, so each value names its own point.
            w.model.blocks[size_t(w.model.find_name("x"))].output = float(i);
            StorePoint(w.memories, w.model, 0.1f * float(i));
        }
        // The checksum 0 at save and load agree, so no inconsistency notice is raised.
        ASSERT_EQ(put_defaults(w, path("m.mod"), kFileDataModelContents, 0), 0);

        Workspace loaded(host);
        ASSERT_TRUE(resize_memories(loaded.memories, 3, c.present_size));
        ASSERT_EQ(get_defaults(loaded, path("m.mod"), kFileDataModelContents, 0), kReadContents);
        const MemoryRecord& m = loaded.memories.records[0];
        ASSERT_EQ(int(m.values.size()), c.present_size);
        // Points kept: the smaller of the ring size saved and the size present.
        const int kept = std::min(1000, c.present_size);
        ASSERT_EQ(stored_point_count(m), kept);
        for (int k = 0; k < c.present_size; ++k)
            ASSERT_EQ(m.values[size_t(k)], k < kept ? float(c.stored - kept + k) : 0.0f) << k;
        EXPECT_EQ(m.stored_name, "x");
        EXPECT_EQ(m.stored_block, loaded.model.find_name("x"));
        // The time of the newest point stays 0.1 * (stored - 1) whether points were dropped or
        // not.
        EXPECT_FLOAT_EQ(m.last_time, 0.1f * float(c.stored - 1));
        // The write index sits on the last kept point, e.g. 500 for 501 present.
        EXPECT_EQ(loaded.memories.axis.write_index, kept - 1);
    }
}

// Names are stored as the blocks spell them; names of no block are emptied (run file) or kept
// without a block (optimisation).
TEST_F(DataModelFileTest, NamesAreLookedUpAgainInTheLoadedModel) {
    ws.memories.records[1].assigned_name = "Amp";
    ws.optimisation.variables[0].name = "gone";
    ws.run_file.variables[0].name = "gone";
    ws.run_file.trigger_name = "alsogone";
    // With its names gone, the run file is expected to read back as not defined.
    ws.run_file.defined = true;
    // The empty list keeps the memory names set above instead of replacing them.
    compile(ws, "amp GAIN time par: 2;\n", {});
    ASSERT_EQ(ws.memories.records[1].assigned_block, ws.model.find_name("amp"));
    saved(ws, kFileDataModel);

    Workspace w(host);
    // kReadDataModel: the file was saved without memory contents.
    ASSERT_EQ(get_defaults(w, path("model.mod"), kFileDataModel, kChecksum), kReadDataModel);
    EXPECT_EQ(w.memories.records[1].assigned_name, "amp");
    EXPECT_EQ(w.memories.records[1].assigned_block, w.model.find_name("amp"));
    EXPECT_EQ(w.optimisation.variables[0].name, "gone");
    // The optimisation keeps the name but gets kNoVariableBlock; the run file instead loses both
    // name and index (-1).
    EXPECT_EQ(w.optimisation.variables[0].block, kNoVariableBlock);
    EXPECT_EQ(w.run_file.variables[0].name, "");
    EXPECT_EQ(w.run_file.variables[0].index, -1);
    EXPECT_EQ(w.run_file.trigger_name, "");
    EXPECT_FALSE(w.run_file.defined);
}

TEST_F(DataModelFileTest, NoticesComeWithTheDataModel) {
    compile(ws, kSmallModel, {"x"});
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok);
    // one.mod has no memory contents; two.mod has them.
    saved(ws, kFileDataModel, "one.mod");
    saved(ws, kFileDataModelContents, "two.mod");
    struct Case {
        const char* file;
        std::int32_t checksum;
        int result;
        const char* notice;
    };
    const Case cases[] = {
        {"one.mod", kChecksum, kReadDataModel | kReadNotice,
         "This file does not contain memory contents"},
        {"two.mod", kChecksum + 1, kReadContents | kReadNotice,
         "The Text_model and Data_model are inconsistent.\nResults are unpredictable"},
        // Only the first notice is kept.
        {"one.mod", 0, kReadDataModel | kReadNotice,
         "The Text_model and Data_model are inconsistent.\nResults are unpredictable"},
    };
    for (const Case& c : cases) {
        Workspace w(host);
        EXPECT_EQ(get_defaults(w, path(c.file), kFileDataModelContents, c.checksum), c.result);
        EXPECT_EQ(w.message_buffer, c.notice);
        // A notice does not stop the model from loading.
        EXPECT_TRUE(w.model.compiled);
        // Memory 0 has contents only when the read returns kReadContents, that is for two.mod.
        EXPECT_EQ(HasContents(w.memories, 0), (c.result & ~kReadNotice) == kReadContents);
    }
}

TEST_F(DataModelFileTest, ADefaultsFileClearsWhatBelongsToAModel) {
    ws.options.grid = true;
    saved(ws, kFileSettings, "kiv.def");
    compile(ws, kSmallModel, {"x"});
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok);
    ws.optimisation.criterion_name = "x";
    ws.optimisation.criterion_index = 0;
    ws.run_file.variables[0] = {"x", 0};
    ws.options.figure_title = "old";
    ws.options.grid = false;
    // The workspace is loaded in place: it keeps its compiled model but loses everything bound to
    // a model, as the checks below show.
    ASSERT_EQ(get_defaults(ws, path("kiv.def"), kFileSettings, 0), kReadSettings);
    EXPECT_TRUE(ws.options.grid);
    EXPECT_TRUE(ws.model.compiled);
    EXPECT_EQ(ws.memories.records[0].assigned_block, -1);
    EXPECT_EQ(ws.memories.records[0].assigned_name, "");
    EXPECT_FALSE(HasContents(ws.memories, 0));
    EXPECT_EQ(ws.tables.count1(), 0);
    EXPECT_EQ(ws.optimisation.criterion_index, -1);
    EXPECT_EQ(ws.optimisation.criterion_name, "");
    EXPECT_EQ(ws.run_file.variables[0].name, "");
    EXPECT_EQ(ws.options.figure_title, "");
}

TEST_F(DataModelFileTest, FilesThatCannotBeReadOrWritten) {
    // A directory named like a model file, which cannot be opened as a file.
    fs::create_directories(folder / "dir.mod");
    // A header of another version, then zero bytes so the file is longer than a header.
    std::ofstream(path("old.mod")) << "KIV/c version 1.01 -- PC" << std::string(100, '\0');
    std::ofstream(path("foreign.mod")) << "GIF89a" << std::string(100, '\0');
    compile(ws, kSmallModel, {"x"});
    const Bytes before = snapshot(ws);
    struct Case {
        std::string file;
        int option;
        int result;
        std::string message;
    };
    const std::string dir = path("dir.mod");
    const Case cases[] = {
        {dir, kFileDataModel, kReadFailed, "File " + dir + " could not be opened.\n"},
        {path("missing.mod"), kFileSettings, kReadFailed,
         "File " + path("missing.mod") + " could not be opened.\n"},
        {path("old.mod"), kFileDataModel, kReadOldVersionFailed,
         "Invalid file, probably from a different version of KIV/c.\n"},
        {path("foreign.mod"), kFileSettings, kReadFailed,
         "Invalid file, probably from a different version of KIV/c.\n"},
        {path("old.mod"), 3, kReadFailed, "Illegal option in get_defaults"},
    };
    for (const Case& c : cases) {
        // Each case leaves its own message, so the buffer is compared case by case.
        EXPECT_EQ(get_defaults(ws, c.file, c.option, 0), c.result) << c.file;
        EXPECT_EQ(ws.message_buffer, c.message);
    }
    EXPECT_EQ(snapshot(ws), before);

    // Writing to a directory fails at opening, as reading it does.
    EXPECT_EQ(put_defaults(ws, dir, kFileSettings, 0), kWriteFailed);
    EXPECT_EQ(ws.message_buffer, "File " + dir + " could not be opened.\n");
    const std::string nowhere = path("missing/model.mod");
    // No directory "missing" exists, and the write does not create one.
    EXPECT_EQ(put_defaults(ws, nowhere, kFileDataModel, 0), kWriteFailed);
    EXPECT_EQ(ws.message_buffer, "File " + nowhere + " could not be opened.\n");

    // A write that fails half-way (an input too long for its 16-bit count) leaves the old file.
    const Bytes old = saved(ws, kFileDataModel);
    // 40000 operands in the first input of block 0.
    ws.model.blocks[0].inputs[0].resize(40000, Operand::literal(0.0f));
    EXPECT_EQ(put_defaults(ws, path("model.mod"), kFileDataModel, 0), kWriteFailed);
    EXPECT_EQ(ws.message_buffer, "Error writing KIV_model to file " + path("model.mod") + ".\n");
    // The earlier model.mod is unchanged byte for byte.
    EXPECT_EQ(file_bytes(path("model.mod")), old);
    // Six entries: curve.asc, dir.mod, old.mod, foreign.mod, snapshot.mod and model.mod; so
    // neither missing.mod, the folder "missing" nor any other file is left by a failed read or
    // write.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6);
}

// A workspace with a model of its own, which no failed read may change.
class DamagedFileTest : public DataModelFileTest {
  protected:
    void SetUp() override {
        DataModelFileTest::SetUp();
        // Four points per memory keep the file short, which matters because
        // ATruncatedFileFailsAtEveryLength reads every length of it.
        ASSERT_TRUE(resize_memories(ws.memories, 3, 4));
        compile(ws, kSmallModel, {"x"});
        // With no table, the model section has the layout ACorruptFieldFails counts its offsets
        // by.
        remove_all_tables(ws.tables);
        ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok);
        // The saved file and its two marker offsets are shared by both damaged-file tests.
        file = saved(ws, kFileDataModelContents);
        model = marker_at(file);
        contents = marker_at(file, model + kMarker);

        // The target holds a different model, so any part of a damaged file that reached it would
        // show in its snapshot.
        compile(target, "other GAIN time par: 3;\n", {"other"});
        before = snapshot(target);
    }

    // Reads bytes into the target, which must stay as it was.
    int read(const Bytes& bytes, std::size_t size) {
        // The size lets a caller write a prefix of bytes.
        write_bytes(path("damaged.mod"), bytes, size);
        const int result = get_defaults(target, path("damaged.mod"), kFileDataModelContents, 0);
        // Checked after every read, successful or not.
        EXPECT_EQ(snapshot(target), before);
        return result;
    }

    Bytes file, before;
    std::size_t model = 0, contents = 0;
    TestHost target_host;
    Workspace target{target_host};
};

TEST_F(DamagedFileTest, ATruncatedFileFailsAtEveryLength) {
    const std::string name = path("damaged.mod");
    // The whole file is written once; the loop then cuts it down.
    write_bytes(name, file, file.size());
    Workspace probe(host);
    // Shortened in place, from the end: cheaper for the file system than a rewrite each time.
    for (std::size_t size = file.size(); size-- > 0;) {
        fs::resize_file(name, size);
        std::string expected = "Invalid file, probably from a different version of KIV/c.\n";
        // Below 25 bytes the version header is incomplete; from there on it is a reading error.
        if (size >= 25) expected = "Error reading calcmodel from file " + name + ".\n";
        // A part of the settings that makes a whole defaults file is one without a model.
        if ((size >= 25 && size < model &&
             get_defaults(probe, name, kFileSettings, 0) == kReadSettings) ||
            (size >= model && size < model + kMarker))
            expected = "Error during search for KIV_Model";
        // Later conditions override earlier ones: a cut at or after the contents marker is
        // reported against the contents.
        if (size >= contents) expected = "Error during search for memory contents";
        if (size >= contents + kMarker)
            expected = "Error reading memory contents from file " + name;
        ASSERT_EQ(get_defaults(target, name, kFileDataModelContents, 0), kReadFailed) << size;
        ASSERT_EQ(target.message_buffer, expected) << size;
        // Snapshots are checked only at every 997th length, since each one writes a file.
        if (size % 997 == 0) {
            EXPECT_EQ(snapshot(target), before) << size;
        }
    }
}

TEST_F(DamagedFileTest, ACorruptFieldFails) {
    // Offsets in the model section of the small model: the entries of x and time, the
    // reference lists, the name table, no superblock or table, the engine arrays of one state.
    const std::size_t x = model + kMarker + 8;
    // x's entry: 56 fixed bytes, the 4-byte name length, "x" and its NUL, one 8-byte input operand
    // and one 8-byte parameter, so time starts at x + 78.
    const std::size_t time = x + 56 + 4 + 2 + 8 + 8;
    // time's entry has the 56 fixed bytes, the name length and the 5 bytes of "time" and its NUL,
    // no inputs or parameters.
    const std::size_t lists = time + 56 + 4 + 5;
    const std::size_t names = lists + 2 * 16;
    const std::size_t arrays = names + 2 * 132 + 3 * 4;
    const std::size_t order = arrays + 9 * 4;
    const std::size_t regions = order + 10 * 4 + 2 * 121 + 260 + 80;
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
        int width;
        const char* message; // nullptr: the read error of the model section
    };
    const Case cases[] = {
        {"version", 0, 'X', 1, "Invalid file, probably from a different version of KIV/c.\n"},
        {"integration method", 25 + 16, 7, 4, nullptr},
        {"timer count", 25 + 36, -1, 4, nullptr},
        {"memory count", 25 + 44, 1 << 20, 4, nullptr},
        {"memory X-Y role", 25 + 48 + 36, 3, 4, nullptr},
        {"model marker", model + 9, 0, 1, "Error during search for KIV_Model"},
        {"block count", model + kMarker + 4, 40000, 4, "Model contains too many blocks"},
        {"negative block count", model + kMarker + 4, -2, 4, nullptr},
        {"block type", x, 99, 2, nullptr},
        {"input count", x + 20, 2, 2, nullptr},
        {"parameter count", x + 28, 5, 2, nullptr},
        {"name length", x + 56, 1000, 4, nullptr},
        {"operand kind", x + 62, 7, 2, nullptr},
        {"operand block", x + 64, 2, 2, nullptr},
        {"operator code", x + 62, kOperandOperator, 2, nullptr},
        {"parameter kind", x + 70, 2, 2, nullptr},
        {"parameter block", x + 72, 5, 2, nullptr},
        {"user count", lists + 16 + 12, 1, 2, nullptr},
        {"name of the name table", names, 'y', 1, nullptr},
        {"type in the name table", names + 122, kGain, 2, nullptr},
        {"state count", arrays, 0, 4, nullptr},
        {"calculated count", arrays + 16, 2, 4, nullptr},
        {"order", order, 7, 4, nullptr},
        {"continuous list", order + 4, 1, 4, nullptr},
        {"time block", order + 16, 0, 4, nullptr},
        {"run region", regions, 0, 4, nullptr},
        {"contents count", regions + 64, 4, 4, nullptr},
        {"points per memory", contents + kMarker, 0, 4, "Error reading memory contents from file "},
        {"write index", 25 + 48 + 44, 4, 4, "Error reading memory contents from file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = file;
        // Overwrites width bytes at the offset with the leading bytes of value in memory order,
        // the same order word_at and half_at read.
        std::memcpy(&bytes.at(c.at), &c.value, size_t(c.width));
        // Each case starts again from an undamaged copy, so only one field is wrong at a time.
        EXPECT_EQ(read(bytes, bytes.size()), kReadFailed);
        std::string expected = "Error reading calcmodel from file " + path("damaged.mod") + ".\n";
        if (c.message != nullptr) expected = c.message;
        if (expected == "Error reading memory contents from file ") expected += path("damaged.mod");
        EXPECT_EQ(target.message_buffer, expected);
    }
}

} // namespace
} // namespace kiv
