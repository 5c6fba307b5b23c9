// The "Integration Parameters" dialog: the method and the step, time and error settings.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "run_data/options.h"
#include "shell/prompter.h"

namespace kiv::shell {

class IntegrationDialog : public QDialog {
    Q_OBJECT
  public:
    IntegrationDialog(Options& options, Prompter& prompter, QWidget* parent = nullptr);

    // Takes every field in the options, or shows the first refusal and stays open.
    void accept() override;

  private:
    Options& options_;
    Prompter& prompter_;
    QComboBox* method_ = nullptr;
    QLineEdit* interval_ = nullptr;
    QLineEdit* final_time_ = nullptr;
    QLineEdit* print_interval_ = nullptr;
    QLineEdit* error_ = nullptr;
    QLineEdit* minimum_step_ = nullptr;
    QLineEdit* maximum_step_ = nullptr;
};

} // namespace kiv::shell
