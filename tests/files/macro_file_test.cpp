// Macro files: a recording read back, records that end playback, the delays between events;
// and the message file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "files/macro_file.h"
#include "files/message_file.h"
#include "temp_folder.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh TempFolder. The folder reference is bound to temp's path, which works
// only because temp is declared first and so is built first.
class MacroFileTest : public ::testing::Test {
  protected:
    TempFolder temp;
    const fs::path& folder = temp.path();
};

// Compares every field so that events read back can be checked against the recorded ones; it is
// visible only inside this test file.
bool operator==(const MacroEvent& a, const MacroEvent& b) {
    return a.message == b.message && a.first == b.first && a.second == b.second &&
           a.time == b.time && a.window == b.window;
}

TEST_F(MacroFileTest, ARecordingPlaysBackAsRecorded) {
    const fs::path path = folder / "session.mac";
    // The rows include a negative field, a value above 16 bits, the largest 32-bit time and a
    // negative window, to show that each survives the text round trip.
    const std::vector<MacroEvent> events = {
        {256, 32, 57, 1000, 7}, {513, -1, 65536, 1000, 7}, {514, 0, 0, 2147483647L, -3}};
    MacroWriter writer;
    std::string problem;
    // The placement given to open becomes the header line. The reader later reports show_command
    // from its first number, bottom from its second and right from its fifth.
    ASSERT_TRUE(writer.open(path.string(), {1, 600, 20, 10, 800}, problem)) << problem;
    for (const MacroEvent& event : events) writer.record(event);
    ASSERT_TRUE(writer.close(problem)) << problem;
    // The file holds one line per record, with fields separated by single spaces and each line
    // ended by a plain LF.
    EXPECT_EQ(read_file(path), "1 600 20 10 800\n256 32 57 1000 7\n513 -1 65536 1000 7\n"
                               "514 0 0 2147483647 -3\n");

    MacroReader reader;
    WindowPlacement placement;
    ASSERT_TRUE(reader.open(path.string(), placement, problem)) << problem;
    EXPECT_EQ(placement.show_command, 1);
    EXPECT_EQ(placement.bottom, 600);
    EXPECT_EQ(placement.right, 800);
    MacroEvent event;
    for (const MacroEvent& expected : events) {
        ASSERT_TRUE(reader.next(event));
        EXPECT_TRUE(event == expected);
    }
    // Once the last event has been read, next returns false and the reader has closed itself.
    EXPECT_FALSE(reader.next(event));
    EXPECT_FALSE(reader.is_open());
}

// An empty file or a header of only three numbers fails to open. A good header followed by a short
// record, a non-number, an oversized number or an unterminated record opens, but next then returns
// false at once.
TEST_F(MacroFileTest, AShortOrBadRecordEndsPlayback) {
    const struct {
        const char* text;
        bool opens;
    } cases[] = {
        {"", false},
        {"1 2 3\n", false},
        {"1 2 3 4 5\n256 1 2\n", true},
        {"1 2 3 4 5\n256 1 x 4 5\n", true},
        {"1 2 3 4 5\n256 1 2 4 99999999999\n", true},
        {"1 2 3 4 5\r\n256 1 2 4", true},
    };
    const fs::path path = folder / "bad.mac";
    for (const auto& c : cases) {
        // Binary mode writes the text byte for byte, so the CRLF row really contains a CR.
        std::ofstream(path, std::ios::binary) << c.text;
        MacroReader reader;
        WindowPlacement placement;
        MacroEvent event;
        std::string problem;
        EXPECT_EQ(reader.open(path.string(), placement, problem), c.opens) << c.text;
        EXPECT_FALSE(reader.next(event)) << c.text;
    }
    MacroReader reader;
    WindowPlacement placement;
    std::string problem;
    // A folder path cannot be opened as a macro file.
    EXPECT_FALSE(reader.open(folder.string(), placement, problem));
}

// Recorded mode waits for the difference in times, and 0 for the first event or when the clock
// went back. None waits 0. Specified waits the given 100 unless the times are equal.
TEST(MacroDelay, EachModeWaitsAsItSays) {
    const struct {
        long previous; // -1: the first event
        long time;
        PlaybackDelay mode;
        long delay;
    } cases[] = {
        {-1, 86400000, PlaybackDelay::Recorded, 0}, // not the time since the clock began
        {1000, 1250, PlaybackDelay::Recorded, 250},
        {1250, 1000, PlaybackDelay::Recorded, 0}, // the clock went back
        {1000, 1250, PlaybackDelay::None, 0},
        {1000, 1250, PlaybackDelay::Specified, 100},
        {1000, 1000, PlaybackDelay::Specified, 0},
        {-2147483647L - 1, 2147483647L, PlaybackDelay::Recorded, 4294967295L},
    };
    for (const auto& c : cases) {
        MacroEvent previous;
        previous.time = c.previous;
        MacroEvent event;
        // The last row goes from the smallest to the largest 32-bit time and expects 4294967295,
        // so the difference must be taken without 32-bit overflow.
        event.time = c.time;
        EXPECT_EQ(playback_delay(c.previous == -1 ? nullptr : &previous, event, c.mode, 100),
                  c.delay)
            << c.previous << " " << c.time;
    }
}

// The lines are written one after another exactly as given, so "no line end" runs on into the
// following "\n". An empty return means success, and any failure returns a non-empty text.
TEST_F(MacroFileTest, MessageFileHoldsTheLinesAsGiven) {
    const fs::path path = folder / "messages.txt";
    const std::vector<std::string> lines = {"Run stopped by user.\n", "no line end", "\n"};
    EXPECT_EQ(save_message_file(path.string(), lines), "");
    EXPECT_EQ(read_file(path), "Run stopped by user.\nno line end\n");
    EXPECT_NE(save_message_file(folder.string(), lines), "");
}

} // namespace
} // namespace kiv
