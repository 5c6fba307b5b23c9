// The options: settings that steer integration, compilation, display, debugging, macro playback
// and the sizes of the run tables. They travel with the defaults file and the Data_model file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/macro_file.h"
#include "model/integration_methods.h"
#include "results/memory.h"
#include "run_data/run_file.h"

namespace kiv {

enum class OutputMode : int { Table = 0, XvsTime = 1, XvsY = 2 };

// Ranges of the numeric options.
inline constexpr float kMaxSettingValue = 1e30f; // every float setting lies within +-1e30
inline constexpr int kMaxMacroDelay = 10000;     // milliseconds
inline constexpr int kMaxTimers = 100;
inline constexpr std::size_t kMaxFigureTitle = 79; // with its NUL, the file's 80-byte field

// Sizes the tables are created with at start-up.
inline constexpr int kDefaultTimers = 1;

struct Options {
    // Integration
    IntegrationMethod integration_method = IntegrationMethod::RungeKutta2;
    float integration_interval = 0.01f; // the nominal step
    float final_time = 5.0f;            // length of a run segment
    float print_interval = 0.1f;        // output interval in Table mode
    float variable_step_error = 0.0002f;
    float minimum_step = 0.0001f; // Tmin of the variable-step control
    float maximum_step = 0.01f;   // Tmax of the variable-step control

    // Compilation
    float global_als_accuracy = 0.001f; // given to automatically inserted ALS blocks
    float global_als_step = 0.01f;      // their initial step
    bool auto_insert_als = true;        // break algebraic loops with ALB/ALS pairs
    bool auto_compile = true;           // compile without asking when the text has changed
    bool full_optimization = true;      // fold constant inputs at run initialisation
    bool compiled_walk = true;          // a run's step walks in compiled form, not block by block
    bool native_walk = false;           // and those walks as machine code from the C compiler
    bool keep_native_source = false;    // the C source of the native walks stays in the cache

    // Display
    OutputMode output_mode = OutputMode::Table;
    bool auto_scaling = false;
    bool erase_before_draw = false;
    bool grid = false;
    bool markers = false;
    bool numerical_values = false;
    bool black_white_print = false;
    bool thick_lines = false;
    bool figure_flag_a = false; // two figure switches no page edits; the files carry them
    bool figure_flag_b = false;
    std::string figure_title; // title of new figures, at most kMaxFigureTitle characters

    // Environment
    bool auto_backup = false;
    bool auto_save_includes = true; // save include files corrected in the editor
    bool syntax_coloring = true;

    // Debug: block outputs outside the bounds stop the run while debug is on
    bool debug = false;
    float lower_debug_value = -1e25f;
    float upper_debug_value = 1e25f;

    // Macro playback
    PlaybackDelay playback_delay = PlaybackDelay::Recorded;
    int macro_delay = 1; // milliseconds between events with PlaybackDelay::Specified

    // Sizes of the run tables; changing one re-sizes the table it governs.
    int number_of_memories = kDefaultMemories;
    int memory_size = kDefaultMemorySize; // points per memory
    int number_of_timers = kDefaultTimers;
    int number_of_rf_blocks = kDefaultRfBlocks;
};

// The answer of a validating setter: the value was taken, or it was refused and the option keeps
// its value; message then says what the user may enter.
struct SettingResult {
    bool accepted = true;
    std::string message;
};

// Range checks shared by every numeric setting, with the messages the user sees on refusal:
// "Please enter a number between %1 and %2." and "Please enter an integer between %1 and %2.".
// NaN is never within a range.
SettingResult check_number(float value, float min, float max);
SettingResult check_integer(int value, int min, int max);

// Validating setters: each takes the value when it lies within the option's range.
SettingResult set_integration_method(Options& options, int code); // 0 .. 6
SettingResult set_integration_interval(Options& options, float value);
SettingResult set_final_time(Options& options, float value);
SettingResult set_print_interval(Options& options, float value);
SettingResult set_variable_step_error(Options& options, float value);
SettingResult set_minimum_step(Options& options, float value);
SettingResult set_maximum_step(Options& options, float value);
SettingResult set_global_als_accuracy(Options& options, float value);
SettingResult set_global_als_step(Options& options, float value);
SettingResult set_output_mode(Options& options, int code);    // 0 .. 2
SettingResult set_playback_delay(Options& options, int code); // 0 .. 2
SettingResult set_macro_delay(Options& options, int milliseconds);
SettingResult set_lower_debug_value(Options& options, float value);
SettingResult set_upper_debug_value(Options& options, float value);
SettingResult set_number_of_memories(Options& options, int count);
SettingResult set_memory_size(Options& options, int points);
SettingResult set_number_of_timers(Options& options, int count);
// Changes the number of RF variable slots together with the list that has them.
SettingResult set_number_of_rf_blocks(Options& options, RunFileSetup& run_file, int count);

// The title is always taken, cut to kMaxFigureTitle characters.
void set_figure_title(Options& options, std::string_view title);

} // namespace kiv
