// Pattern Search: exploratory moves along each variable with step adaptation, then pattern
// moves along the direction the sweep found.
#include <cmath>

#include "optim/search.h"

namespace kiv {

namespace {

// x_ is the base point and f_ its value. d_ holds one signed step per variable, whose sign the
// sweep changes to record the direction that helped.
class PatternSearch {
  public:
    PatternSearch(Criterion& criterion, const SearchSettings& settings, const OptPoint& start)
        : c_(criterion), s_(settings), x_(start) {}

    void run() {
        c_.count = 0;
        // The start is evaluated with threshold FLT_MAX, so a "+ PT" run never cuts it short.
        f_ = c_.evaluate_criterion(x_, FLT_MAX);
        // First steps are gain times S: gain 2 and S 0.5 give 1.
        for (int i = 0; i < s_.n; ++i) d_[size_t(i)] = s_.gain[size_t(i)] * s_.step_size;
        for (;;) {
            const float f_start = f_;
            // Converged once every step is at most gain times A: with gain 2 and A 0.03 the step
            // must fall to 0.06.
            if (converged() || stop()) return;
            explore();
            if (f_ < f_start && s_.n > 1 && !stop()) pattern_move();
        }
    }

  private:
    bool stop() const { return stop_test(c_, s_); }

    bool converged() const {
        for (int i = 0; i < s_.n; ++i)
            if (std::fabs(d_[size_t(i)]) > s_.gain[size_t(i)] * s_.accuracy) return false;
        return true;
    }

    void explore() {
        for (size_t i = 0; i < size_t(s_.n); ++i) {
            if (stop()) return;
            float& xi = x_[i];
            float& di = d_[i];
            xi += di;
            // The current value is the threshold, so a "+ PT" run may stop as soon as this trial
            // cannot improve on it.
            const float f1 = c_.evaluate_criterion(x_, f_);
            if (f1 < f_) {
                // A success keeps the new coordinate and makes the step 1.31 times longer.
                di = di * 1.31f;
                f_ = f1;
                continue;
            }
            if (stop()) continue;
            // The other side: the value before the move minus the old step.
            di = -di;
            xi += 2.0f * di;
            const float f2 = c_.evaluate_criterion(x_, f_);
            if (f2 < f_) {
                f_ = f2;
                continue;
            }
            // Neither side improved: the coordinate goes back to the base point, and the step
            // shrinks to 0.231 of its size.
            xi -= di;
            di = di * 0.231f;
            // The reduced step points to the side that did less harm.
            if (f2 > f1) di = -di;
        }
    }

    void add_step(float sign) {
        for (size_t i = 0; i < size_t(s_.n); ++i) x_[i] += sign * d_[i];
    }

    // Repeats the whole sweep's steps from the new base. If that fails it is undone; otherwise one
    // more repeat is tried.
    void pattern_move() {
        add_step(1.0f);
        const float f3 = c_.evaluate_criterion(x_, f_);
        if (!(f3 < f_)) {
            add_step(-1.0f);
            return;
        }
        if (stop()) {
            f_ = f3;
            return;
        }
        add_step(1.0f);
        const float f4 = c_.evaluate_criterion(x_, f3);
        // The base stays at the first repeat unless the second one improves on it.
        f_ = f3;
        if (f4 < f3) {
            f_ = f4;
        } else {
            add_step(-1.0f);
        }
    }

    Criterion& c_;
    const SearchSettings& s_;
    OptPoint x_;
    OptPoint d_{};
    float f_ = 0.0f;
};

} // namespace

void pattern_search(Criterion& criterion, const SearchSettings& settings, const OptPoint& start) {
    PatternSearch(criterion, settings, start).run();
}

} // namespace kiv
