// The three search procedures on criteria computed in place: where they go, how many points
// they spend and where their stop tests end them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "optim/search.h"

namespace kiv {
namespace {

using Function = std::function<float(const OptPoint&)>;

// Evaluates a function, recording every point; the user "presses the SPACE BAR" during
// evaluation abort_at (counted from 1), which then returns 0 as an aborted run does.
class Recorder : public Criterion {
  public:
    explicit Recorder(Function f) : f_(std::move(f)) {}
    float evaluate_criterion(const OptPoint& x, float threshold) override {
        abort = false;
        ++count;
        points.push_back(x);
        thresholds.push_back(threshold);
        if (count == abort_at) {
            abort = true;
            return 0.0f;
        }
        const float value = f_(x);
        if (value < best) {
            best = value;
            best_point = x;
        }
        return value;
    }
    std::vector<OptPoint> points;
    std::vector<float> thresholds;
    float best = FLT_MAX;
    OptPoint best_point{};
    int abort_at = -1;

  private:
    Function f_;
};

SearchSettings settings(int n, int iterations = 500, float step = 1.0f, float accuracy = 0.03f) {
    SearchSettings s;
    s.n = n;
    s.step_size = step;
    s.accuracy = accuracy;
    s.max_iterations = iterations;
    for (int i = 0; i < n; ++i) {
        s.min[size_t(i)] = -10.0f;
        s.max[size_t(i)] = 10.0f;
        s.gain[size_t(i)] = 1.0f;
    }
    return s;
}

// A bowl with its bottom at 1, -2, 3, -0.5 (as many as used), each axis weighted differently.
float bowl(const OptPoint& x, int n) {
    const float centre[] = {1.0f, -2.0f, 3.0f, -0.5f};
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float d = x[size_t(i)] - centre[i];
        sum += float(i + 1) * d * d;
    }
    return sum;
}

using Procedure = void (*)(Criterion&, const SearchSettings&, const OptPoint&);

struct Method {
    const char* name;
    Procedure run;
};
const Method kMethods[] = {
    {"pattern search", pattern_search},
    {"simplex", simplex_search},
    {"gradient projection", gradient_projection},
};

TEST(Search, EachMethodFindsTheBottomOfABowl) {
    for (const Method& method : kMethods) {
        for (int n : {2, 4}) {
            SCOPED_TRACE(std::string(method.name) + " n=" + std::to_string(n));
            Recorder r([n](const OptPoint& x) { return bowl(x, n); });
            method.run(r, settings(n), OptPoint{});
            EXPECT_LT(r.best, 5e-3f);
            const float centre[] = {1.0f, -2.0f, 3.0f, -0.5f};
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(r.best_point[size_t(i)], centre[i], 0.05f) << "variable " << i;
            EXPECT_LT(r.count, 500) << "stopped by its own test, not the limit";
        }
    }
}

TEST(Search, TheLimitOnEvaluations) {
    const struct {
        const Method& method;
        int n;
        int limit;
        int evaluations; // made before the stop
    } cases[] = {
        // The start point, then the stop.
        {kMethods[0], 2, 0, 1},
        {kMethods[2], 2, 0, 1},
        // No vertex is built.
        {kMethods[1], 2, 0, 0},
        // Only the starting vertices.
        {kMethods[1], 2, 3, 3},
        {kMethods[1], 4, 2, 2},
        // The sweep ends at the limit.
        {kMethods[0], 2, 4, 4},
        {kMethods[0], 4, 7, 7},
        // The gradient ends at the limit, and the check after it stops the procedure.
        {kMethods[2], 4, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method.name) + " limit " + std::to_string(c.limit));
        Recorder r([&](const OptPoint& x) { return bowl(x, c.n); });
        c.method.run(r, settings(c.n, c.limit), OptPoint{});
        EXPECT_EQ(r.count, c.evaluations);
    }
}

