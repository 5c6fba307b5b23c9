// RunModel: step targets, attempts with save and rollback, the after-step effects, output of
// points, the SPACE BAR, restart, endless runs and the end of a run.
#include "engine/run_driver.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "blocks/categories.h"
#include "blocks/evaluate.h"
#include "blocks/step_effects.h"
#include "blocks/walk_program.h"
#include "engine/continue_state.h"
#include "engine/integration.h"
#include "engine/native_build.h"
#include "engine/run_file_writer.h"
#include "engine/run_init.h"
#include "files/format_value.h"
#include "model/status.h"
#include "run_data/run_data.h"

namespace kiv {

namespace {

class RunDriver {
  public:
    RunDriver(RunData& rd, int flags, float best)
        : rd_(rd), model_(rd.model), run_(rd.run), options_(rd.options), flags_(flags),
          best_(best) {}

    Status run();

  private:
    bool fresh() const { return (flags_ & kRunFresh) != 0; }
    bool optimising() const { return rd_.optimisation_run; }
    bool table_mode() const { return options_.output_mode == OutputMode::Table; }
    bool to_file() const { return (flags_ & kRunToFile) != 0; }

    Status check_step_setting();
    Status open_run_file();
    void close_run_file();
    bool time_stalls(float t, float next);
    void prepare();
    void restart_point();
    float step_target(float t);
    void attempt_loop(float t_old, float& t);
    void choose_method(float t_old, float& t);
    void save_state(bool retry);
    void roll_back();
    void error_control(float error);
    void output_point(bool header, float t);
    void table_line();
    void flush_messages();
    void evaluate_full(float t);
    Status finish(bool space_bar);

    RunData& rd_;
    Model& model_;
    RunState& run_;
    const Options& options_;
    const int flags_;
    const float best_;

    StateLists lists_;
    std::vector<int> table_blocks_;
    RunFileWriter run_file_;
    std::string line_;
    std::string number_;

