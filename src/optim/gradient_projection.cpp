// Gradient Projection: steepest descent by one-sided differences, projected on the bounds, with
// a line search by step doubling and a quadratic interpolation through its last three points.
// The points stay inside the bounds by the step limit, so the criterion does not guard them.
#include <algorithm>
#include <cmath>

#include "optim/search.h"

namespace kiv {

namespace {

class GradientProjection {
  public:
    GradientProjection(Criterion& criterion, const SearchSettings& settings, const OptPoint& start)
        : c_(criterion), s_(settings), n_(size_t(settings.n)), x_(start),
          h0_(0.01f * settings.step_size), margin_(0.001f * settings.step_size) {}

    void run() {
        c_.count = 0;
        c_.abort = false;
        f_ = c_.evaluate_criterion(x_, FLT_MAX);
        for (;;) {
            gradient();
            const float limit = project();
            float s_max = 0.0f;
            for (size_t i = 0; i < n_; ++i) s_max = std::max(s_max, std::fabs(dir_[i]));
            if (s_max < s_.accuracy || stop()) return;
            for (size_t i = 0; i < n_; ++i) dir_[i] = dir_[i] / s_max;
            line_search(limit * s_max);
        }
    }

  private:
    bool stop() const { return stop_test(c_, s_); }

    // dir = -g by one-sided differences, stepping down from an upper bound.
    void gradient() {
        dir_ = OptPoint{};
        for (size_t i = 0; i < n_; ++i) {
            if (stop()) return;
            const float h = x_[i] + h0_ > s_.max[i] ? -h0_ : h0_;
            OptPoint moved = x_;
            moved[i] = x_[i] + h;
            const float f_i = c_.evaluate_criterion(moved, FLT_MAX);
            dir_[i] = -((f_i - f_) / h);
        }
    }

    // Drops the variables that sit at a bound in their direction of descent (or have none);
    // returns how far along dir the others may go before the first reaches its bound.
    float project() {
        float t_max = FLT_MAX;
        for (size_t i = 0; i < n_; ++i) {
            float t = 0.0f;
            if (dir_[i] > 0.0f && x_[i] < s_.max[i] - margin_) {
                t = (s_.max[i] - x_[i]) / dir_[i];
            } else if (dir_[i] < 0.0f && x_[i] > s_.min[i] + margin_) {
                t = (s_.min[i] - x_[i]) / dir_[i];
            }
            if (t <= 0.0f) {
                dir_[i] = 0.0f;
            } else {
                t_max = std::min(t_max, t);
            }
        }
        return t_max;
    }

    float along(float a) {
        OptPoint p = x_;
        for (size_t i = 0; i < n_; ++i) p[i] = x_[i] + a * dir_[i];
        return c_.evaluate_criterion(p, FLT_MAX);
    }

    void move(float step, float value) {
        for (size_t i = 0; i < n_; ++i) x_[i] = x_[i] + step * dir_[i];
        f_ = value;
    }

    // Along the normalised direction up to limit. The line search has no stop test of its own:
    // it chooses among the points it measured, and the next check stops the procedure. A user
    // abort ends it at once, without a move: a further evaluation would clear the abort flag
    // before any check had read it.
    void line_search(float limit) {
        int k = 0;
        for (float part = limit; part > s_.step_size && k < 9; part = part * 0.5f) ++k;
        k = std::max(k, 2);
        const float a0 = limit / float((1 << k) - 1);
        const float tol = std::fabs(f_) * 1e-6f;

        float a = a0;
        float value = along(a);
        for (int reductions = 0; !(value < f_) && !c_.abort;) {
            if (++reductions == 4) {
                // No decrease down to the smallest trial: the search ends at that trial.
                move(a, value);
                return;
            }
            a = a / 15.0f;
            value = along(a);
        }
        if (c_.abort) return;

        // Expansion by doubling increments: a0', 3 a0', 7 a0', ... up to limit.
        const float first = a;
        float p1 = 0.0f, f1 = f_, p2 = a, f2 = value, p3 = 0.0f, f3 = 0.0f;
        for (int successes = 1;;) {
            p3 = 2.0f * p2 + first;
            f3 = along(p3);
            if (c_.abort) return;
            if (!(f3 < f2) || ++successes >= k) break;
            p1 = p2;
            f1 = f2;
            p2 = p3;
            f2 = f3;
        }

        // Where a step is limited, the point taken is the one whose value was measured.
        float step = p1;
        float best = f1;
        if (!stop()) {
            const float d = 2.0f * f1 - 3.0f * f2 + f3;
            step = p3;
            best = f3;
            if (std::fabs(d) > tol) {
                float a_star =
                    0.5f * ((p1 + p2) - (f2 - f1) * (p3 * p3 + 2.0f * p1 * p1 - 3.0f * p2 * p2) /
                                            ((p2 - p1) * d));
                a_star = std::clamp(a_star, 0.0f, limit);
                if (a_star < limit) {
                    step = a_star;
                    best = along(a_star);
                    if (c_.abort) return;
                }
            }
            if (f1 < best) {
                step = p1;
                best = f1;
            }
        }
        if (f2 < best) {
            step = p2;
            best = f2;
        }
        if (f3 < best) {
            step = p3;
            best = f3;
        }
        move(step, best);
    }

    Criterion& c_;
    const SearchSettings& s_;
    const size_t n_;
    OptPoint x_;
    OptPoint dir_{};
    const float h0_;     // the difference step
    const float margin_; // a variable closer than this to a bound counts as on it
    float f_ = 0.0f;
};

} // namespace

void gradient_projection(Criterion& criterion, const SearchSettings& settings,
                         const OptPoint& start) {
    GradientProjection(criterion, settings, start).run();
}

} // namespace kiv
