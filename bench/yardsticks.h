// Hand-written single-precision equivalents of the workloads (the yardsticks): the same steps
// with the same stage formula, handing the same output points to a sink (sink.store(t, values)).
#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace yardstick {

// The driver's step choice for a model without events other than timer hits: output instants
// snap onto the step end, and a step is stretched by up to 20 % rather than leaving a sliver.
struct Stepper {
    float t = 0.0f;
    float end;
    float h;
    float interval = 0.1f;
    float next_output = 0.1f;
    int count = 1;
    long steps = 0;

    // The step end: the end time or an earlier event (a timer hit), an output instant, or the
    // nominal step.
    float next_target(float event = 1e30f) {
        float target = end < event ? end : event;
        if (target >= next_output && target - next_output < 0.002f * interval) next_output = target;
        if (next_output > t && next_output < target) target = next_output;
        float nominal_end = t + h;
        if (target >= nominal_end && target - nominal_end <= 0.2f * h) nominal_end = target;
        if (nominal_end < target) target = nominal_end;
        return target;
    }
    bool output_due() const { return next_output - t * 2e-7f < t; }
    void output_done() { next_output = float(++count) * interval; }
    bool finished() const { return end - t * 2e-7f <= t; }

    // After an accepted step: hand over the values at an output instant; true at the end time.
    template <typename Sink, typename... V> bool accepted(Sink& sink, V... values) {
        ++steps;
        if (output_due()) {
            sink.store(t, values...);
            output_done();
        }
        return finished();
    }
};

// Rings of 10,000 points, as the memories keep them.
struct Recorder {
    std::vector<std::vector<float>> rings;
    int write = -1;
    explicit Recorder(size_t memories) : rings(memories, std::vector<float>(10000)) {}
    template <typename... V> void store(float, V... values) {
        write = (write + 1) % 10000;
        const float all[] = {values...};
        for (size_t k = 0; k < rings.size(); ++k) rings[k][size_t(write)] = all[k];
    }
};

// The step count and the last values of the reported blocks.
struct Result {
    long steps = 0;
    std::array<float, 3> values{};
};

// W1: Van der Pol, mu = 1, RK4 with h = 0.001 to t = 1000; output x, v.
template <typename Sink> Result van_der_pol(Sink& sink) {
    const float mu = 1.0f;
    float x = 2.0f;
    float v = 0.0f;
    Stepper s{0.0f, 1000.0f, 0.001f};
    sink.store(0.0f, x, v);
    auto dv = [mu](float xs, float vs) { return mu * (1.0f - xs * xs) * vs - xs; };
    float fx = v;
    float fv = dv(x, v);
    while (true) {
        const float t_old = s.t;
        s.t = s.next_target();
        const float h = s.t - t_old;
        const float hh = h * 0.5f;
        const float x0 = x;
        const float v0 = v;
        float ax = fx;
        float av = fv;
        x = x0 + hh * fx;
        v = v0 + hh * fv;
        fx = v;
        fv = dv(x, v);
        ax = ax + 2.0f * fx;
        av = av + 2.0f * fv;
        x = x0 + hh * fx;
        v = v0 + hh * fv;
        fx = v;
        fv = dv(x, v);
        ax = ax + 2.0f * fx;
        av = av + 2.0f * fv;
        x = x0 + h * fx;
        v = v0 + h * fv;
        fx = v;
        fv = dv(x, v);
        const float h6 = h * 0.16666667f;
        x = x0 + h6 * (fx + ax);
        v = v0 + h6 * (fv + av);
        fx = v;
        fv = dv(x, v);
        if (s.accepted(sink, x, v)) break;
    }
    return {s.steps, {x, v, 0.0f}};
}

