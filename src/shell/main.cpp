// kivw: the desktop application. Document arguments open as documents.
#include <QApplication>
#include <QStringList>

#include "shell/main_window.h"
#include "shell/qt_host.h"
#include "shell/startup.h"
#include "workspace/workspace.h"

// The objects are built in dependency order: the host holds the prompter, the workspace holds the
// host, and the window holds all three. Being locals, they are destroyed in reverse order after
// `exec` returns.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("KIV"));
    QApplication::setApplicationName(QStringLiteral("kivw"));
    kiv::shell::QtPrompter prompter;
    kiv::shell::QtHost host(prompter);
    kiv::Workspace workspace(host);
    kiv::shell::MainWindow window(workspace, host, prompter);
    // The prompter gets the window as parent only once the window exists.
    prompter.set_parent(&window);
    window.show();
    kiv::shell::create_temporary_files(workspace, prompter);
    const QStringList arguments = QApplication::arguments();
    // Argument 0 is the program itself; each later argument is opened as a document, in order.
    for (qsizetype k = 1; k < arguments.size(); ++k) window.open_document(arguments[k]);
    return QApplication::exec();
}
