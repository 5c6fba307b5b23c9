// Writing, reading and timing macro files.
#include "files/macro_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "files/text_input.h"

namespace kiv {

namespace {

// Fields that go into int members must pass this before the cast, since strtol yields a long that
// may be wider than int.
bool fits_int(long value) {
    return value >= INT_MIN && value <= INT_MAX;
}

} // namespace

bool MacroWriter::open(const std::string& path, const WindowPlacement& placement,
                       std::string& problem) {
    if (!file_.open(path, problem)) return false;
    // The placement line comes first; MacroReader::open reads these five fields back in the same
    // order.
    file_.print("%d %ld %ld %ld %ld\n", placement.show_command, placement.bottom, placement.top,
                placement.left, placement.right);
    return true;
}

void MacroWriter::record(const MacroEvent& event) {
    // One line per event, in MacroEvent's field order, which next parses by position; a failed
    // write is only noticed when close commits.
    file_.print("%d %d %d %ld %d\n", event.message, event.first, event.second, event.time,
                event.window);
}

bool MacroWriter::close(std::string& problem) {
    return file_.commit(problem);
}

bool MacroReader::open(const std::string& path, WindowPlacement& placement, std::string& problem) {
    // Closing first lets a reader be reopened without leaking the earlier stream.
    close();
    file_ = open_input_file(path, "r", kMaxTextFileBytes, problem);
    if (file_ == nullptr) return false;
    // The budget caps the bytes read over all lines of this file, so a file that grows after the
    // open is still read only so far.
    budget_ = kMaxTextFileBytes;
    std::array<long, 5> fields{};
    // Only the show command is narrowed to int, so only it needs the range check; the rectangle
    // stays long.
    if (!read_fields(fields.data(), int(fields.size())) || !fits_int(fields[0])) {
        close();
        problem = "no window placement";
        return false;
    }
    placement = {int(fields[0]), fields[1], fields[2], fields[3], fields[4]};
    return true;
}

bool MacroReader::next(MacroEvent& event) {
    std::array<long, 5> fields{};
    // The time field stays long and needs no check; a missing or bad line closes the reader, so
    // the end of the file and a corrupt line both end playback.
    if (file_ == nullptr || !read_fields(fields.data(), int(fields.size())) ||
        !fits_int(fields[0]) || !fits_int(fields[1]) || !fits_int(fields[2]) ||
        !fits_int(fields[4])) {
        close();
        return false;
    }
    event = {int(fields[0]), int(fields[1]), int(fields[2]), fields[3], int(fields[4])};
    return true;
}

// One line of count whole numbers separated by blanks.
bool MacroReader::read_fields(long* fields, int count) {
    std::array<char, kMaxLineLength + 1> line{};
    std::size_t length = 0;
    // Anything but a whole line (end, read error, or a line over the limits) fails the fields.
    if (read_line(file_, line, length, budget_) != LineRead::Line) return false;
    const char* text = line.data();
    for (int k = 0; k < count; ++k) {
        char* end = nullptr;
        errno = 0;
        fields[k] = std::strtol(text, &end, 10);
        // A field with no digits or out of long's range rejects the line; text after the last
        // wanted number is ignored, so "1 2 3 4 5 6" reads as five fields.
        if (end == text || errno == ERANGE) return false;
        text = end;
    }
    return true;
}

void MacroReader::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

long playback_delay(const MacroEvent* previous, const MacroEvent& event, PlaybackDelay mode,
                    int specified_ms) {
    if (previous == nullptr || event.time <= previous->time) return 0;
    switch (mode) {
    case PlaybackDelay::None:
        return 0;
    case PlaybackDelay::Specified:
        return specified_ms;
    case PlaybackDelay::Recorded:
        break;
    }
    // Times from a file may lie further apart than a long can tell.
    const unsigned long difference =
        static_cast<unsigned long>(event.time) - static_cast<unsigned long>(previous->time);
    // The subtraction is done in unsigned long so it cannot overflow: with a 32-bit long, times
    // -2000000000 and 2000000000 differ by 4000000000, which is clamped to LONG_MAX.
    return difference > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : long(difference);
}

} // namespace kiv
