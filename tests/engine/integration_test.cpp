// The integration methods against answers known exactly in single precision.
#include <cmath>

#include "engine/integration.h"
#include "run_fixture.h"

namespace kiv {
namespace {

// One step of a method from the initial value, with the exact single-precision result expected.
struct OneStep {
    IntegrationMethod method;
    const char* model;
    float h;
    float expected;
};

TEST_F(RunTest, MethodsTakeTheirStageFormulas) {
    // For y' = -y with h = 0.1: Euler gives 1 - h = 0.9, RK2 gives 1 - h + h²/2 = 0.905, and RK4
    // adds - h³/6 + h⁴/24, giving 0.9048375.
    const OneStep cases[] = {
        {IntegrationMethod::RungeKutta4, "y INT -y par: 1;", 0.1f, 0.9048375f},
        // k3 is taken at y0 + h*k2, which gives 1.1302083 rather than 1.1354167.
        {IntegrationMethod::RungeKutta3, "y INT time*y par: 1;", 0.5f, 1.1302083f},
        {IntegrationMethod::Euler, "y INT -y par: 1;", 0.1f, 0.9f},
        {IntegrationMethod::RungeKutta2, "y INT -y par: 1;", 0.1f, 0.905f},
    };
    for (const OneStep& c : cases) {
        compile(c.model, {"y"});
        ws.options.integration_method = c.method;
        ws.options.integration_interval = c.h;
        // Setting the final time and print interval to h makes the run exactly one step.
        ws.options.final_time = c.h;
        ws.options.print_interval = c.h;
        ASSERT_EQ(run(), Status::Ok);
        EXPECT_EQ(ws.run.accepted_steps, 1) << c.model;
        EXPECT_FLOAT_EQ(output("y"), c.expected) << c.model << " method " << int(c.method);
    }
}

// Default options: Euler reaches 5 in 500 steps, so h is 0.01. y' = 1 from 0 ends at 5, and the
// time 5 stands right-aligned in 10 characters before the colon of its table row.
TEST_F(RunTest, EulerTakesFiveHundredStepsToFive) {
    compile("y INT 1 par: 0;", {"y"});
    ws.options.integration_method = IntegrationMethod::Euler;
    ASSERT_EQ(run(), Status::Ok);
    EXPECT_EQ(ws.run.accepted_steps, 500);
    EXPECT_NEAR(output("y"), 5.0f, 1e-4f);
    EXPECT_EQ(table_lines()[50].substr(0, 11), "         5:");
}

TEST_F(RunTest, AdamsBashfortStartsWithEuler) {
    // y' = time: Euler from 0 gives 0 after the first step; then y += h*(1.5 f - 0.5 f_prev).
    compile("y INT time par: 0;", {"y"});
    ws.options.integration_method = IntegrationMethod::AdamsBashfort2;
    ws.options.integration_interval = 0.5f;
    ws.options.final_time = 1.0f;
    ws.options.print_interval = 0.5f;
    ASSERT_EQ(run(), Status::Ok);
    // Step 1 is Euler at t = 0: y = 0 + 0.5·0 = 0. Step 2: f = 0.5 and f_prev = 0, so y =
    // 0.5·(0.75 - 0) = 0.375.
    EXPECT_FLOAT_EQ(output("y"), 0.5f * (1.5f * 0.5f - 0.5f * 0.0f));
}

// The derivative 10 would carry y far past 0.25. The output stays at 0.25, the third parameter.
TEST_F(RunTest, LimitedIntegratorStaysAtItsLimit) {
    compile("y INL 10 par: 0 -1 0.25;", {"y"});
    ws.options.integration_method = IntegrationMethod::RungeKutta4;
    ASSERT_EQ(run(), Status::Ok);
    EXPECT_EQ(output("y"), 0.25f);
}

TEST_F(RunTest, ConvergenceOrderOfTheFixedStepMethods) {
    // y' = -y from 1 over 1 s: halving h divides the error by about 2^p.
    const struct {
        IntegrationMethod method;
        float h;
    } methods[] = {{IntegrationMethod::Euler, 0.1f},
                   {IntegrationMethod::RungeKutta2, 0.1f},
                   {IntegrationMethod::RungeKutta4, 0.5f}};
    for (const auto& m : methods) {
        float errors[2];
        for (int k = 0; k < 2; ++k) {
            compile("y INT -y par: 1;", {"y"});
            ws.options.integration_method = m.method;
            ws.options.integration_interval = k == 0 ? m.h : 0.5f * m.h;
            ws.options.final_time = 1.0f;
            ws.options.print_interval = 0.5f;
            ASSERT_EQ(run(), Status::Ok);
            // The exact answer is e^-1 = 0.36787944.
            errors[k] = std::fabs(output("y") - 0.36787944f);
        }
        const float ratio = errors[0] / errors[1];
        const IntegrationMethodInfo& info = method_info(m.method);
        // The error ratio must lie within 0.8 to 1.3 times 2^order; e.g. for RK4, order 4, that is
        // 12.8 to 20.8.
        EXPECT_GT(ratio, 0.8f * float(1 << info.order)) << info.display_name;
        EXPECT_LT(ratio, 1.3f * float(1 << info.order)) << info.display_name;
    }
}

} // namespace
} // namespace kiv
