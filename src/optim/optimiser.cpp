// The optimisation driver and the criterion evaluation with its log lines.
#include "optim/optimiser.h"

#include <limits>

#include "engine/run_driver.h"
#include "files/format_value.h"
#include "model/message_list.h"
#include "run_data/run_data.h"

namespace kiv {

namespace {

// The payload of the variable's literal input: what a run's PAR block reads.
float& variable_payload(Model& model, const OptVariable& variable) {
    // Returns a reference into the model, so an assignment through it changes the literal value
    // the next run starts from. The variable's block must have a first input with at least one
    // element.
    return model.blocks[variable.block].inputs[0][0].value;
}

// Criterion whose every evaluation is a model run. It writes the trial point into the variables,
// runs the model fresh, reads the criterion block's output and logs one line per evaluation. It
// also keeps the best point in the shared result, so the outcome does not depend on where the
// procedure ends. The references it holds must outlive it.
class RunCriterion : public Criterion {
  public:
    RunCriterion(RunData& rd, const OptimisationData& data, int n, OptimisationResult& result)
        : rd_(rd), data_(data), n_(n), result_(result) {}

    float evaluate_criterion(const OptPoint& x, float threshold) override {
        std::string label;
        float value = 0.0f;
        // Gradient Projection keeps its points inside the bounds by itself.
        bool outside = false;
        if (data_.method != OptMethod::GradientProjection) {
            for (size_t i = 0; i < size_t(n_); ++i) {
                const OptVariable& v = data_.variables[i];
                outside = outside || x[i] < v.min || x[i] > v.max;
            }
        }
        // A point outside the bounds is never run. It counts as an evaluation with the failed
        // value, so any successful run compares lower.
        if (outside) {
            value = kFailedCriterion;
            label = "  Boundary";
        }
        // The trial values are written even for a point out of bounds; run_optimiser overwrites
        // them after the search.
        for (size_t i = 0; i < size_t(n_); ++i)
            variable_payload(rd_.model, data_.variables[i]) = x[i];
        // Cleared on every evaluation, so the stop test sees only the latest run's abort.
        abort = false;
        if (!outside) {
            // Only the "+ PT" methods let a run stop on the threshold.
            const float cut =
                pre_terminating(data_.method) ? threshold : std::numeric_limits<float>::infinity();
            // Without a "+ PT" method the cut is infinity, so no criterion value can pass it.
            switch (RunModel(rd_, kRunFresh, cut)) {
            case Status::Ok:
                value = rd_.model.blocks[size_t(data_.criterion_index)].output;
                format_value(value, 10, label);
                // The comparison is strict, so of equal values the first point stays the best.
                // best_value starts at FLT_MAX, so the first successful run normally sets it.
                if (value < result_.best_value) {
                    result_.best_value = value;
                    result_.best_point = x;
                    result_.best_found = true;
                }
                break;
            // The abort flag makes stop_test end the procedure at its next check. No log line is
            // written for this evaluation.
            case Status::StoppedByUser:
                abort = true;
                result_.aborted = true;
                break;
            case Status::CriterionCutOff:
                value = kFailedCriterion;
                label = "Pre_termin";
                break;
            default:
                value = kFailedCriterion;
                label = "Calc_error";
                break;
            }
        }
        // Counted for every evaluation, run or not, since stop_test compares this count with the
        // iteration limit.
        ++count;
        if (!abort) {
            // The line is the three-wide evaluation number and the label, followed by the point's
            // value lines.
            line_ = format_message("%3d %s ", count, label.c_str());
            append_value_lines(line_, x, n_);
            rd_.host.table_output(line_);
        }
        return value;
    }

