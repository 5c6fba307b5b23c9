// The continue state: the block state of the last run, written to the continue file at the end
// of every run and mapped back by block name when the run is continued.
#pragma once

#include "model/status.h"

namespace kiv {

struct RunData;

// Writes the continue file; on failure shows "Error writing temporary file required for
// CONTINUE" and returns a negative status.
Status WriteContinueFile(RunData& rd);

// Initialisation of a continued run; returns the status (0 = ready).
Status InitContinuedRun(RunData& rd);

} // namespace kiv