TEST(Search, PatternAndSimplexStopAtTheLimitWhereverItFalls) {
    for (const Method& method : {kMethods[0], kMethods[1]}) {
        for (int limit = 1; limit < 40; ++limit) {
            Recorder r([](const OptPoint& x) { return bowl(x, 3); });
            method.run(r, settings(3, limit, 1.0f, 1e-6f), OptPoint{});
            EXPECT_EQ(r.count, limit) << method.name;
        }
    }
}

TEST(Search, GradientProjectionFinishesItsLineSearchPastTheLimit) {
    // The line search has no stop test: it ends with the points it measured, and the next
    // check stops. It never spends more than its bounded number of trials.
    for (int limit = 1; limit < 40; ++limit) {
        Recorder r([](const OptPoint& x) { return bowl(x, 2); });
        gradient_projection(r, settings(2, limit, 1.0f, 1e-6f), OptPoint{});
        EXPECT_GE(r.count, limit);
        EXPECT_LE(r.count, limit + 4 + 8 + 1);
    }
}

TEST(Search, AnAbortStopsAtTheNextCheck) {
    for (const Method& method : kMethods) {
        Recorder whole([](const OptPoint& x) { return bowl(x, 2); });
        method.run(whole, settings(2), OptPoint{});
        for (int abort_at = 1; abort_at < whole.count; ++abort_at) {
            SCOPED_TRACE(std::string(method.name) + " abort at " + std::to_string(abort_at));
            Recorder r([](const OptPoint& x) { return bowl(x, 2); });
            r.abort_at = abort_at;
            method.run(r, settings(2), OptPoint{});
            EXPECT_EQ(r.count, abort_at);
        }
    }
}

TEST(Search, PatternMovesFollowASuccessfulSweepOnlyWithTwoVariablesOrMore) {
    // Downhill all the way: with one variable each sweep tries its grown step, with two the
    // sweep is followed by a pattern move and a second one.
    const struct {
        int n;
        float fourth;
        float fifth;
    } cases[] = {{1, 2.31f + 1.7161f, 2.31f + 1.7161f + 2.248091f}, {2, 2.31f, 3.62f}};
    for (const auto& c : cases) {
        Recorder r([&](const OptPoint& x) {
            float sum = 0.0f;
            for (int i = 0; i < c.n; ++i) sum -= x[size_t(i)];
            return sum;
        });
        pattern_search(r, settings(c.n, 5), OptPoint{});
        ASSERT_EQ(r.points.size(), 5u);
        EXPECT_FLOAT_EQ(r.points[3][0], c.fourth) << c.n;
        EXPECT_FLOAT_EQ(r.points[4][0], c.fifth) << c.n;
    }
}

TEST(Search, AFailedPairReducesTheStepTowardsTheLesserHarm) {
    // The minimum at 0 is met first; both neighbours are worse, the right one (f1) less so
    // than the left (f2): the reduced step points right. With the sides swapped it points left,
    // and on a tie it keeps the reversed direction.
    const struct {
        float right_weight;
        float next;
    } cases[] = {{1.0f, 0.231f}, {4.0f, -0.231f}, {2.0f, -0.231f}};
    for (const auto& c : cases) {
        Recorder r([&](const OptPoint& x) {
            const float v = x[0];
            return v > 0.0f ? c.right_weight * v * v : 2.0f * v * v;
        });
        pattern_search(r, settings(1), OptPoint{});
        ASSERT_GE(r.points.size(), 4u);
        EXPECT_EQ(r.points[1][0], 1.0f);
        EXPECT_EQ(r.points[2][0], -1.0f);
        EXPECT_FLOAT_EQ(r.points[3][0], c.next);
    }
}

TEST(Search, PatternSearchPassesTheValueToBeatAsThreshold) {
    Recorder r([](const OptPoint& x) { return bowl(x, 2); });
    pattern_search(r, settings(2, 6), OptPoint{});
    ASSERT_EQ(r.thresholds.size(), 6u);
    EXPECT_EQ(r.thresholds[0], FLT_MAX);
    EXPECT_EQ(r.thresholds[1], bowl(OptPoint{}, 2)); // beats the start
    EXPECT_EQ(r.thresholds[2], bowl(r.points[1], 2));
}

