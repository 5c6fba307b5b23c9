// The Integration Parameters dialog.
#include "shell/integration_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "shell/number_field.h"

namespace kiv::shell {

namespace {

// The object name lets the field be found by name; the field shows the option's current value as
// text from `float_text`.
QLineEdit* add_field(QFormLayout& form, const char* label, const char* name, float value) {
    auto* field = new QLineEdit(float_text(value));
    field->setObjectName(QLatin1String(name));
    form.addRow(QLatin1String(label), field);
    return field;
}

} // namespace

IntegrationDialog::IntegrationDialog(Options& options, Prompter& prompter, QWidget* parent)
    : QDialog(parent), options_(options), prompter_(prompter) {
    setWindowTitle(QStringLiteral("Integration Parameters"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    method_ = new QComboBox;
    method_->setObjectName(QStringLiteral("method"));
    for (const IntegrationMethodInfo& method : kIntegrationMethods)
        method_->addItem(from_latin1(method.display_name));
    // The combo index is the option's method value cast to int, so the order of
    // `kIntegrationMethods` has to match the numbering of that value.
    method_->setCurrentIndex(int(options.integration_method));
    form->addRow(QStringLiteral("Integration method:"), method_);
    interval_ = add_field(*form, "Integration Interval:", "interval", options.integration_interval);
    final_time_ = add_field(*form, "Final Time:", "final_time", options.final_time);
    print_interval_ = add_field(*form, "Print Interval:", "print_interval", options.print_interval);
    layout->addLayout(form);

    auto* variable = new QGroupBox(QStringLiteral("Variable step"));
    auto* variable_form = new QFormLayout(variable);
    minimum_step_ = add_field(*variable_form, "Tmin:", "tmin", options.minimum_step);
    maximum_step_ = add_field(*variable_form, "Tmax:", "tmax", options.maximum_step);
    error_ = add_field(*variable_form, "Error:", "error", options.variable_step_error);
    layout->addWidget(variable);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void IntegrationDialog::accept() {
    // The setters work on a copy, so a field that is refused leaves `options_` exactly as it was.
    Options edited = options_;
    const struct {
        QLineEdit* field;
        SettingResult (*set)(Options&, float);
    } fields[] = {
        {interval_, set_integration_interval}, {final_time_, set_final_time},
        {print_interval_, set_print_interval}, {minimum_step_, set_minimum_step},
        {maximum_step_, set_maximum_step},     {error_, set_variable_step_error},
    };
    // Fields are taken in table order and each setter sees the values set before it, so the
    // minimum step is already in `edited` when the maximum step is set. At the first refusal the
    // method returns without calling `QDialog::accept`, which keeps the dialog open with the
    // user's text still in it.
    for (const auto& entry : fields)
        if (!take_field(prompter_, *entry.field, entry.set(edited, field_float(*entry.field))))
            return;
    // The method is set last, after every number has passed, and its result is not looked at.
    static_cast<void>(set_integration_method(edited, method_->currentIndex()));
    // The caller's options change only here, in one assignment, once all six fields have been
    // taken.
    options_ = edited;
    QDialog::accept();
}

} // namespace kiv::shell
