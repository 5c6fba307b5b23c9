// Convergence of the fixed-step methods on a forced oscillator: two coupled states and a
// derivative that depends on time, so both the stage states and the stage times count.
#include <cmath>

#include "engine/integration.h"
#include "run_fixture.h"

namespace kiv {
namespace {

TEST_F(RunTest, HalvingTheStepDividesTheErrorByTwoToTheOrder) {
    // x'' = -x + cos 2t with x(0) = 1, x'(0) = 0 has the solution x = 4/3 cos t - 1/3 cos 2t.
    constexpr float kFinal = 3.0f;
    const double exact =
        4.0 / 3.0 * std::cos(double(kFinal)) - 1.0 / 3.0 * std::cos(2.0 * double(kFinal));
    const struct {
        IntegrationMethod method;
        float h; // the larger of the two steps
    } methods[] = {
        {IntegrationMethod::Euler, 0.02f},
        {IntegrationMethod::AdamsBashfort2, 0.05f}, // its Euler start costs one h^2 local error
        {IntegrationMethod::RungeKutta2, 0.05f},
        {IntegrationMethod::RungeKutta3, 0.05f},
        {IntegrationMethod::RungeKutta4, 0.25f},
    };
    for (const auto& m : methods) {
        const IntegrationMethodInfo& info = method_info(m.method);
        SCOPED_TRACE(info.display_name);
        double errors[2];
        for (int k = 0; k < 2; ++k) {
            const float h = k == 0 ? m.h : 0.5f * m.h;
            compile("v INT -x + cos(2*time) par: 0;\nx INT v par: 1;", {"x"});
            ws.options.integration_method = m.method;
            ws.options.integration_interval = h;
            ws.options.final_time = kFinal;
            ws.options.print_interval = kFinal;
            ASSERT_EQ(run(), Status::Ok);
            EXPECT_EQ(ws.run.accepted_steps, std::lround(kFinal / h));
            errors[k] = std::fabs(double(output("x")) - exact);
        }
        EXPECT_NEAR(std::log2(errors[0] / errors[1]), info.order, 0.25)
            << "errors " << errors[0] << " and " << errors[1];
    }
}

} // namespace
} // namespace kiv