TEST(Search, SimplexWithOneVariableNarrowsDownToTheMinimum) {
    Recorder r([](const OptPoint& x) { return (x[0] - 3.0f) * (x[0] - 3.0f); });
    simplex_search(r, settings(1), OptPoint{});
    EXPECT_GT(r.count, 2);
    EXPECT_NEAR(r.best_point[0], 3.0f, 0.01f);
}

TEST(Search, SimplexBuildsItsVerticesByGainAndStep) {
    // The first three evaluations are the start and one vertex per variable, each moved by
    // its gain times the step.
    SearchSettings s = settings(2);
    s.gain[1] = 0.5f;
    s.step_size = 2.0f;
    Recorder r([](const OptPoint& x) { return bowl(x, 2); });
    simplex_search(r, s, OptPoint{1.0f, 1.0f});
    ASSERT_GE(r.points.size(), 3u);
    EXPECT_EQ(r.points[1][0], 3.0f);
    EXPECT_EQ(r.points[1][1], 1.0f);
    EXPECT_EQ(r.points[2][0], 1.0f);
    EXPECT_EQ(r.points[2][1], 2.0f);
}

TEST(Search, GradientProjectionDropsAVariableAtItsBoundInItsDescent) {
    // The bottom lies beyond the upper bound of variable 0, which starts on that bound: it
    // stays there while variable 1 goes to its bottom.
    SearchSettings s = settings(2);
    s.max[0] = 2.0f;
    Recorder r([](const OptPoint& x) { return (x[0] - 5.0f) * (x[0] - 5.0f) + bowl(x, 2); });
    gradient_projection(r, s, OptPoint{2.0f, 0.0f});
    for (const OptPoint& p : r.points) EXPECT_LE(p[0], 2.0f);
    EXPECT_EQ(r.best_point[0], 2.0f);
    EXPECT_NEAR(r.best_point[1], -2.0f, 0.01f);
}

TEST(Search, GradientProjectionTakesAThirdOfAShortStepLimitFirst) {
    // One variable at 0 within [-10, 0.3], descending upwards: L = 0.3 is below the step
    // size 1, so k = 2 and the first trial of the line search lies at L / 3.
    SearchSettings s = settings(1);
    s.max[0] = 0.3f;
    Recorder r([](const OptPoint& x) { return -x[0]; });
    gradient_projection(r, s, OptPoint{});
    ASSERT_GE(r.points.size(), 4u);
    EXPECT_FLOAT_EQ(r.points[1][0], 0.01f); // the difference step
    EXPECT_FLOAT_EQ(r.points[2][0], 0.3f / 3.0f);
    EXPECT_FLOAT_EQ(r.points[3][0], 0.3f); // 3 a0 = L
    EXPECT_FLOAT_EQ(r.best_point[0], 0.3f);
}

TEST(Search, GradientProjectionEndsALineSearchWithoutDecreaseAtItsLastTrial) {
    // A spike: the difference step sees descent, every line-search trial is worse. Four trials
    // at a0, a0/15, a0/225, a0/3375, then the procedure goes on from the last one.
    Recorder r([](const OptPoint& x) { return x[0] == 0.01f ? -1.0f : std::fabs(x[0]); });
    gradient_projection(r, settings(1, 7), OptPoint{});
    ASSERT_EQ(r.points.size(), 7u);
    const float a0 = r.points[2][0];
    EXPECT_FLOAT_EQ(r.points[3][0], a0 / 15.0f);
    EXPECT_FLOAT_EQ(r.points[5][0], a0 / 15.0f / 15.0f / 15.0f);
    // The next gradient is taken from the last trial.
    EXPECT_FLOAT_EQ(r.points[6][0], r.points[5][0] + 0.01f);
}

} // namespace
} // namespace kiv
