// Reading and refusing the dialogs' number fields.
#include "shell/number_field.h"

#include <cmath>
#include <limits>

namespace kiv::shell {

// The same trimmed text parsed as a float; a failed parse gives NaN, so non-numbers go to the
// setter's refusal just as out-of-range numbers do.
float field_float(const QLineEdit& field) {
    bool ok = false;
    const float value = field.text().trimmed().toFloat(&ok);
    return ok ? value : std::numeric_limits<float>::quiet_NaN();
}

int field_int(const QLineEdit& field) {
    bool ok = false;
    const int value = field.text().trimmed().toInt(&ok);
    return ok ? value : std::numeric_limits<int>::min();
}

QString float_text(float value) {
    // Format 'g' with precision 6 drops trailing zeros, so 0.5 shows as "0.5" and 1234567 shows as
    // "1.23457e+06".
    return QString::number(double(value), 'g', 6);
}

// An accepted result returns at once and leaves the field alone; a refusal focuses the field and
// selects all of its text, so the next keystroke replaces it.
bool take_field(Prompter& prompter, QLineEdit& field, const SettingResult& result) {
    if (result.accepted) return true;
    prompter.message(from_latin1(result.message), Icon::Warning);
    field.setFocus();
    field.selectAll();
    return false;
}

} // namespace kiv::shell
