// Stage formulas of the integration methods, in single precision with the constants as the
// methods define them (h/2 as h * 0.5, h/3 as h * 0.33333334, h/6 as h * 0.16666667, h/8 as
// h * 0.125).
#include "engine/integration.h"

#include <cmath>

#include "blocks/evaluate.h"
#include "engine/run_init.h"
#include "run_data/run_data.h"

namespace kiv {

// Every state index from 0 to state_count-1 goes in unless its block class is kClassNotEvaluated,
// and INL blocks among them also go in limited. With 5 states all evaluated, contiguous is 5; with
// one skipped it is -1, and every loop walks the states list instead.
void StateLists::build(const RunData& rd) {
    const Model& model = rd.model;
    states.clear();
    limited.clear();
    for (int i = 0; i < model.state_count(); ++i) {
        if (model.block_class[size_t(i)] == kClassNotEvaluated) continue;
        states.push_back(i);
        if (model.blocks[size_t(i)].type == kInl) limited.push_back(i);
    }
    contiguous = states.size() == size_t(model.state_count()) ? model.state_count() : -1;
}

namespace {

// One method run over the states; holds the arrays it reads and writes.
class Stages {
  public:
    // The pointers are taken once here, so they stay valid only while the model's blocks,
    // derivative and accumulator vectors keep their size.
    Stages(RunData& rd, const StateLists& lists)
        : rd_(rd), lists_(lists), blocks_(rd.model.blocks.data()), f_(rd.model.derivative.data()),
          a1_(rd.model.accumulator1.data()), a2_(rd.model.accumulator2.data()) {}

    // y := update(i, y0, f, a1, a2) for every state, then the INL clamp.
    template <typename Update> void update(Update&& rule) {
        // The rule gets the state index, the output saved before the step and the current output,
        // and its result becomes the new output.
        if (lists_.contiguous >= 0) {
            for (int i = 0; i < lists_.contiguous; ++i) {
                BlockRecord& b = blocks_[i];
                b.output = rule(i, b.saved_output, b.output);
            }
        } else {
            for (int i : lists_.states) {
                BlockRecord& b = blocks_[i];
                b.output = rule(i, b.saved_output, b.output);
            }
        }
        // Clamping after each update means the next stage evaluation and the step's result both
        // see INL states within their bounds.
        if (!lists_.limited.empty()) clamp();
    }

    // Sets the time and evaluates the continuous list; false when the stages must end.
    bool evaluate(float time) {
        RunState& run = rd_.run;
        run.time = time;
        run.full_evaluation = 0;
        EvaluateBlocks(rd_);
        return !(run.discontinuity && !run.accept_anyway);
    }

    float& f(int i) { return f_[i]; }
    float& a1(int i) { return a1_[i]; }
    float& a2(int i) { return a2_[i]; }
    const std::vector<int>& states() const { return lists_.states; }
    BlockRecord& block(int i) { return blocks_[i]; }

  private:
    void clamp() {
        for (int i : lists_.limited) {
            BlockRecord& b = blocks_[i];
            // Parameter 1 is the low bound and 2 the high. The high bound is applied last, so with
            // low 5 and high 3 an output of 1 becomes 5 and then 3.
            const float low = parameter_value(b, 1);
            const float high = parameter_value(b, 2);
            float y = b.output;
            if (y < low) y = low;
            if (high < y) y = high;
            b.output = y;
        }
    }

