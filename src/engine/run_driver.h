// The run driver: carries a compiled Model from its start (or where the last run stopped) to the
// end of the segment, meeting timer hits, block events, output instants and the end time exactly.
#pragma once

#include "model/status.h"

namespace kiv {

struct RunData;

// flags: kRunFresh, kRunEndless, kRunToFile (rd.run_file says what and where), or
// 0/kRunContinueMark for a continue.
// Returns the RunStatus: 0 normal end, 2 STOP block, 3 debug bounds, 4 user, 5 optimisation
// cut-off, or a negative error of initialisation.
Status RunModel(RunData& rd, int flags, float best_criterion = 0.0f);

} // namespace kiv
