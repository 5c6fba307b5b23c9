// New, Open, Close, Save and Save As of Text_model documents, and the editor commands.
#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>

#include "shell/main_window.h"
#include "shell/text_view.h"

namespace kiv::shell {

namespace {

// Pipe-separated pairs of description and pattern, converted by dialog_filter for the file
// dialogs.
constexpr std::string_view kTextModelFilter =
    "KIV Text_model Files (*.kim)|*.kim|All Files (*.*)|*.*||";
constexpr const char* kTextModelExtension = ".KIM";

} // namespace

TextView* MainWindow::new_document() {
    // The counter is pre-incremented, so untitled documents are named KIV1, KIV2 and so on. A
    // number is never reused in this window's lifetime.
    TextView* view = add_view(QStringLiteral("KIV%1").arg(++untitled_count_));
    pending_document_ = view;
    return view;
}

TextView* MainWindow::add_view(const QString& untitled_title) {
    auto* view = new TextView;
    view->set_untitled_title(untitled_title);
    QMdiSubWindow* frame = add_frame(view, QSize(640, 420));
    frame->installEventFilter(this);
    const auto show_title = [frame, view] {
        // The "[*]" placeholder lets Qt show a modification mark whenever setWindowModified(true)
        // is set by the connection below.
        frame->setWindowTitle(view->title() + QStringLiteral("[*]"));
    };
    show_title();
    connect(view, &TextView::title_changed, frame, show_title);
    connect(view->document(), &QTextDocument::modificationChanged, frame,
            &QWidget::setWindowModified);
    connect(view, &TextView::caret_moved, this,
            [this](int row, int column) { caret_pane_->setText(caret_text(row, column)); });
    view->setFocus();
    return view;
}

TextView* MainWindow::open_document(const QString& path) {
    // Absolute paths are compared, so relative and absolute spellings of one file match. An
    // already open file is activated instead of being loaded twice.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (QMdiSubWindow* frame : mdi_->subWindowList()) {
        auto* view = qobject_cast<TextView*>(frame->widget());
        // Untitled views have an empty path and never match.
        if (view && !view->path().isEmpty() &&
            QFileInfo(view->path()).absoluteFilePath() == wanted) {
            mdi_->setActiveSubWindow(frame);
            return view;
        }
    }
    TextView* view = add_view(QString());
    QString problem;
    if (!view->load(wanted, problem)) {
        // The view's parent is its MDI frame; closing it removes the window that failed to load
        // before the error is shown.
        view->parentWidget()->close();
        ask(QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(wanted), problem),
            Icon::Error);
        return nullptr;
    }
    pending_document_ = view;
    return view;
}

void MainWindow::file_new() {
    new_document();
}

void MainWindow::file_open() {
    const QString path = prompter_.open_file(
        {QStringLiteral("Open"), dialog_filter(kTextModelFilter), QString(), QDir::currentPath()});
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) open_document(path);
}

void MainWindow::file_close() {
    if (QMdiSubWindow* frame = mdi_->activeSubWindow()) frame->close();
}

void MainWindow::file_save() {
    // A name is asked for only when the document has never been saved.
    if (TextView* view = active_view()) save_view(*view, view->path().isEmpty());
}

void MainWindow::file_save_as() {
    if (TextView* view = active_view()) save_view(*view, true);
}

bool MainWindow::save_view(TextView& view, bool ask_name) {
    QString path = view.path();
    if (ask_name) {
        QString name = view.title();
        // For example, the title KIV1 is suggested as KIV1.KIM; a title that already has a suffix
        // is kept.
        if (QFileInfo(name).suffix().isEmpty()) name += QLatin1String(kTextModelExtension);
        const QString folder =
            path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
        path = prompter_.save_file(
            {QStringLiteral("Save As"), dialog_filter(kTextModelFilter), name, folder});
        // A cancelled dialog writes nothing and reports failure to callers such as may_close.
        if (path.isEmpty()) return false;
    }
    QString problem;
    if (!view.save(path, problem)) {
        ask(QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(path), problem),
            Icon::Error);
        return false;
    }
    return true;
}

bool MainWindow::may_close(TextView& view) {
    // Unmodified documents close without asking.
    if (!view.document()->isModified()) return true;
    switch (ask(QStringLiteral("Save changes to %1?").arg(view.title()), Icon::Warning,
                Buttons::YesNoCancel)) {
    case Answer::Yes:
        // Closing goes ahead only if the save succeeded; No discards the changes, and Cancel or
        // any other answer keeps the window open.
        return save_view(view, view.path().isEmpty());
    case Answer::No:
        return true;
    default:
        return false;
    }
}

void MainWindow::edit_undo() {
    if (TextView* view = active_view()) view->undo();
}

void MainWindow::edit_cut() {
    if (TextView* view = active_view()) view->cut();
}

void MainWindow::edit_copy() {
    if (TextView* view = active_view()) view->copy();
}

void MainWindow::edit_paste() {
    if (TextView* view = active_view()) view->paste();
}

} // namespace kiv::shell
