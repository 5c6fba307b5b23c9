// Everything the core asks of its platform: message boxes, temporary-file names, progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

enum class MessageIcon { Information, Warning, Error };

// What a figure is told; each is followed by a repaint. The codes are those the figure's pending
// action keeps.
enum class FigureNotification : int {
    Point = 1,           // an output point of a run in a graphic mode
    ShowAssigned = 2,    // Show > Assigned Memories
    Rescale = 3,         // a run ends with automatic scaling on
    RunStart = 4,        // a fresh run starts
    RunEnd = 5,          // a run ends
    EndlessExtended = 6, // an endless run goes on into its next segment
    Continue = 7,        // a run is continued
    ShowAll = 8,         // Show > All Memories
    LegendSelection = 9, // another memory is selected in the legend
    Repaint = 10,        // a figure made for a continued run
    Copy = 11,           // Edit > Copy
};

// Compilation phases shown while a model compiles.
enum class CompilePhase { Pass1 = 0, Pass2 = 1, Positioning = 2, Sorting = 3, Ready = 4 };

enum class CompileResult { Running, Errors, Success };

struct CompileStatus {
    CompilePhase phase = CompilePhase::Pass1;
    int blocks_compiled = 0;
    int blocks_expanded = 0;
    int errors = 0;
    int alb_als_inserted = 0;
    CompileResult result = CompileResult::Running;
};

std::string_view compile_phase_text(CompilePhase phase);    // "PASS 1" .. "READY"
std::string_view compile_result_text(CompileResult result); // "", "ERRORS" or "SUCCESS"

// The machine's memory, in kB, and the share of physical memory in use, in percent.
struct MemoryStatus {
    unsigned long total_physical_kb = 0;
    unsigned long free_physical_kb = 0;
    unsigned long total_virtual_kb = 0; // physical memory and swap space
    unsigned long free_virtual_kb = 0;
    unsigned long load_percent = 0;
};

class Host {
  public:
    virtual ~Host() = default;

    virtual void message_box(std::string_view text, MessageIcon icon) = 0;

    // A new, unique file name with the given prefix in the temporary directory (TMP, else the
    // system's temporary directory). The file is created empty so that the name stays taken.
    // Returns "" when no file can be made.
    virtual std::string make_temp_file(std::string_view prefix);

    // Progress of a compilation; called often, so implementations repaint only what changed.
    virtual void compile_status(const CompileStatus& status) { (void)status; }

    // Text for the Message Window: run messages and notices.
    virtual void message_window(std::string_view text) = 0;

    // The Table output of a run (header and lines of numbers). It is Message Window text too,
    // unless the host keeps the data apart from the messages. False when it could not be written.
    virtual bool table_output(std::string_view text) {
        message_window(text);
        return true;
    }

    // Whether the SPACE BAR is down (or was pressed since the last poll): stops a run.
    virtual bool space_bar_pressed() { return false; }

    // A millisecond clock for run timing and real-time pacing, counted from the host's creation
    // so that it stays small enough for single-precision seconds.
    virtual std::uint64_t milliseconds();

    // The machine's memory now; zeros where it cannot be read.
    virtual MemoryStatus memory_status();

    // A notification to the current figure.
    virtual void notify_figure(FigureNotification notification) { (void)notification; }

    // User-block libraries: load (nullptr and a reason on failure), look up, release.
    virtual void* load_library(const std::string& path, std::string& error);
    virtual void* library_symbol(void* library, const char* name);
    virtual bool free_library(void* library);

    // Runs a program (arguments[0], a path) to its end with no input; output receives what it
    // wrote to stdout and stderr, or why it could not start. Its exit status, or -1 when it could
    // not start or did not exit.
    static constexpr size_t kMaxProgramOutput = 4000; // the start of a program's output is kept
    virtual int run_program(const std::vector<std::string>& arguments, std::string& output);

  private:
    std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
};

} // namespace kiv
