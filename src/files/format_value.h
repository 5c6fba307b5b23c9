// The one number formatter of every text the system writes: Table output, run files, reports,
// side files and values written back into the Text_model.
#pragma once

#include <string>

namespace kiv {

// Writes value into out as text of width characters, right-aligned and padded with blanks on the
// left, with at most 6 significant digits: a leading "0" of a positive fraction is dropped (".5"),
// and exponent form is "E" with the exponent shortened ("1.5E-7", "2E12"). 0 and -0 give "0";
// infinities "inf" and "-inf", NaN "nan". A width below 4 gives the empty text. A value that
// cannot be shown in width characters at one digit (only possible below width 7) is written in
// full, wider than asked. Reusing out keeps repeated calls free of allocation. Returns out.
std::string& format_value(float value, int width, std::string& out);

std::string format_value(float value, int width);

// format_value without the blanks that pad it: how a number is written into a statement of the
// Text_model or a field of a side file.
std::string format_value_trimmed(float value, int width);

} // namespace kiv