    bool has_timers_ = false;
    bool has_ste_ = false;
    bool variable_step_ = false;
    float euler_below_ = 0.0f; // 0.04 x the integration interval
    float rk2_below_ = 0.0f;   // 0.1 x the integration interval
    float output_interval_ = 0.0f;
    float output_snap_ = 0.0f;
    float next_output_ = 0.0f;
    int output_count_ = 0;
    float nominal_ = 0.0f;
    IntegrationMethod method_ = IntegrationMethod::Euler;
    bool reduce_ = false;
    int retries_ = 0;
    std::uint64_t started_ms_ = 0;
};

// A step that cannot move time on would repeat for ever: such a run does not start. The last
// step starts just below the end time, where single-precision time is coarsest; a timer's hits
// are whole multiples of its period, which stay distinct only up to kMaxTimerTicks ticks.
Status RunDriver::check_step_setting() {
    const float h = options_.integration_interval;
    const float end = run_.end_time;
    const float last = std::nextafter(end, 0.0f);
    std::string message;
    if (!(h > 0.0f)) {
        message = "Integration interval must be greater than 0\n";
    } else if (!(last + h > last)) {
        message = format_message("Integration interval %g is too small to advance time beyond %g\n",
                                 double(h), double(end));
    }
    for (int nr = 1; message.empty() && nr <= highest_timer_in_use(run_.timers); ++nr) {
        const float period = timer_period(run_.timers, nr);
        if (run_.timers.slots[size_t(nr - 1)].in_use &&
            double(end) > double(period) * kMaxTimerTicks)
            message = format_message("Timer %d step %g is too small to advance time beyond %g\n",
                                     nr, double(period), double(end));
    }
    if (message.empty()) return Status::Ok;
    rd_.status = Status::StepSetting;
    rd_.messages.add(message, -1, rd_.status);
    return rd_.status;
}

// A run to file that cannot make its file does not start.
Status RunDriver::open_run_file() {
    std::string problem;
    if (run_file_.open(rd_.run_file, model_, problem)) return Status::Ok;
    rd_.status = Status::FileWrite;
    rd_.messages.add(format_message("Error creating RF file %s: %s\n",
                                    rd_.run_file.file_name.c_str(), problem.c_str()),
                     -1, rd_.status);
    return rd_.status;
}

// The run file replaces an old one only when all of it was written; a run that lost it fails.
void RunDriver::close_run_file() {
    std::string problem;
    if (!run_file_.is_open() || run_file_.close(problem)) return;
    if (!failed(rd_.status)) rd_.status = Status::FileWrite;
    rd_.message_buffer += format_message("Error writing RF file %s: %s\n",
                                         rd_.run_file.file_name.c_str(), problem.c_str());
}

// Time that does not move from t on would repeat the step for ever: the run ends in error.
bool RunDriver::time_stalls(float t, float next) {
    if (next > t) return false;
    rd_.status = Status::StepSetting;
    rd_.message_buffer +=
        format_message("Run stopped at time %g: the next step cannot advance time.\n", double(t));
    return true;
}

void RunDriver::prepare() {
    lists_.build(rd_);
    assigned_blocks(rd_.memories, table_blocks_);
    has_timers_ = highest_timer_in_use(run_.timers) > 0;
    has_ste_ = false;
    for (const BlockRecord& block : model_.blocks) has_ste_ = has_ste_ || block.type == kSte;
    const IntegrationMethod configured = options_.integration_method;
    variable_step_ = has_ste_ || configured == IntegrationMethod::RungeKutta23 ||
                     configured == IntegrationMethod::RungeKutta4VR;
    euler_below_ = 0.04f * options_.integration_interval;
    rk2_below_ = 0.1f * options_.integration_interval;
    nominal_ = options_.integration_interval;
    if (options_.compiled_walk) {
        build_walk_program(model_);
        prepare_native_walks(rd_);
    } else {
        model_.program.clear();
    }
}

void RunDriver::evaluate_full(float t) {
    run_.time = t;
    run_.full_evaluation = 1;
    EvaluateBlocks(rd_);
    run_.current_block = -1;
}

void RunDriver::restart_point() {
    run_.restart_request = 0;
    if (table_mode()) {
        output_interval_ = options_.print_interval;
    } else {
        const float spread = options_.final_time / float(rd_.memories.memory_size - 1);
        output_interval_ =
            spread > options_.integration_interval ? spread : options_.integration_interval;
    }
    output_snap_ = 0.002f * output_interval_;
    run_.ste_step_limit = run_.end_time;
    run_.event_time = run_.end_time;
    run_.full_evaluation = 1;
    run_.last_step = options_.integration_interval;
    run_.accept_anyway = 0;
    reduce_ = false;
    method_ = options_.integration_method;

    if (fresh()) {
        run_.run_done = 1;
        model_.outputs_calculated = true;
        run_.step = options_.integration_interval;
        evaluate_full(run_.time);
        // The state that asked for a restart is still there: it must not restart twice.
        run_.restart_request = 0;
        // Optimisation runs print and store nothing, but their output times cut the steps as
        // in any run, so that a criterion is the value a run shows at the same time.
        if (!optimising()) output_point(true, run_.time);
        if (to_file()) run_file_.record();
        output_count_ = 1;
        next_output_ = output_interval_;
        run_.previous_step = 0.0f;
    } else {
        output_count_ =
            static_cast<int>(std::floor(double(run_.time / output_interval_) * 1.0000002)) + 1;
        next_output_ = float(output_count_) * output_interval_;
    }
}

float RunDriver::step_target(float t) {
    float target = run_.end_time;
    if (has_timers_) target = NextTimerHit(run_.timers, target);
    if (has_ste_) target = std::min(target, t + run_.ste_step_limit);
    target = next_block_event(model_, t, target);
    if (t < run_.event_time && run_.event_time < target) target = run_.event_time;
    // An output instant just short of the target moves onto it, so no sliver step is made.
    if (target >= next_output_ && target - next_output_ < output_snap_) next_output_ = target;
    if (next_output_ > t && next_output_ < target) target = next_output_;
    float nominal_end = t + nominal_;
    // A step is stretched by up to 20 % rather than leaving a sliver.
    if (target >= nominal_end && target - nominal_end <= 0.2f * nominal_) nominal_end = target;
    if (nominal_end < target) target = nominal_end;
    return target;
}

void RunDriver::choose_method(float t_old, float& t) {
    const IntegrationMethod configured = options_.integration_method;
    run_.accept_anyway = 0;
    float h = t - t_old;
    if (h <= run_.time_tolerance) {
        t = t + run_.time_tolerance;
        run_.step = t - t_old;
        method_ = IntegrationMethod::Euler;
        run_.accept_anyway = 1;
    } else if (h < euler_below_) {
        method_ = IntegrationMethod::Euler;
    } else if (h < rk2_below_) {
        method_ = configured >= IntegrationMethod::RungeKutta3 ? IntegrationMethod::RungeKutta2
                                                               : IntegrationMethod::Euler;
    } else {
        method_ = configured;
    }
    if (retries_ > 0 && method_ >= IntegrationMethod::RungeKutta3) {
        method_ = IntegrationMethod::RungeKutta2;
        nominal_ = std::min(nominal_, options_.integration_interval);
    }
    if (retries_ >= 15) run_.accept_anyway = 1;
}

void RunDriver::save_state(bool retry) {
    if (variable_step_) {
        if (retry) return;
        // A file that cannot be positioned sets the status, which ends the run after this step.
        static_cast<void>(step_state_files(rd_, StepStateOp::Save));
        for (int b : model_.evaluation_order) {
            BlockRecord& block = model_.blocks[size_t(b)];
            if (b < model_.state_count())
                model_.saved_derivative[size_t(b)] = model_.derivative[size_t(b)];
            step_state(block, StepStateOp::Save);
            block.saved_output = block.output;
        }
    } else if (method_ >= IntegrationMethod::RungeKutta2) {
        for (int i : lists_.states)
            model_.blocks[size_t(i)].saved_output = model_.blocks[size_t(i)].output;
    }
}

void RunDriver::roll_back() {
    static_cast<void>(step_state_files(rd_, StepStateOp::Restore));
    for (int b : model_.evaluation_order) {
        BlockRecord& block = model_.blocks[size_t(b)];
        if (b < model_.state_count()) {
            model_.derivative[size_t(b)] = model_.saved_derivative[size_t(b)];
            if (method_ == IntegrationMethod::AdamsBashfort2)
                model_.accumulator1[size_t(b)] = model_.accumulator2[size_t(b)];
        }
        step_state(block, StepStateOp::Restore);
        block.output = block.saved_output;
    }
    if (has_timers_) UnfireTimers(run_.timers);
}

void RunDriver::error_control(float error) {
    const float allowed = options_.variable_step_error;
    if (allowed * 0.33333334f > error && !run_.discontinuity) {
        nominal_ = std::min(2.0f * nominal_, options_.maximum_step);
    } else if (error > 3.0f * allowed && options_.minimum_step < nominal_) {
        nominal_ = std::max(nominal_ * 0.5f, options_.minimum_step);
        if (error > 10.0f * allowed) nominal_ = std::max(nominal_ * 0.1f, options_.minimum_step);
        // Redone with the nominal step, but never past the instant the step was cut to meet.
        run_.step = std::min(run_.step, nominal_);
        reduce_ = true;
    }
}

void RunDriver::attempt_loop(float t_old, float& t) {
    for (;;) {
        if (variable_step_) {
            choose_method(t_old, t);
            run_.discontinuity = 0;
            run_.crossing_step = 0;
            run_.ste_step_limit = run_.end_time;
        }
        if (has_timers_) ClearFired(run_.timers);
        save_state(retries_ > 0);
        reduce_ = false;
        run_.last_step = run_.step;
        float error = 0.0f;
        if (!lists_.states.empty()) {
            run_.full_evaluation = 0;
            error = integrate_step(rd_, lists_, method_, t_old, run_.step);
        }
        const bool evaluated = !run_.discontinuity || run_.accept_anyway;
        if (evaluated) {
            const bool fired = has_timers_ && FireTimers(run_.timers, t);
            apply_step_effects(rd_, t, fired);
            run_.event_time = run_.end_time;
            evaluate_full(t);
        }
        if (evaluated && (method_ == IntegrationMethod::RungeKutta23 ||
                          method_ == IntegrationMethod::RungeKutta4VR))
            error_control(error);
        if (run_.discontinuity && !run_.accept_anyway) {
            ++retries_;
            run_.step =
                std::min({run_.step, run_.last_step * 0.99999f, run_.discontinuity_step_limit});
            reduce_ = true;
        }
        if (!reduce_ || run_.accept_anyway) return;
        roll_back();
        t = t_old + run_.step;
        run_.time = t;
    }
}

void RunDriver::output_point(bool header, float t) {
    if (!table_mode()) {
        rd_.host.notify_figure(FigureNotification::Point);
        return;
    }
    if (header) {
        line_ = "      Time:";
        for (int b : table_blocks_) {
            line_ += format_message(" %10.10s", model_.blocks[size_t(b)].name.c_str());
        }
        line_ += "\n\n";
        table_line();
    }
    line_.clear();
    format_value(t, 10, number_);
    line_ += number_;
    line_ += ':';
    for (int b : table_blocks_) {
        format_value(model_.blocks[size_t(b)].output, 10, number_);
        line_ += ' ';
        line_ += number_;
    }
    line_ += '\n';
    table_line();
    StorePoint(rd_.memories, model_, t);
}

void RunDriver::flush_messages() {
    if (rd_.message_buffer.empty()) return;
    rd_.host.message_window(escape_controls(rd_.message_buffer));
    rd_.message_buffer.clear();
}

// Table output that cannot be written ends the run in error rather than losing it unseen.
void RunDriver::table_line() {
    if (rd_.host.table_output(line_) || rd_.status != Status::Ok) return;
    rd_.status = Status::FileWrite;
    rd_.message_buffer += "Error writing the Table output\n";
}

Status RunDriver::finish(bool space_bar) {
    if (!table_mode() && !optimising()) {
        rd_.host.notify_figure(FigureNotification::RunEnd);
        if (options_.auto_scaling) rd_.host.notify_figure(FigureNotification::Rescale);
    }
    Status status = rd_.status;
    if (space_bar) {
        rd_.message_buffer += "Run stopped by user.\n";
        status = Status::StoppedByUser;
    } else if (status == Status::Ok && run_.stop_request != Status::EndTime) {
        // A stop request is the status the run ends with.
        if (run_.stop_request == Status::StoppedByBlock)
            rd_.message_buffer += "Run stopped by STOP block.\n";
        status = run_.stop_request;
    }
    if (!optimising() && status == Status::Ok) {
        const double seconds = double(rd_.host.milliseconds() - started_ms_) * 0.001;
        rd_.message_buffer += format_message("This run required %.2f s.\n", seconds);
    }
    rd_.status = status;
    // Data files record their position and close; a failure there is reported with the rest.
    const Status io_status = end_run_io(rd_);
    if (rd_.status == Status::Ok && io_status != Status::Ok) rd_.status = io_status;
    close_run_file();
    flush_messages();
    // A continue file that cannot be written is told to the user; it matters only to a Continue.
    static_cast<void>(WriteContinueFile(rd_));
    return rd_.status;
}

Status RunDriver::run() {
    run_.current_block = -1;
    rd_.status = Status::Ok;
    rd_.message_buffer.clear();
    Status init = fresh() ? InitFreshRun(rd_) : InitContinuedRun(rd_);
    if (init == Status::Ok) init = check_step_setting();
    if (init == Status::Ok && to_file()) init = open_run_file();
    if (init != Status::Ok) {
        flush_messages(); // what initialisation did before the refusal, such as a library loaded
        return init;
    }

    run_.stop_request = Status::Ok;
    run_.accepted_steps = 0;
    prepare();
    rd_.host.space_bar_pressed(); // clears a press made before the run

    bool space_bar = false;
    for (bool restart = true; restart;) {
        restart = false;
        restart_point();
        run_.ab2_ratio = 1.0f;
        if (!optimising()) started_ms_ = rd_.host.milliseconds();
        float t = run_.time;
        while (rd_.status == Status::Ok) {
            const float t_old = t;
            run_.time_tolerance = t * kRelativeTolerance;
            retries_ = 0;
            t = step_target(t);
            // A variable step too short to count is moved on by the time tolerance instead.
            if (!variable_step_ && time_stalls(t_old, t)) break;
            run_.step = t - t_old;
            run_.time = t;
            attempt_loop(t_old, t);

            ++run_.accepted_steps;
            run_.previous_step = run_.last_step;
            run_.block_step = run_.crossing_step ? 0.0f : run_.last_step;
            // Output and end-time tests take their tolerance from the step's end, so a first
            // step that ends exactly on an output instant outputs it.
            const float tolerance = t * kRelativeTolerance;
            if (next_output_ - tolerance < t) {
                // Where time is too coarse for the step, a step passes the output instant by
                // less than the tolerance: the point is the instant's, so that output times stay
                // whole multiples of the interval however long the run.
                if (!optimising())
                    output_point(false,
                                 std::fabs(t - next_output_) <= tolerance ? next_output_ : t);
                ++output_count_;
                next_output_ = float(output_count_) * output_interval_;
            }
            if (to_file()) run_file_.record();
            space_bar = rd_.host.space_bar_pressed();
            // A press ends the run even in a step that asks for a restart: the poll has taken it.
            if (run_.restart_request && !space_bar) {
                // A restart begins the run anew at time 0 with the states as they are: the
                // table starts over with its header and the memories start empty.
                // The timers that started this run start again: this cannot fail.
                static_cast<void>(StartTimers(run_.timers, run_.time, rd_.message_buffer));
                if (!optimising()) prepare_output(rd_);
                restart = true;
                break;
            }
            if (optimising() && model_.criterion_block >= 0 &&
                model_.blocks[size_t(model_.criterion_block)].output > best_)
                run_.stop_request = Status::CriterionCutOff;
            if (run_.end_time - tolerance <= t) {
                if (!(flags_ & kRunEndless)) {
                    if (run_.stop_request == Status::Ok) run_.stop_request = Status::EndTime;
                } else {
                    const float end = run_.end_time;
                    t = end;
                    run_.time = end;
                    run_.start_time = end;
                    run_.end_time = end + options_.final_time;
                    if (time_stalls(end, run_.end_time)) break;
                    if (!table_mode() && !optimising())
                        rd_.host.notify_figure(FigureNotification::EndlessExtended);
                }
            }
            if (run_.stop_request != Status::Ok || rd_.status != Status::Ok || space_bar) break;
        }
    }
    return finish(space_bar);
}

} // namespace

Status RunModel(RunData& rd, int flags, float best_criterion) {
    Status status = Status::Ok;
    try {
        RunDriver driver(rd, flags, best_criterion);
        status = driver.run();
    } catch (const std::bad_alloc&) {
        // The data files close and the user blocks hear the end, as at the end of any run.
        rd.status = Status::OutOfMemory;
        report_out_of_memory(rd.messages, "Memory allocation error\n");
        try {
            static_cast<void>(end_run_io(rd));
        } catch (const std::bad_alloc&) {
            // Closing needs no memory; only a message could not be made.
        }
        status = rd.status;
    }
    unfold_constant_inputs(rd.model);
    return status;
}

} // namespace kiv
