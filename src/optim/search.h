// The three search procedures and what they evaluate points through. Pattern Search serves the
// methods 0 and 1, Simplex 2 and 3, Gradient Projection 4; the "+ PT" variants differ only in
// the runs the criterion makes.
#pragma once

#include <array>
#include <cfloat>

#include "optim/optimisation_data.h"

namespace kiv {

using OptPoint = std::array<float, kMaxOptVariables>;

// What the procedures read of the optimisation data, per variable in slot order.
struct SearchSettings {
    int n = 0;               // variables, 1 .. kMaxOptVariables
    float step_size = 1.0f;  // S
    float accuracy = 0.03f;  // A
    int max_iterations = 25; // M, the limit on evaluations
    OptPoint min{}, max{}, gain{};
};

// The criterion as the procedures see it: one value per point, with the evaluation count and the
// abort flag that their stop tests read.
class Criterion {
  public:
    virtual ~Criterion() = default;
    // The criterion at x[0 .. n-1]; a "+ PT" run may stop once the criterion passes threshold.
    virtual float evaluate_criterion(const OptPoint& x, float threshold) = 0;

    int count = 0;      // evaluations made since the procedure started
    bool abort = false; // the user stopped the latest evaluation's run
};

// The stop test: the user aborted or the evaluations reached the limit.
inline bool stop_test(const Criterion& criterion, const SearchSettings& settings) {
    return criterion.abort || criterion.count >= settings.max_iterations;
}

// Each procedure searches from start until its stop; the result of an optimisation is the best
// point the criterion met, not the procedure's own last point.
void pattern_search(Criterion& criterion, const SearchSettings& settings, const OptPoint& start);
void simplex_search(Criterion& criterion, const SearchSettings& settings, const OptPoint& start);
void gradient_projection(Criterion& criterion, const SearchSettings& settings,
                         const OptPoint& start);

} // namespace kiv