    RunData& rd_;
    const StateLists& lists_;
    BlockRecord* blocks_;
    float* f_;
    float* a1_;
    float* a2_;
};

// The largest relative error term over the states (divided by |y| when |y| > 1).
template <typename Term> float largest_term(Stages& s, Term&& term) {
    float largest = 0.0f;
    for (int i : s.states()) {
        const float y = s.block(i).output;
        float e = term(i);
        // With y = 4, a term of 0.2 counts as 0.05, while y = 0.5 keeps the term at 0.2.
        if (std::fabs(y) > 1.0f) e = e / std::fabs(y);
        if (e > largest) largest = e;
    }
    return largest;
}

// The first stage moves each state half a step along k1, and RK2 then takes y0 + h*k2 and returns.
// For the third-order methods a1 holds k1, then a1 = k1 + 4*k2 and a2 = k1 - 2*k2, so the result
// is y0 + h/6*(k1 + 4*k2 + k3). The RK23 error is h/6 times the largest relative |k1 - 2*k2 + k3|.
float runge_kutta_2_3(Stages& s, IntegrationMethod method, float t0, float h) {
    const float hh = h * 0.5f;
    const bool third = method != IntegrationMethod::RungeKutta2;
    s.update([&](int i, float y0, float) {
        if (third) s.a1(i) = s.f(i);
        return y0 + hh * s.f(i);
    });
    if (!s.evaluate(t0 + hh)) return 0.0f;
    s.update([&](int i, float y0, float) {
        if (third) {
            s.a2(i) = s.a1(i) - 2.0f * s.f(i);
            s.a1(i) = s.a1(i) + 4.0f * s.f(i);
        }
        return y0 + h * s.f(i);
    });
    if (!third) return 0.0f;
    // k3 is taken at y0 + h*k2.
    if (!s.evaluate(t0 + h)) return 0.0f;
    const float h6 = h * 0.16666667f;
    float e = 0.0f;
    for (int i : s.states()) {
        BlockRecord& b = s.block(i);
        // The outputs are written directly here. The identity update below clamps them, after the
        // error term has read the unclamped values.
        b.output = b.saved_output + h6 * (s.f(i) + s.a1(i));
    }
    if (method == IntegrationMethod::RungeKutta23)
        e = h6 * largest_term(s, [&](int i) { return std::fabs(s.f(i) + s.a2(i)); });
    s.update([](int, float, float y) { return y; });
    return e;
}

// Over the first three updates a1 gathers k1 + 2*k2 + 2*k3, with both middle stages taken at t0 +
// h/2, so the last update gives y0 + h/6*(k1 + 2*k2 + 2*k3 + k4).
void runge_kutta_4(Stages& s, float t0, float h) {
    const float hh = h * 0.5f;
    s.update([&](int i, float y0, float) {
        s.a1(i) = s.f(i);
        return y0 + hh * s.f(i);
    });
    if (!s.evaluate(t0 + hh)) return;
    s.update([&](int i, float y0, float) {
        s.a1(i) = s.a1(i) + 2.0f * s.f(i);
        return y0 + hh * s.f(i);
    });
    if (!s.evaluate(t0 + hh)) return;
    s.update([&](int i, float y0, float) {
        s.a1(i) = s.a1(i) + 2.0f * s.f(i);
        return y0 + h * s.f(i);
    });
    if (!s.evaluate(t0 + h)) return;
    const float h6 = h * 0.16666667f;
    s.update([&](int i, float y0, float) { return y0 + h6 * (s.f(i) + s.a1(i)); });
}

// k2 is taken at t0 + h/3 from y0 + h/3*k1, and k3 at t0 + h/3 from y0 + h/6*(k1 + k2). k4 is
// taken at t0 + h/2 from y0 + h/8*(k1 + k3), and k5 at t0 + h from y0 + h/2*(k1 - 3*k3 + 4*k4). a1
// keeps k1 throughout, while a2 holds k3 and then k4.
float runge_kutta_4_vr(Stages& s, float t0, float h) {
    const float h3 = h * 0.33333334f;
    const float h6 = h * 0.16666667f;
    const float h8 = h * 0.125f;
    const float hh = h * 0.5f;
    s.update([&](int i, float y0, float) {
        s.a1(i) = s.f(i);
        return y0 + h3 * s.f(i);
    });
    if (!s.evaluate(t0 + h3)) return 0.0f;
    s.update([&](int i, float y0, float) { return y0 + h6 * (s.a1(i) + s.f(i)); });
    if (!s.evaluate(t0 + h3)) return 0.0f;
    // One k3, not three.
    s.update([&](int i, float y0, float) {
        s.a2(i) = s.f(i);
        return y0 + h8 * (s.a1(i) + s.f(i));
    });
    if (!s.evaluate(t0 + hh)) return 0.0f;
    s.update([&](int i, float y0, float) {
        const float y = y0 + hh * (s.a1(i) - 3.0f * s.a2(i) + 4.0f * s.f(i));
        s.a2(i) = s.f(i);
        return y;
    });
    if (!s.evaluate(t0 + h)) return 0.0f;
    float largest = 0.0f;
    for (int i : s.states()) {
        BlockRecord& b = s.block(i);
        // The value y0 + h/6*(k1 + 4*k4 + k5) replaces the output. The term is its distance from
        // the output the last stage reached, made relative when that output is larger than 1 in
        // size.
        const float y5 = b.saved_output + h6 * (s.a1(i) + 4.0f * s.a2(i) + s.f(i));
        float term = std::fabs(b.output - y5);
        if (std::fabs(b.output) > 1.0f) term = term / std::fabs(b.output);
        if (term > largest) largest = term;
        b.output = y5;
    }
    s.update([](int, float, float y) { return y; });
    // A largest term of 0.01 gives an estimate of 0.002.
    return 0.2f * largest;
}

} // namespace

float integrate_step(RunData& rd, const StateLists& lists, IntegrationMethod method, float t0,
                     float h) {
    Stages s(rd, lists);
    RunState& run = rd.run;
    switch (method) {
    case IntegrationMethod::Euler:
        s.update([&](int i, float, float y) { return y + h * s.f(i); });
        return 0.0f;
    case IntegrationMethod::AdamsBashfort2:
        // With an equal previous step the ratio is 0.5, and the update is y + h*(1.5*f -
        // 0.5*f_prev). At t0 = 0 no earlier derivative exists, so Euler is used. a2 keeps the
        // older a1 so the driver's roll_back can put it back.
        if (t0 > 0.0f) run.ab2_ratio = (h * 0.5f) / run.previous_step;
        s.update([&](int i, float, float y) {
            const float r = run.ab2_ratio;
            const float next =
                t0 == 0.0f ? y + h * s.f(i) : y + h * ((r + 1.0f) * s.f(i) - r * s.a1(i));
            s.a2(i) = s.a1(i);
            s.a1(i) = s.f(i);
            return next;
        });
        return 0.0f;
    case IntegrationMethod::RungeKutta2:
    case IntegrationMethod::RungeKutta3:
    case IntegrationMethod::RungeKutta23:
        return runge_kutta_2_3(s, method, t0, h);
    case IntegrationMethod::RungeKutta4:
        runge_kutta_4(s, t0, h);
        return 0.0f;
    case IntegrationMethod::RungeKutta4VR:
        return runge_kutta_4_vr(s, t0, h);
    default:
        return 0.0f;
    }
}

} // namespace kiv
