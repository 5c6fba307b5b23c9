// Memory defaults, the ring buffer, the shared time axis, assignment and re-sizing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "results/memory.h"

namespace kiv {
namespace {

// A model of blocks "a", "b", "c" whose outputs the tests set.
Model three_blocks() {
    // Names and blocks are added in the same order, so "a" goes with block 0, "b" with 1 and "c"
    // with 2; the tests write outputs by these indices.
    Model model;
    for (const char* name : {"a", "b", "c"}) {
        NameEntry entry;
        entry.name = name;
        model.add_name(entry);
        model.blocks.emplace_back();
    }
    return model;
}

TEST(Memories, DefaultLayoutAndPalette) {
    struct Case {
        int index;
        int window;
        XyRole role;
        bool legend;
        Colour colour;
    };
    // Only memories 0 to 3 and 6 are checked: the first two share window 0 as x and y, the third
    // opens window 1, and from the fourth on a memory is drawn nowhere, with no role and no
    // legend.
    const Case cases[] = {
        {0, 0, XyRole::X, true, {0, 255, 0}},      {1, 0, XyRole::Y, true, {0, 0, 255}},
        {2, 1, XyRole::X, true, {255, 255, 0}},    {3, -1, XyRole::None, false, {0, 255, 255}},
        {6, -1, XyRole::None, false, {255, 0, 0}}, // the seventh memory is red again
    };
    Memories memories;
    // A fresh Memories holds three records; the resize makes seven, each of 501 values.
    EXPECT_EQ(memories.count(), 3);
    ASSERT_TRUE(resize_memories(memories, 7, 501));
    for (const Case& c : cases) {
        const MemoryRecord& m = memories.records[size_t(c.index)];
        EXPECT_EQ(m.window, c.window) << c.index;
        EXPECT_EQ(m.xy_role, c.role) << c.index;
        EXPECT_EQ(m.legend_time, c.legend) << c.index;
        EXPECT_EQ(m.legend_xy, c.legend) << c.index;
        EXPECT_EQ(m.colour, c.colour) << c.index;
        EXPECT_EQ(m.values.size(), 501u);
    }
}

TEST(Memories, NearestPaletteEntryTakesTheFirstOnATie) {
    EXPECT_EQ(nearest_palette_entry({255, 0, 0}), 0);
    EXPECT_EQ(nearest_palette_entry({0, 0, 0}), 0);       // red, green and blue all 255 away
    EXPECT_EQ(nearest_palette_entry({128, 128, 0}), 3);   // yellow
    EXPECT_EQ(nearest_palette_entry({200, 200, 200}), 6); // white
}

TEST(Memories, RingKeepsTheNewestPointsAfterWrapping) {
    Model model = three_blocks();
    Memories memories;
    ASSERT_TRUE(assign_memory(memories, 0, model, "A"));
    ResetMemories(memories, 0.01f);
    // 600 stores go into 501 slots: point k lands in slot k % 501, so 599 is in slot 98, and slot
    // 99, the next to be overwritten, still holds 99, the oldest point kept.
    for (int k = 0; k < 600; ++k) {
        model.blocks[0].output = float(k);
        StorePoint(memories, model, float(k) * 0.01f);
    }
    const MemoryRecord& m = memories.records[0];
    EXPECT_TRUE(m.wrapped);
    EXPECT_EQ(m.start_index, (m.write_index + 1) % 501);
    EXPECT_EQ(m.values[size_t(m.write_index)], 599.0f);
    EXPECT_EQ(m.values[size_t(m.start_index)], 99.0f); // the oldest of the last 501
    EXPECT_EQ(stored_point_count(m), 501);
    // The newest time is 5.99; stepping back 500 intervals of 0.01 gives 0.99, the time of point
    // 99.
    EXPECT_NEAR(m.last_time - 500 * m.storage_interval, 0.99f, 1e-4f);
    // The name is kept as given, "A", while the model spells it "a": the lookup ignores case.
    EXPECT_EQ(m.stored_name, "A");
    EXPECT_EQ(m.stored_block, 0);
}

TEST(Memories, SizeOneBufferKeepsOnlyTheNewest) {
    Model model = three_blocks();
    Memories memories;
    ASSERT_TRUE(resize_memories(memories, 1, 1));
    ASSERT_TRUE(assign_memory(memories, 0, model, "b"));
    for (float v : {1.0f, 2.0f, 3.0f}) {
        model.blocks[1].output = v;
        StorePoint(memories, model, v);
    }
    const MemoryRecord& m = memories.records[0];
    EXPECT_EQ(m.values[0], 3.0f);
    EXPECT_EQ(m.start_index, 0);
    EXPECT_EQ(m.write_index, 0);
}

TEST(Memories, TimeAxisIsSharedAndAlignsLateMemories) {
    Model model = three_blocks();
    Memories memories;
    ASSERT_TRUE(resize_memories(memories, 3, 4));
    ASSERT_TRUE(assign_memory(memories, 1, model, "b"));
    ASSERT_TRUE(assign_memory(memories, 2, model, "c"));
    ResetMemories(memories, 0.5f);
    // Five points into four slots wrap once; memory 0 is unassigned, so the axis takes its indices
    // from memory 1.
    for (int k = 0; k < 5; ++k) StorePoint(memories, model, float(k) * 0.5f);
    const MemoryRecord& first = memories.records[1];
    EXPECT_EQ(memories.axis.write_index, first.write_index);
    EXPECT_EQ(memories.axis.start_index, first.start_index);
    EXPECT_TRUE(memories.axis.wrapped);
    EXPECT_EQ(memories.axis.storage_interval, 0.5f);

    // Memory 1 gets a block between Run and Continue.
    ASSERT_TRUE(assign_memory(memories, 0, model, "a"));
    // Filling with 7 lets the check below show that AlignMemory clears the values to 0.
    memories.records[0].values.assign(4, 7.0f);
    // AlignMemory gives memory 0 the axis's indices and wrapped flag and the time passed as its
    // last time, so its next point falls into the same slot as memory 1's.
    AlignMemory(memories, 0, 2.0f);
    const MemoryRecord& late = memories.records[0];
    EXPECT_EQ(late.write_index, first.write_index);
    EXPECT_EQ(late.start_index, first.start_index);
    EXPECT_TRUE(late.wrapped);
    EXPECT_EQ(late.last_time, 2.0f);
    EXPECT_EQ(late.values, std::vector<float>(4, 0.0f));

    StorePoint(memories, model, 2.5f);
    EXPECT_EQ(memories.records[0].write_index, memories.records[1].write_index);
}

TEST(Memories, DrawnSelectionSkipsUndrawnMemories) {
    Model model = three_blocks();
    Memories memories;
    ASSERT_TRUE(assign_memory(memories, 0, model, "a"));
    ASSERT_TRUE(assign_memory(memories, 1, model, "b"));
    // With window -1 memory 0 is not drawn, so the Drawn selection neither resets nor stores it.
    memories.records[0].window = -1;
    ResetMemories(memories, 0.1f, MemorySelection::Drawn);
    EXPECT_EQ(memories.records[0].storage_interval, 0.0f);
    StorePoint(memories, model, 0.0f, MemorySelection::Drawn);
    EXPECT_EQ(memories.records[0].write_index, -1);
    EXPECT_EQ(memories.records[1].write_index, 0);
    EXPECT_EQ(memories.axis.storage_interval, 0.1f); // memory 2 is the first one stored
    // The default selection stores memory 0 although it is not drawn.
    StorePoint(memories, model, 0.1f);
    EXPECT_EQ(memories.records[0].write_index, 0);
}

TEST(Memories, AssignmentQueries) {
    Model model = three_blocks();
    Memories memories;
    EXPECT_FALSE(OutputSpecified(memories));
    // An unknown name and index 3, past the three default records, are both refused.
    EXPECT_FALSE(assign_memory(memories, 0, model, "nosuch"));
    EXPECT_FALSE(assign_memory(memories, 3, model, "a"));
    EXPECT_TRUE(assign_memory(memories, 2, model, "C"));
    EXPECT_TRUE(assign_memory(memories, 0, model, "c"));
    memories.records[0].window = -2;
    memories.records[2].window = -1;
    EXPECT_FALSE(OutputSpecified(memories)); // assigned, but drawn nowhere
    // Memory 1 keeps its default window 0, so assigning it makes output specified.
    EXPECT_TRUE(assign_memory(memories, 1, model, "a"));
    EXPECT_TRUE(OutputSpecified(memories));
    EXPECT_TRUE(IsAssigned(memories, 2));
    EXPECT_FALSE(IsAssigned(memories, 1));
    EXPECT_FALSE(IsAssigned(memories, -1));
    std::vector<int> blocks;
    // Memories 0 and 2 both name block 2 ("c" and "C") and memory 1 names block 0; the list comes
    // out 0, 2, each block once in ascending order.
    assigned_blocks(memories, blocks);
    EXPECT_EQ(blocks, (std::vector<int>{0, 2}));

    EXPECT_FALSE(HasContents(memories, 0));
    StorePoint(memories, model, 0.0f);
    EXPECT_TRUE(HasContents(memories, 0));
    EXPECT_FALSE(HasContents(memories, 5));

    EXPECT_TRUE(assign_memory(memories, 0, model, ""));
    EXPECT_EQ(memories.records[0].assigned_block, -1);
    EXPECT_TRUE(HasContents(memories, 0)); // its stored values remain
}

TEST(Memories, StaleBlockIndexIsNotRead) {
    Model model = three_blocks();
    Memories memories;
    memories.records[0].assigned_block = 7; // left from a larger model
    memories.records[0].assigned_name = "gone";
    // Block 7 lies past this model's three blocks, so the store leaves memory 0 at write index -1.
    StorePoint(memories, model, 0.0f);
    EXPECT_EQ(memories.records[0].write_index, -1);
    // The name is looked up again; "gone" is not found, so the block becomes -1 and the name
    // stays.
    resolve_memory_blocks(memories, model);
    EXPECT_EQ(memories.records[0].assigned_block, -1);
    EXPECT_EQ(memories.records[0].assigned_name, "gone");
}

TEST(Memories, ResizeKeepsSettingsAndTheNewestPoints) {
    Model model = three_blocks();
    Memories memories;
    ASSERT_TRUE(resize_memories(memories, 2, 5));
    ASSERT_TRUE(assign_memory(memories, 0, model, "a"));
    memories.records[0].minimum = -3.0f;
    ResetMemories(memories, 1.0f);
    for (int k = 0; k < 7; ++k) { // wraps: buffer holds 2..6
        model.blocks[0].output = float(k);
        StorePoint(memories, model, float(k));
    }
    // Shrinking to 3 slots keeps the newest three, 4, 5 and 6, laid out from slot 0 with write
    // index 2; the minimum setting and the axis follow, and the two new records get 3 values and
    // no window.
    ASSERT_TRUE(resize_memories(memories, 4, 3));
    const MemoryRecord& m = memories.records[0];
    EXPECT_EQ(m.values, (std::vector<float>{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(m.write_index, 2);
    EXPECT_EQ(stored_point_count(m), 3);
    EXPECT_EQ(m.minimum, -3.0f);
    EXPECT_EQ(memories.axis.write_index, 2);
    EXPECT_EQ(memories.records[3].values.size(), 3u);
    EXPECT_EQ(memories.records[3].window, -1);

    // Growing to 6 keeps the three points at the front and pads with zeros; the buffer counts four
    // points after the next store, not six, and that store goes to slot 3.
    ASSERT_TRUE(resize_memories(memories, 4, 6));
    EXPECT_EQ(memories.records[0].values, (std::vector<float>{4, 5, 6, 0, 0, 0}));
    model.blocks[0].output = 7.0f;
    StorePoint(memories, model, 7.0f);
    EXPECT_EQ(memories.records[0].values[3], 7.0f);
    EXPECT_EQ(stored_point_count(memories.records[0]), 4);
}

TEST(Memories, ClearRestoresDefaults) {
    Model model = three_blocks();
    Memories memories;
    ASSERT_TRUE(resize_memories(memories, 4, 10));
    ASSERT_TRUE(assign_memory(memories, 3, model, "a"));
    memories.records[3].window = 2;
    StorePoint(memories, model, 0.0f);
    // The assignment and contents go and the window returns to -1, memory 3's default, while the
    // record keeps its 10 values.
    clear_memories(memories);
    const MemoryRecord& m = memories.records[3];
    EXPECT_EQ(m.assigned_block, -1);
    EXPECT_TRUE(m.assigned_name.empty());
    EXPECT_FALSE(HasContents(memories, 3));
    EXPECT_EQ(m.window, -1);
    EXPECT_EQ(m.values.size(), 10u);
}

} // namespace
} // namespace kiv
