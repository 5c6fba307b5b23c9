// The engine status: 0 success, negative values failures, small positive values why a run stopped.
// One value, whatever routine sets it, means one thing.
#pragma once

namespace kiv {

enum class [[nodiscard]] Status : int{
    Ok = 0,
    // Why a run stops: the stop request set during a step, and what the run driver answers.
    EndTime = 1, // the end time was reached; the run driver then answers Ok
    StoppedByBlock = 2,
    DebugBounds = 3,
    StoppedByUser = 4,
    CriterionCutOff = 5, // an optimisation run's criterion passed the best value found
    // Failures.
    OutOfMemory = -1,
    Unavailable = -2,    // a data file, table or user library cannot be used
    FileWrite = -3,      // a DAO line, the Table output, the run file or a saved file failed
    FileRead = -4,       // a DAI file or a side file could not be read or does not fit
    Continue = -6,       // the continue state cannot be used
    FileName = -7,       // a data-file name is invalid or shared by a DAO
    FilePosition = -8,   // a data file cannot be positioned
    ModelCheck = -9,     // the model or a block parameter is not legal
    TimerSetting = -10,  // a used timer has ratio 0 or base step 0
    StepSetting = -11,   // a step or a timer cannot move time on
    AlgebraicLoop = -16, // a loop that is not broken
    Statement = -18,     // a statement or an expression is in error
    Capacity = -19,
    Preprocessor = -30,
    Define = -31,
    Include = -32,
};

// The names the run driver's callers know the same values by.
using RunStatus = Status;
using StopRequest = Status;

constexpr bool failed(Status status) {
    return static_cast<int>(status) < 0;
}

} // namespace kiv
