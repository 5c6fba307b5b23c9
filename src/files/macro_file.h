// Macro files: the main window's placement when the recording began, then the user's input
// events as the platform recorded them, one per line. Recording writes them; playback reads them
// back and waits before each event as the playback delay says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/output_file.h"

namespace kiv {

inline constexpr const char* kMacroSelectErrorText = "Error selecting Macro file";
inline constexpr const char* kMacroOpenErrorText = "Error opening Macro file";
inline constexpr const char* kDefaultMacroFile = "UNTITLED.CMD";

// How playback waits between events.
enum class PlaybackDelay : int { Recorded = 0, None = 1, Specified = 2 };

// The main window's show command and its normal (restored) rectangle.
struct WindowPlacement {
    int show_command = 0;
    long bottom = 0;
    long top = 0;
    long left = 0;
    long right = 0;
};

// One input event, its fields in the order the platform records them.
struct MacroEvent {
    int message = 0;
    int first = 0;  // the message's first parameter
    int second = 0; // and its second
    long time = 0;  // milliseconds of the platform's clock
    int window = 0; // the window the event went to
};

class MacroWriter {
  public:
    // Starts the file with the placement; false with why in problem.
    bool open(const std::string& path, const WindowPlacement& placement, std::string& problem);
    bool is_open() const { return file_.is_open(); }
    void record(const MacroEvent& event);
    // Ends the recording. The file replaces an old one only when all of it was written; false
    // with why in problem otherwise.
    bool close(std::string& problem);

  private:
    OutputFile file_;
};

class MacroReader {
  public:
    MacroReader() = default;
    ~MacroReader() { close(); }
    MacroReader(const MacroReader&) = delete;
    MacroReader& operator=(const MacroReader&) = delete;

    // Opens the file and reads the placement; false with why in problem.
    bool open(const std::string& path, WindowPlacement& placement, std::string& problem);
    bool is_open() const { return file_ != nullptr; }
    // The next event. False, the file closed, at its end or at a line that is no event: either
    // ends playback.
    bool next(MacroEvent& event);
    void close();

  private:
    bool read_fields(long* fields, int count);

    std::FILE* file_ = nullptr;
    std::uintmax_t budget_ = 0;
};

// Milliseconds to wait before playing event: the time since the previous event's (none before
// the first event, none when time went back); "No delay" plays at once and "Specified delay"
// waits specified_ms wherever the recording waited at all.
long playback_delay(const MacroEvent* previous, const MacroEvent& event, PlaybackDelay mode,
                    int specified_ms);

} // namespace kiv
