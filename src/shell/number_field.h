// Number fields of the dialogs: line edits whose text the core's validating setters check, so a
// refused entry shows the range text and keeps the dialog open on that field.
#pragma once

#include <QLineEdit>
#include <QString>

#include "run_data/options.h"
#include "shell/prompter.h"

namespace kiv::shell {

// Text that is not a number reads as NaN, which no range takes.
float field_float(const QLineEdit& field);
// Text that is not an integer reads as the smallest int, which no range takes.
int field_int(const QLineEdit& field);

// A float as the fields show it: six significant digits.
QString float_text(float value);

// Shows a refusal's message and puts the user back on the field; answers whether the value was
// taken.
bool take_field(Prompter& prompter, QLineEdit& field, const SettingResult& result);

} // namespace kiv::shell