  private:
    RunData& rd_;
    const OptimisationData& data_;
    const int n_;
    OptimisationResult& result_;
    std::string line_;
};

// The plain and "+ PT" variants go to the same procedure. They differ only in the cut the
// criterion passes to RunModel.
void dispatch(Criterion& criterion, const SearchSettings& settings, OptMethod method,
              const OptPoint& start) {
    switch (method) {
    case OptMethod::PatternSearchPT:
    case OptMethod::PatternSearch:
        pattern_search(criterion, settings, start);
        break;
    case OptMethod::SimplexPT:
    case OptMethod::Simplex:
        simplex_search(criterion, settings, start);
        break;
    case OptMethod::GradientProjection:
        gradient_projection(criterion, settings, start);
        break;
    }
}

} // namespace

// Only slots 0 .. n-1 are copied; the rest of min, max and gain stay zero.
SearchSettings search_settings(const OptimisationData& data, int n) {
    SearchSettings settings;
    settings.n = n;
    settings.step_size = data.step_size;
    settings.accuracy = data.accuracy;
    settings.max_iterations = data.max_iterations;
    for (size_t i = 0; i < size_t(n); ++i) {
        settings.min[i] = data.variables[i].min;
        settings.max[i] = data.variables[i].max;
        settings.gain[i] = data.variables[i].gain;
    }
    return settings;
}

// Example with n = 7: values 0 to 4 share a line, and value 4 is followed by a newline and 15
// blanks. Values 5 and 6 follow, and the last one is ended by a newline instead of a blank.
void append_value_lines(std::string& out, const OptPoint& x, int n) {
    std::string number;
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        const bool newline = i % 5 == 4 || last;
        out += ' ';
        out += format_value(x[size_t(i)], 10, number);
        out += newline ? '\n' : ' ';
        if (newline && !last) out += "               ";
    }
}

OptimisationResult run_optimiser(RunData& rd, const OptimisationData& data) {
    Model& model = rd.model;
    OptimisationResult result;
    int n = 0;
    while (n < kMaxOptVariables && data.variables[size_t(n)].in_use()) ++n;
    // Returns the default result, with no log written and the model untouched, when there is no
    // variable or the criterion index is not a block.
    if (n == 0 || data.criterion_index < 0 || data.criterion_index >= model.block_count())
        return result;

    // The flag and the list of variable blocks hold only during the search; both are cleared again
    // before returning.
    rd.optimisation_run = true;
    rd.optimisation_variables.clear();
    model.criterion_block = data.criterion_index;
    std::string text = format_message("*=* Optimization starts with %s\n\n",
                                      std::string(method_name(data.method)).c_str());

    // The start point lies inside the bounds; the values before the search are kept in case no
    // evaluation succeeds.
    OptPoint start{};
    OptPoint kept_payload{};
    OptPoint kept_output{};
    for (size_t i = 0; i < size_t(n); ++i) {
        const OptVariable& v = data.variables[i];
        rd.optimisation_variables.push_back(v.block);
        // Both the literal input and the block's output are kept, since the search overwrites the
        // first and the runs overwrite the second.
        kept_payload[i] = variable_payload(model, v);
        kept_output[i] = model.blocks[v.block].output;
        float value = kept_output[i];
        if (value < v.min) value = v.min;
        if (value > v.max) value = v.max;
        // The start comes from the current output, clamped into the bounds: an output of 12 with
        // bounds 0 .. 10 starts at 10.
        start[i] = value;
    }

    // The precision in %14.14s and %11.11s cuts longer names, so every heading column has a fixed
    // width.
    text += format_message("%14.14s", model.names[size_t(data.criterion_index)].name.c_str());
    for (size_t i = 0; i < size_t(n); ++i)
        text += format_message(" %11.11s", model.names[data.variables[i].block].name.c_str());
    text += "\n\n";
    rd.host.table_output(text);
    const std::uint64_t started = rd.host.milliseconds();

    RunCriterion criterion(rd, data, n, result);
    dispatch(criterion, search_settings(data, n), data.method, start);
    result.evaluations = criterion.count;

    OptPoint shown = result.best_point;
    for (size_t i = 0; i < size_t(n); ++i) {
        const OptVariable& v = data.variables[i];
        // With a best point, both the literal input and the output take it, so the model shows the
        // optimum without another run. Otherwise both get back their values from before the
        // search, and the log shows the kept outputs.
        if (result.best_found) {
            variable_payload(model, v) = result.best_point[i];
            model.blocks[v.block].output = result.best_point[i];
        } else {
            variable_payload(model, v) = kept_payload[i];
            model.blocks[v.block].output = kept_output[i];
            shown[i] = kept_output[i];
        }
    }
    const double seconds = double(rd.host.milliseconds() - started) * 0.001;
    // When no run succeeded, best_value is still FLT_MAX, and that is what this line prints.
    text = format_message("\n*=* Optimal solution found in %.2f s.\n    %s ", seconds,
                          format_value(result.best_value, 10).c_str());
    append_value_lines(text, shown, n);
    rd.host.table_output(text);

    rd.optimisation_run = false;
    rd.optimisation_variables.clear();
    // A failed status from the engine is kept; any other status is reset to Ok.
    if (!failed(rd.status)) rd.status = Status::Ok;
    return result;
}

} // namespace kiv