// W2: 1,000 lags (tau = 0.02) in a chain behind a sine GEN, RK4 with h = 0.01 to t = 50;
// output u, x1, x500, x1000.
template <typename Sink> Result lag_chain(Sink& sink) {
    constexpr int n = 1000;
    std::vector<float> x(n, 1.0f), y0(n), f(n), a(n);
    const float tau = 0.02f;
    float phase_start = 0.0f;
    auto gen = [&](float t) {
        float ph = t - phase_start;
        if (ph >= 2.0f) {
            ph = std::fmod(t - phase_start, 2.0f);
            phase_start = t - ph;
        }
        ph = ph / 2.0f;
        return std::sin(6.2831855f * ph) * 0.5f + 1.0f;
    };
    auto derivatives = [&](float t) {
        float u = gen(t);
        for (int i = 0; i < n; ++i) {
            f[size_t(i)] = (1.0f * u - x[size_t(i)]) / tau;
            u = x[size_t(i)];
        }
        return gen(t);
    };
    Stepper s{0.0f, 50.0f, 0.01f};
    float u = derivatives(0.0f);
    sink.store(0.0f, u, x[0], x[499], x[999]);
    while (true) {
        const float t_old = s.t;
        s.t = s.next_target();
        const float h = s.t - t_old;
        const float hh = h * 0.5f;
        y0 = x;
        for (int i = 0; i < n; ++i) {
            a[size_t(i)] = f[size_t(i)];
            x[size_t(i)] = y0[size_t(i)] + hh * f[size_t(i)];
        }
        derivatives(t_old + hh);
        for (int i = 0; i < n; ++i) {
            a[size_t(i)] = a[size_t(i)] + 2.0f * f[size_t(i)];
            x[size_t(i)] = y0[size_t(i)] + hh * f[size_t(i)];
        }
        derivatives(t_old + hh);
        for (int i = 0; i < n; ++i) {
            a[size_t(i)] = a[size_t(i)] + 2.0f * f[size_t(i)];
            x[size_t(i)] = y0[size_t(i)] + h * f[size_t(i)];
        }
        derivatives(s.t);
        const float h6 = h * 0.16666667f;
        for (int i = 0; i < n; ++i)
            x[size_t(i)] = y0[size_t(i)] + h6 * (f[size_t(i)] + a[size_t(i)]);
        u = derivatives(s.t);
        if (s.accepted(sink, u, x[0], x[499], x[999])) break;
    }
    return {s.steps, {x[0], x[499], x[999]}};
}

// A square wave GEN (delay 0): the start of its period moves on whenever a period has passed.
struct SquareWave {
    float period, amplitude, offset;
    float start = 0.0f;
    float operator()(float t) {
        float ph = t - start;
        if (ph >= period) {
            ph = std::fmod(t - start, period);
            start = t - ph;
        }
        ph = ph / period;
        return (ph < 0.5f ? 1.0f : -1.0f) * amplitude + offset;
    }
};

// W3: a sampled PI (timer 1 at 0.001 s) with a unit delay and a limiter around a DC motor, a
// load step at 15 s; RK4 with h = 0.0002 to t = 120; output r, w, u.
template <typename Sink> Result pi_motor(Sink& sink) {
    const float kp = 2.0f, ki = 0.02f, base = 0.001f;
    SquareWave reference{10.0f, 5.0f, 5.0f};
    float r = 0.0f, d = 0.0f, i = 0.0f, c = 0.0f, c_sum = 0.0f, cd = 0.0f, cd_next = 0.0f;
    float w = 0.0f;
    float u = 0.0f;
    int ticks = 1;
    float next_hit = float(ticks) * base;
    bool fired = true;
    float fi = 0.0f, fw = 0.0f;
    // The continuous blocks: the two generators and the two integrators.
    auto stage = [&](float t) {
        r = reference(t);
        if (!(t < 15.0f)) d = 0.3f;
        fi = (1.0f * (u - 0.8f * w) - i) / 0.01f;
        fw = (0.8f * i - d - 0.05f * w) / 0.02f;
    };
    // The full evaluation: the discrete blocks act when the timer fired.
    auto full = [&](float t) {
        r = reference(t);
        if (!(t < 15.0f)) d = 0.3f;
        const float err = r - w;
        if (fired) {
            c_sum = c_sum + err * ki;
            c = err * kp + c_sum;
            cd_next = c;
        }
        float limited = 1.0f * cd;
        if (limited < -12.0f) limited = -12.0f;
        if (limited > 12.0f) limited = 12.0f;
        u = limited;
        fi = (1.0f * (u - 0.8f * w) - i) / 0.01f;
        fw = (0.8f * i - d - 0.05f * w) / 0.02f;
    };
    Stepper s{0.0f, 120.0f, 0.0002f};
    full(0.0f);
    sink.store(0.0f, r, w, u);
    while (true) {
        const float t_old = s.t;
        s.t = s.next_target(next_hit);
        const float h = s.t - t_old, hh = h * 0.5f;
        const float i0 = i, w0 = w;
        float ai = fi, aw = fw;
        i = i0 + hh * fi;
        w = w0 + hh * fw;
        stage(t_old + hh);
        ai = ai + 2.0f * fi;
        aw = aw + 2.0f * fw;
        i = i0 + hh * fi;
        w = w0 + hh * fw;
        stage(t_old + hh);
        ai = ai + 2.0f * fi;
        aw = aw + 2.0f * fw;
        i = i0 + h * fi;
        w = w0 + h * fw;
        stage(s.t);
        const float h6 = h * 0.16666667f;
        i = i0 + h6 * (fi + ai);
        w = w0 + h6 * (fw + aw);
        fired = next_hit <= s.t * 1.0000009536743164f;
        if (fired) {
            next_hit = float(++ticks) * base;
            cd = cd_next;
        }
        full(s.t);
        if (s.accepted(sink, r, w, u)) break;
    }
    return {s.steps, {w, u, 0.0f}};
}

} // namespace yardstick
