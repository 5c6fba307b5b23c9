// Validating option setters: ranges, refusal messages, and the value kept on refusal.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "run_data/options.h"

namespace kiv {
namespace {

// Each case runs one setter on a fresh default Options, then checks the returned result and the
// value the field holds afterwards.
TEST(Options, SettersTakeValuesInRangeAndRefuseOthersUnchanged) {
    const char* kIntegers = "Please enter an integer between ";
    // NaN compares false against both bounds, and the case below expects it to be refused with the
    // same range message as a negative time.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<SettingResult(Options&)> set;
        std::function<bool(const Options&)> holds; // the value the option has afterwards
        std::string message;                       // empty: accepted
    };
    // Refusals are checked against this default-built Options, so a refused setter must leave its
    // field at the default value.
    const Options d;
    // The lambdas take d by reference and kNaN by copy. Only the accepted cases name the new value
    // directly, such as 10000 for the memory size or OutputMode::XvsY for output mode 2.
    const Case cases[] = {
        {"memory size 0", [](Options& o) { return set_memory_size(o, 0); },
         [&](const Options& o) { return o.memory_size == d.memory_size; },
         std::string(kIntegers) + "1 and 10000."},
        {"memory size 10000", [](Options& o) { return set_memory_size(o, 10000); },
         [](const Options& o) { return o.memory_size == 10000; }, ""},
        {"101 timers", [](Options& o) { return set_number_of_timers(o, 101); },
         [&](const Options& o) { return o.number_of_timers == d.number_of_timers; },
         std::string(kIntegers) + "1 and 100."},
        {"method 7", [](Options& o) { return set_integration_method(o, 7); },
         [&](const Options& o) { return o.integration_method == d.integration_method; },
         std::string(kIntegers) + "0 and 6."},
        {"output mode X vs Y", [](Options& o) { return set_output_mode(o, 2); },
         [](const Options& o) { return o.output_mode == OutputMode::XvsY; }, ""},
        {"negative final time", [](Options& o) { return set_final_time(o, -1.0f); },
         [&](const Options& o) { return o.final_time == d.final_time; },
         "Please enter a number between 0 and 1e+30."},
        {"NaN interval", [=](Options& o) { return set_integration_interval(o, kNaN); },
         [&](const Options& o) { return o.integration_interval == d.integration_interval; },
         "Please enter a number between 0 and 1e+30."},
        {"interval 1e30", [](Options& o) { return set_integration_interval(o, 1e30f); },
         [](const Options& o) { return o.integration_interval == 1e30f; }, ""},
        {"lower debug -1e30", [](Options& o) { return set_lower_debug_value(o, -1e30f); },
         [](const Options& o) { return o.lower_debug_value == -1e30f; }, ""},
        {"upper debug -2e30", [](Options& o) { return set_upper_debug_value(o, -2e30f); },
         [&](const Options& o) { return o.upper_debug_value == d.upper_debug_value; },
         "Please enter a number between -1e+30 and 1e+30."},
        {"macro delay 10001", [](Options& o) { return set_macro_delay(o, 10001); },
         [&](const Options& o) { return o.macro_delay == d.macro_delay; },
         std::string(kIntegers) + "0 and 10000."},
    };
    // Each case gets its own Options, so a value accepted in one case cannot carry into the next
    // one's check.
    for (const Case& c : cases) {
        Options options;
        const SettingResult result = c.set(options);
        // accepted must agree with whether a message is expected, and c.what labels any failure.
        EXPECT_EQ(result.accepted, c.message.empty()) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_TRUE(c.holds(options)) << c.what;
    }
}

// 79 characters and the NUL fill the title's 80-byte field of the Data_model file.
TEST(Options, FigureTitleIsCutTo79Characters) {
    Options options;
    // A 100-character title is past the limit; only its first 79 characters are kept.
    set_figure_title(options, std::string(100, 'x'));
    EXPECT_EQ(options.figure_title, std::string(79, 'x'));
}

// The report names use different punctuation, "Runge Kutta 3" without a hyphen and "Runge-Kutta 4
// VR" with one, so the exact strings are pinned.
TEST(Options, MethodNamesAsTheReportShowsThem) {
    EXPECT_EQ(method_info(IntegrationMethod::RungeKutta3).display_name, "Runge Kutta 3");
    EXPECT_EQ(method_info(IntegrationMethod::RungeKutta4VR).display_name, "Runge-Kutta 4 VR");
}

} // namespace
} // namespace kiv
