// What run initialisation asks of each block: its parameter check, its history buffer, its
// data files and its own initialiser, pass by pass.
#pragma once

#include "model/status.h"

namespace kiv {

struct RunData;

// The per-block initialiser: pass 0, 1 or 2; fresh = false binds files, tables and timers only.
Status InitBlock(RunData& rd, int block, int pass, bool fresh);

// The legal-value check of the block parameters over the whole evaluation order (-9).
Status CheckParameters(RunData& rd);

// Gives a TDE or TDV block a history buffer of size floats (new cells take its y(0)).
Status AllocBlockStorage(RunData& rd, int block, int size);

// Every DAO block must write a file of its own: a name that cannot be formed or that another
// DAI or DAO block uses gives -7.
Status check_output_files(RunData& rd);

} // namespace kiv
