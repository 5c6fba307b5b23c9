// Initial-condition files (".ICN"): one line per block, "name type value1 value2": the block's
// name, its type code, its first parameter (y(0) or initial value) and, for GEN blocks, its
// second parameter (the delay); 0 for the other types.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/catalogue.h"
#include "workspace/workspace.h"

namespace kiv {

inline constexpr std::string_view kInitialConditionsErrorText =
    "An error occurred while loading initial conditions";

// The types whose initial condition the files carry: _abp, alb, --c, --i, dai, dev, dif, ffl,
// gen, hys, inc, inf, inl, inr, int, intmod, mag, maxr, minr, mot, pdc, pdz, pic, piz, queue,
// spl, tde, tdv, thy, zdl, zzl and zzz.
bool has_initial_condition(BlockTypeCode type);

// Reads an initial-condition file into the Model (the Text_model does not change): a literal
// first parameter of a block of those types takes value 1, a literal second parameter of a GEN
// block value 2. A line whose name is not a block, or whose block has another type, is passed
// over with a notice, one text per line in notices for the caller to show. A line short of its
// four fields, or with a type or value that is not a number, fails the whole file with
// kInitialConditionsErrorText and the line at fault in the message buffer (Status::FileRead),
// and nothing changes.
Status read_initial_condition_file(Workspace& ws, const std::string& path,
                                   std::vector<std::string>& notices);

// Writes every block of those types in block order, the values as format_value gives them
// without blanks: value 1 the first parameter's present value (its literal, or the output it
// refers to), value 2 the second parameter's for GEN and 0 otherwise. Status::FileWrite with the
// reason in the message buffer when the file cannot be written; an old file stays as it was.
Status write_initial_condition_file(Workspace& ws, const std::string& path);

} // namespace kiv
