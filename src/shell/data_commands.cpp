// The Data menu's dialogs.
#include "shell/integration_dialog.h"
#include "shell/main_window.h"
#include "shell/timers_dialog.h"
#include "workspace/workspace.h"

namespace kiv::shell {

void MainWindow::data_integration_parameters() {
    IntegrationDialog dialog(ws_.options, prompter_, this);
    // The Model document is marked modified only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted) mark_model_document_modified();
}

void MainWindow::data_timers() {
    TimersDialog dialog(ws_.run.timers, prompter_, this);
    // Same pattern as above, for the run's timer table.
    if (dialog.exec() == QDialog::Accepted) mark_model_document_modified();
}

} // namespace kiv::shell
