// The seven integration methods: one row each, read by the options, the catalogue, the run driver
// and the command-line tool.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kiv {

// Codes in the order of the integration dialog; the run driver compares them by order.
enum class IntegrationMethod : int {
    Euler = 0,
    AdamsBashfort2 = 1,
    RungeKutta2 = 2,
    RungeKutta3 = 3,
    RungeKutta4 = 4,
    RungeKutta23 = 5,
    RungeKutta4VR = 6,
};

struct IntegrationMethodInfo {
    IntegrationMethod method;
    std::string_view keyword;      // the method's word in the catalogue
    std::string_view command_name; // the name kiv's --method takes
    std::string_view display_name; // as the integration dialog and the settings report show it
    // The error at a fixed time falls as step^order. Runge Kutta 3 takes its third stage at
    // y0 + h*k2, which leaves it of the second order.
    int order;
    bool adaptive; // chooses its own steps from an error estimate
};

inline constexpr std::array<IntegrationMethodInfo, 7> kIntegrationMethods = {{
    {IntegrationMethod::Euler, "euler", "euler", "Euler", 1, false},
    {IntegrationMethod::AdamsBashfort2, "-ab2-", "ab2", "Adams-Bashfort 2", 2, false},
    {IntegrationMethod::RungeKutta2, "-rk2-", "rk2", "Runge-Kutta 2", 2, false},
    {IntegrationMethod::RungeKutta3, "-rk3-", "rk3", "Runge Kutta 3", 2, false},
    {IntegrationMethod::RungeKutta4, "-rk4-", "rk4", "Runge-Kutta 4", 4, false},
    {IntegrationMethod::RungeKutta23, "rk2_3", "rk23", "Runge-Kutta 2-3", 2, true},
    {IntegrationMethod::RungeKutta4VR, "rk4vr", "rk4vr", "Runge-Kutta 4 VR", 4, true},
}};

inline constexpr int kMethodCount = static_cast<int>(kIntegrationMethods.size());

inline const IntegrationMethodInfo& method_info(IntegrationMethod method) {
    return kIntegrationMethods[static_cast<std::size_t>(method)];
}

// The method whose command name is name, letter case ignored.
std::optional<IntegrationMethod> method_by_command_name(std::string_view name);

} // namespace kiv
