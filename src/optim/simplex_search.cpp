// Simplex: n + 1 vertices moved by reflection (1), expansion (2), contraction (0.5) and shrink
// (0.5) of the worst vertex through the centroid of the others.
#include <cmath>

#include "optim/search.h"

namespace kiv {

namespace {

// Vertices and their values live in fixed arrays of kMaxOptVariables + 1, of which only the first
// n + 1 are used. Each round replaces the worst vertex or shrinks all vertices towards the best.
class SimplexSearch {
  public:
    SimplexSearch(Criterion& criterion, const SearchSettings& settings, const OptPoint& start)
        : c_(criterion), s_(settings), n_(size_t(settings.n)), start_(start) {}

    void run() {
        c_.count = 0;
        c_.abort = false;
        for (size_t k = 0; k <= n_; ++k) {
            vertex_[k] = start_;
            value_[k] = FLT_MAX;
            // Vertex k is the start moved by gain times S along coordinate k - 1; vertex 0 is the
            // start itself.
            if (k > 0) vertex_[k][k - 1] += s_.gain[k - 1] * s_.step_size;
        }
        // When the stop comes first, the vertices not yet evaluated keep FLT_MAX and so count as
        // worst.
        for (size_t k = 0; k <= n_ && !stop(); ++k)
            value_[k] = c_.evaluate_criterion(vertex_[k], FLT_MAX);
        while (round()) {
        }
    }

  private:
    bool stop() const { return stop_test(c_, s_); }

    // One round; false when the search stops.
    bool round() {
        // h and l start at different ends. Because of the else, a vertex just chosen as worst is
        // not tested as best.
        size_t h = n_;
        size_t l = 0;
        for (size_t i = 0; i <= n_; ++i) {
            if (value_[i] > value_[h]) {
                h = i;
            } else if (value_[i] < value_[l]) {
                l = i;
            }
        }
        const float f_h = value_[h];
        // The second-worst value decides whether a reflection is good enough to keep.
        float second = -FLT_MAX;
        for (size_t i = 0; i <= n_; ++i)
            if (i != h && value_[i] > second) second = value_[i];
        // The centroid of the n vertices other than the worst.
        OptPoint c{};
        for (size_t i = 0; i <= n_; ++i)
            if (i != h)
                for (size_t j = 0; j < n_; ++j) c[j] += vertex_[i][j] / float(n_);
        // The limit, the size test and the abort are all checked before any new evaluation in the
        // round.
        if (c_.count >= s_.max_iterations || small(c) || c_.abort) return false;

        // Reflection through the centroid: r = 2c - h.
        const OptPoint r = point_at(2.0f, c, -1.0f, vertex_[h]);
        const float f_r = c_.evaluate_criterion(r, f_h);
        if (stop()) {
            // If the search stopped right after the reflection, r is kept only if it beats the
            // best, and it then replaces the best vertex.
            if (f_r < value_[l]) take(l, r, f_r);
            return true;
        }
        if (f_r <= value_[l]) {
            // e = 2r - c, as far again beyond r as r lies beyond c.
            const OptPoint e = point_at(2.0f, r, -1.0f, c);
            const float f_e = c_.evaluate_criterion(e, f_h);
            if (f_e < f_r) {
                take(h, e, f_e);
            } else {
                take(h, r, f_r);
            }
        } else if (f_r < second) {
            take(h, r, f_r);
        } else if (!stop()) {
            contract_or_shrink(h, l, r, c, f_h);
        }
        return true;
    }

    // The spread of the simplex around its centroid, each coordinate in units of its gain:
    // small when every vertex lies closer than the stop accuracy.
    bool small(const OptPoint& c) const {
        // Example: a vertex 0.06 from the centroid in a coordinate of gain 2 gives a spread of
        // 0.03.
        float spread = 0.0f;
        for (size_t i = 0; i <= n_; ++i)
            for (size_t j = 0; j < n_; ++j)
                spread = std::fmax(spread, std::fabs(vertex_[i][j] - c[j]) / s_.gain[j]);
        return spread < s_.accuracy;
    }

    // a x p + b x q, coordinate by coordinate.
    OptPoint point_at(float a, const OptPoint& p, float b, const OptPoint& q) const {
        OptPoint out{};
        for (size_t j = 0; j < n_; ++j) out[j] = a * p[j] + b * q[j];
        return out;
    }

    void take(size_t vertex, const OptPoint& point, float value) {
        vertex_[vertex] = point;
        value_[vertex] = value;
    }

    void contract_or_shrink(size_t h, size_t l, const OptPoint& r, const OptPoint& c, float f_h) {
        // Between the reflected point and the centroid.
        OptPoint k{};
        // k = (r + c) / 2.
        for (size_t j = 0; j < n_; ++j) k[j] = (r[j] + c[j]) * 0.5f;
        const float f_k = c_.evaluate_criterion(k, f_h);
        if (f_k < f_h) {
            take(h, k, f_k);
            return;
        }
        // Shrink: every vertex but the best moves halfway towards it and is evaluated again. A
        // stop leaves the remaining vertices where they are.
        for (size_t i = 0; i <= n_; ++i) {
            if (i == l) continue;
            if (stop()) return;
            for (size_t j = 0; j < n_; ++j) vertex_[i][j] = (vertex_[i][j] + vertex_[l][j]) * 0.5f;
            value_[i] = c_.evaluate_criterion(vertex_[i], f_h);
        }
    }

    Criterion& c_;
    const SearchSettings& s_;
    const size_t n_;
    const OptPoint& start_;
    std::array<OptPoint, kMaxOptVariables + 1> vertex_{};
    std::array<float, kMaxOptVariables + 1> value_{};
};

} // namespace

void simplex_search(Criterion& criterion, const SearchSettings& settings, const OptPoint& start) {
    SimplexSearch(criterion, settings, start).run();
}

} // namespace kiv
