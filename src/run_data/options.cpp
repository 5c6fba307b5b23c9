// Defaults and validating setters of the options.
#include "run_data/options.h"

#include <array>

#include "model/message_list.h"

namespace kiv {

namespace {

// Takes the value only when check_number accepts it. On refusal the option keeps its old value and
// the result carries the message. A NaN fails both comparisons, so it is always refused.
SettingResult store_number(float& option, float value, float min, float max) {
    SettingResult result = check_number(value, min, max);
    if (result.accepted) option = value;
    return result;
}

// Same as store_number for integers: the option changes only when check_integer accepts the value.
SettingResult store_integer(int& option, int value, int min, int max) {
    SettingResult result = check_integer(value, min, max);
    if (result.accepted) option = value;
    return result;
}

// The code is range-checked before the cast, so an out-of-range code never becomes an enum value.
// For example, set_output_mode with 3 is refused with "Please enter an integer between 0 and 2.".
template <typename Choice> SettingResult store_choice(Choice& option, int code, int last) {
    SettingResult result = check_integer(code, 0, last);
    if (result.accepted) option = static_cast<Choice>(code);
    return result;
}

} // namespace

// An in-range value yields a default SettingResult: accepted, with an empty message. The bounds
// are printed with %g, so 0 and 1e30 appear as 0 and 1e+30.
SettingResult check_number(float value, float min, float max) {
    if (value >= min && value <= max) return {};
    return {false,
            format_message("Please enter a number between %g and %g.", double(min), double(max))};
}

// Both bounds are inclusive, so min and max themselves are accepted.
SettingResult check_integer(int value, int min, int max) {
    if (value >= min && value <= max) return {};
    return {false, format_message("Please enter an integer between %d and %d.", min, max)};
}

// The last valid code is kMethodCount - 1; codes from 0 up to it map directly onto
// IntegrationMethod.
SettingResult set_integration_method(Options& options, int code) {
    return store_choice(options.integration_method, code, kMethodCount - 1);
}

// The range is 0 .. kMaxSettingValue inclusive, so zero is accepted and any negative value is
// refused.
SettingResult set_integration_interval(Options& options, float value) {
    return store_number(options.integration_interval, value, 0.0f, kMaxSettingValue);
}

SettingResult set_final_time(Options& options, float value) {
    return store_number(options.final_time, value, 0.0f, kMaxSettingValue);
}

SettingResult set_print_interval(Options& options, float value) {
    return store_number(options.print_interval, value, 0.0f, kMaxSettingValue);
}

SettingResult set_variable_step_error(Options& options, float value) {
    return store_number(options.variable_step_error, value, 0.0f, kMaxSettingValue);
}

SettingResult set_minimum_step(Options& options, float value) {
    return store_number(options.minimum_step, value, 0.0f, kMaxSettingValue);
}

SettingResult set_maximum_step(Options& options, float value) {
    return store_number(options.maximum_step, value, 0.0f, kMaxSettingValue);
}

SettingResult set_global_als_accuracy(Options& options, float value) {
    return store_number(options.global_als_accuracy, value, 0.0f, kMaxSettingValue);
}

SettingResult set_global_als_step(Options& options, float value) {
    return store_number(options.global_als_step, value, 0.0f, kMaxSettingValue);
}

// The last valid code is OutputMode::XvsY, so Table, XvsTime and XvsY (0, 1, 2) are accepted.
SettingResult set_output_mode(Options& options, int code) {
    return store_choice(options.output_mode, code, int(OutputMode::XvsY));
}

SettingResult set_playback_delay(Options& options, int code) {
    return store_choice(options.playback_delay, code, int(PlaybackDelay::Specified));
}

// Zero is accepted: no pause between events.
SettingResult set_macro_delay(Options& options, int milliseconds) {
    return store_integer(options.macro_delay, milliseconds, 0, kMaxMacroDelay);
}

// Each debug bound is checked only against ±kMaxSettingValue, independently of the other bound.
SettingResult set_lower_debug_value(Options& options, float value) {
    return store_number(options.lower_debug_value, value, -kMaxSettingValue, kMaxSettingValue);
}

SettingResult set_upper_debug_value(Options& options, float value) {
    return store_number(options.upper_debug_value, value, -kMaxSettingValue, kMaxSettingValue);
}

// Only the option changes here; no Memories object is touched by this setter.
SettingResult set_number_of_memories(Options& options, int count) {
    return store_integer(options.number_of_memories, count, 1, kMaxMemories);
}

SettingResult set_memory_size(Options& options, int points) {
    return store_integer(options.memory_size, points, 1, kMaxMemorySize);
}

SettingResult set_number_of_timers(Options& options, int count) {
    return store_integer(options.number_of_timers, count, 1, kMaxTimers);
}

// The RF variable list is resized only when the count is accepted, so the option and the list
// length stay equal. For example, going from 1 to 3 adds two empty slots, while a refused 0 leaves
// both unchanged.
SettingResult set_number_of_rf_blocks(Options& options, RunFileSetup& run_file, int count) {
    SettingResult result = store_integer(options.number_of_rf_blocks, count, 1, kMaxRfBlocks);
    if (result.accepted) resize_run_file_variables(run_file, count);
    return result;
}

// Never refused: a title longer than 79 characters is cut to its first 79, and a shorter one is
// taken whole.
void set_figure_title(Options& options, std::string_view title) {
    options.figure_title.assign(title.substr(0, kMaxFigureTitle));
}

} // namespace kiv
