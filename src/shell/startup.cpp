// Start-up of the desktop application.
#include "shell/startup.h"

#include "shell/prompter.h"
#include "workspace/workspace.h"

namespace kiv::shell {

namespace {

// The purpose is put into the text, so "Continue" gives "Error creating temporary file for
// Continue."
QString temporary_file_error(const char* purpose) {
    return QStringLiteral("Error creating temporary file for %1.\nMake sure the TMP environment "
                          "variable points to a writable directory\nor the current working "
                          "directory is writable.\n\nExit KIV, delete all ~KIVCNT and ~KIVSUP "
                          "files from the temp directory and restart KIV.")
        .arg(QLatin1String(purpose));
}

} // namespace

void create_temporary_files(Workspace& workspace, Prompter& prompter) {
    // An empty path is taken to mean the file could not be made. Each failure gets its own error
    // box, and neither one stops start-up.
    if (workspace.continue_file.path().empty())
        prompter.message(temporary_file_error("Continue"), Icon::Error);
    if (workspace.superblock_file.path().empty())
        prompter.message(temporary_file_error("Superblocks"), Icon::Error);
}

} // namespace kiv::shell
