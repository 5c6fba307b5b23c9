// The continue file: the block state of the last run keyed by block name, so that a Continue
// after an edit and a recompile restores the blocks that are still there and starts the new ones
// fresh. The whole file is read and checked before anything in the Model changes.
#include "engine/continue_state.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/block_init.h"
#include "engine/run_init.h"
#include "files/binary_io.h"
#include "model/limits.h"
#include "run_data/run_data.h"

namespace kiv {

namespace {

constexpr const char* kReadError = "Error reading temporary file required for CONTINUE";
constexpr const char* kWriteError = "Error writing temporary file required for CONTINUE";

// The smallest block entry: name length, type, both scratch counts, output and saved output.
constexpr std::size_t kMinEntryBytes = 4 + 2 + 2 + 2 + 4 + 4;

struct SavedBlock {
    std::string name; // empty for a block the run did not evaluate, or a name too long for one
    BlockTypeCode type = 0;
    std::vector<float> real_scratch;
    std::vector<std::int16_t> int_scratch;
    float output = 0.0f;
    float saved_output = 0.0f;
};

struct SavedRun {
    std::vector<float> derivative, saved_derivative, accumulator1, accumulator2;
    std::vector<SavedBlock> blocks;
};

// TDE and TDV index their history with the ring positions in their int scratch, unchecked at
// every step: positions outside the saved history mean the entry was not written by a run.
bool ring_positions_valid(const SavedBlock& b) {
    if (b.type != kTde && b.type != kTdv) return true;
    const int size = int(b.real_scratch.size());
    const int first = b.type == kTde ? 1 : 5;
    return b.int_scratch.size() >= 2 && b.int_scratch[1] >= first && b.int_scratch[1] < size &&
           (b.type == kTdv || b.int_scratch[0] < size);
}

void read_block(BinaryReader& in, SavedBlock& b) {
    const std::int32_t length = in.i32();
    if (!in.fits(length, 1)) return;
    if (length <= kMaxNameLength) {
        b.name = in.text(std::size_t(length));
    } else {
        in.skip(std::size_t(length));
    }
    const std::uint16_t type = in.u16();
    if (type >= kBlockTypeCount) in.fail();
    b.type = static_cast<BlockTypeCode>(type);
    const std::int16_t real_count = in.i16();
    if (!in.fits(real_count, 4)) return;
    b.real_scratch.resize(std::size_t(real_count));
    in.f32s(b.real_scratch);
    const std::int16_t int_count = in.i16();
    if (!in.fits(int_count, 2)) return;
    b.int_scratch.resize(std::size_t(int_count));
    in.i16s(b.int_scratch);
    b.output = in.f32();
    b.saved_output = in.f32();
    if (!b.name.empty() && !ring_positions_valid(b)) in.fail();
}

// Reads and checks the whole file; false when it is missing, short, too long or inconsistent.
bool read_saved_run(const std::string& path, SavedRun& saved) {
    std::vector<std::uint8_t> data;
    if (path.empty() || !read_binary_file(path, data)) return false;
    BinaryReader in(data);
    const std::int32_t block_count = in.i32();
    const std::int32_t state_count = in.i32();
    if (block_count > kMaxBlocks || state_count > block_count) in.fail();
    if (!in.fits(state_count, 4 * sizeof(float))) return false;
    for (std::vector<float>* array :
         {&saved.derivative, &saved.saved_derivative, &saved.accumulator1, &saved.accumulator2}) {
        array->resize(std::size_t(state_count));
        in.f32s(*array);
    }
    if (!in.fits(block_count, kMinEntryBytes)) return false;
    saved.blocks.resize(std::size_t(block_count));
    for (SavedBlock& b : saved.blocks) {
        read_block(in, b);
        if (in.failed()) return false;
    }
    return in.remaining() == 0;
}

// The block of the Model with exactly this name (letter case counts), or -1.
int find_block(const Model& model, const std::string& name) {
    if (name.empty()) return -1;
    const int b = model.find_name(name);
    return b >= 0 && model.blocks[size_t(b)].name == name ? b : -1;
}

// Whether an entry's scratch slots fit the block; a TDE or TDV history is resized to the saved
// one, so only its int scratch has to match.
bool scratch_fits(const SavedBlock& saved, const BlockRecord& block) {
    const bool history = block.type == kTde || block.type == kTdv;
    return saved.int_scratch.size() == block.int_scratch.size() &&
           (history || saved.real_scratch.size() == block.real_scratch.size());
}

// Matches the entries to the blocks by name and restores them. found marks every block that was
// in the last run; restored those that keep their state. Nothing is changed when an entry does
// not fit its block.
Status restore_blocks(RunData& rd, const SavedRun& saved, std::vector<char>& found,
                      std::vector<char>& restored) {
    Model& model = rd.model;
    std::vector<int> target(saved.blocks.size(), -1);
    for (size_t i = 0; i < saved.blocks.size(); ++i) {
        const SavedBlock& entry = saved.blocks[i];
        const int b = find_block(model, entry.name);
        if (b < 0) continue;
        found[size_t(b)] = 1;
        // A block of another type has nothing in common with the old one: it starts fresh.
        if (entry.type != model.blocks[size_t(b)].type) continue;
        if (!scratch_fits(entry, model.blocks[size_t(b)])) {
            rd.status = Status::Continue;
            rd.messages.add(format_message("Internal error: the number of scratch variables of "
                                           "block %s has changed.\n",
                                           entry.name.c_str()),
                            -1, rd.status);
            continue;
        }
        target[i] = b;
    }
    if (rd.status != Status::Ok) return rd.status;

    const size_t saved_states = saved.derivative.size();
    for (size_t i = 0; i < saved.blocks.size(); ++i) {
        const int b = target[i];
        if (b < 0) continue;
        const SavedBlock& entry = saved.blocks[i];
        BlockRecord& block = model.blocks[size_t(b)];
        if (block.type == kTde || block.type == kTdv) {
            const Status status = AllocBlockStorage(rd, b, int(entry.real_scratch.size()));
            if (status != Status::Ok) return status;
        }
        // The state arrays go with the entry's place in the file: the block may have moved.
        if (i < saved_states && size_t(b) < model.derivative.size()) {
            model.derivative[size_t(b)] = saved.derivative[i];
            model.saved_derivative[size_t(b)] = saved.saved_derivative[i];
            model.accumulator1[size_t(b)] = saved.accumulator1[i];
            model.accumulator2[size_t(b)] = saved.accumulator2[i];
        }
        block.real_scratch = entry.real_scratch;
        block.int_scratch = entry.int_scratch;
        block.output = entry.output;
        block.saved_output = entry.saved_output;
        restored[size_t(b)] = 1;
    }
    return Status::Ok;
}

// A memory whose block is new since the last run has no history: it joins the others at the
// current time with zeros behind it.
void align_new_memories(RunData& rd, const std::vector<char>& found) {
    Memories& memories = rd.memories;
    for (int m = 0; m < memories.count(); ++m) {
        const int block = memories.records[size_t(m)].assigned_block;
        if (block >= 0 && block < rd.model.block_count() && !found[size_t(block)])
            AlignMemory(memories, m, rd.run.time);
    }
}

// A run that reached its end goes on for another final time; one stopped early goes on towards
// its old end.
void open_segment(RunData& rd) {
    RunState& run = rd.run;
    if (run.end_time - run.time * kRelativeTolerance > run.time) return;
    run.start_time = run.end_time;
    run.time = run.end_time;
    run.end_time = run.end_time + rd.options.final_time;
}

Status read_failure(RunData& rd) {
    rd.status = Status::Continue;
    rd.messages.add(kReadError, -1, rd.status);
    rd.host.message_box(kReadError, MessageIcon::Error);
    return rd.status;
}

} // namespace

Status WriteContinueFile(RunData& rd) {
    const Model& model = rd.model;
    const std::string& path = rd.continue_file.path();
    BinaryWriter out;
    if (!path.empty() && out.open(path)) {
        const size_t states = size_t(model.state_count());
        out.count32(model.blocks.size());
        out.count32(states);
        for (const std::vector<float>* array :
             {&model.derivative, &model.saved_derivative, &model.accumulator1, &model.accumulator2})
            out.f32s(std::span(*array).first(states));
        for (size_t i = 0; i < model.blocks.size(); ++i) {
            const BlockRecord& b = model.blocks[i];
            // A block the run did not evaluate was never initialised: without its name it is
            // not found by the continue and starts fresh.
            const bool evaluated =
                i >= model.block_class.size() || model.block_class[i] != kClassNotEvaluated;
            const std::string_view name = evaluated ? std::string_view(b.name) : "";
            out.count32(name.size());
            out.text(name);
            out.u16(static_cast<std::uint16_t>(b.type));
            out.count16(b.real_scratch.size());
            out.f32s(b.real_scratch);
            out.count16(b.int_scratch.size());
            out.i16s(b.int_scratch);
            out.f32(b.output);
            out.f32(b.saved_output);
        }
        if (out.close()) return Status::Ok;
    }
    rd.host.message_box(kWriteError, MessageIcon::Error);
    return Status::Continue;
}

Status InitContinuedRun(RunData& rd) {
    RunState& run = rd.run;
    rd.status = Status::Ok;
    rd.messages.clear();
    if (run.run_done == 0) {
        rd.status = Status::Continue;
        rd.messages.add("Continue before run is not allowed\n", -1, rd.status);
        return rd.status;
    }
    if (CheckParameters(rd) != Status::Ok) return rd.status;
    if (check_output_files(rd) != Status::Ok) return rd.status;

    SavedRun saved;
    if (!read_saved_run(rd.continue_file.path(), saved)) return read_failure(rd);
    const size_t blocks = size_t(rd.model.block_count());
    std::vector<char> found(blocks, 0);
    std::vector<char> restored(blocks, 0);
    if (const Status status = restore_blocks(rd, saved, found, restored); status != Status::Ok) {
        rd.status = status;
        return status;
    }

    if (run_init_pass(rd, 0, &restored) != Status::Ok) return rd.status;
    evaluate_constant_section(rd, kPhaseParameters);
    if (rd.status != Status::Ok) return rd.status;

    clear_timers_in_use(run.timers);
    if (run_init_pass(rd, 1, &restored) != Status::Ok) return rd.status;
    if (CheckParameters(rd) != Status::Ok) return rd.status;
    if (run_init_pass(rd, 2, &restored) != Status::Ok) return rd.status;

    align_new_memories(rd, found);
    evaluate_constant_section(rd, kPhaseInitial);
    if (rd.status != Status::Ok) return rd.status;
    if (rd.options.full_optimization) fold_constant_inputs(rd);

    open_segment(rd);
    if (!rd.optimisation_run && rd.options.output_mode != OutputMode::Table)
        rd.host.notify_figure(FigureNotification::Continue);
    return rd.status;
}

} // namespace kiv
