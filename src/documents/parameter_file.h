// Parameter files (".PAR"): one line per block, its name, then one field per parameter in
// parameter order (for a PAR block the value of its input), then the block's text parameter
// when it has one (the file or table name of DAI, DAO, FNG, FNG2 and DPV, the routine of USR,
// written after the numeric fields). A field of a parameter that is not a literal (a reference)
// is one token that is passed over; whatever follows the fields on a line is ignored.
#pragma once

#include <string>
#include <string_view>

#include "workspace/workspace.h"

namespace kiv {

inline constexpr std::string_view kParameterFileNotOpenedText =
    "Parameter file could not be opened";
inline constexpr std::string_view kParameterFileInconsistentText =
    "Model is not compiled or inconsistent with parameter file";

// Reads a parameter file into the compiled Model and into text, the Text_model the Model was
// compiled from (LF line ends). Every line is checked before anything changes: a name that is
// not a block (compared exactly), a line short of fields or a field that is not a finite number
// fails the whole file with kParameterFileInconsistentText and the line at fault in the message
// buffer, and leaves Model and text as they were. Otherwise each literal parameter takes its
// value and each text parameter its text, in the Model and in the block's statement, when the
// statement is in text (a block of an include file or a superblock changes in the Model only).
// Status::FileRead when the file cannot be read or does not fit, Status::OutOfMemory.
Status read_parameter_file(Workspace& ws, std::string& text, const std::string& path);

// The same for parameter lines held in memory, such as a value given on the command line.
Status read_parameter_lines(Workspace& ws, std::string& text, std::string_view lines);

// Writes every block that has parameters (and every PAR block) in block order, its numbers as
// format_value gives them without blanks, one blank between fields, a reference as the name of
// the block it refers to ("*" for a PAR input that is an expression). Read back, the file gives
// the same values, and written again the same bytes. Status::FileWrite with the reason in the
// message buffer when the file cannot be written; an old file is then left as it was.
Status write_parameter_file(Workspace& ws, const std::string& path);

} // namespace kiv
