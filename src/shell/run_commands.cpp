// Compile, the model-state check and the run commands.
#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "blocks/categories.h"
#include "documents/reports.h"
#include "engine/run_driver.h"
#include "run_data/run_state.h"
#include "shell/main_window.h"
#include "shell/message_window.h"
#include "shell/qt_host.h"
#include "shell/text_view.h"
#include "workspace/workspace.h"

namespace kiv::shell {

bool MainWindow::compile(TextView& view) {
    // The model folder is the document's own folder, or the working directory for a document that
    // has not been saved; it is handed to the compiler.
    ws_.model_folder = view.path().isEmpty() ? QDir::currentPath().toStdString()
                                             : QFileInfo(view.path()).absolutePath().toStdString();
    StringTextModel source(view.model_text());
    // The returned status is not used; success is judged from the message count instead.
    static_cast<void>(compile_model(ws_, source, ws_.model_folder));
    compile_message_count_ = ws_.messages.size();
    model_document_ = &view;
    if (pending_document_ == &view) pending_document_ = nullptr;
    view.set_model_current(true);
    // A new Model invalidates any earlier run, so Continue is refused until the next Run.
    run_done_ = false;
    fill_structure_tree();
    if (compile_listing_) compile_listing_->close();
    if (compile_message_count_ == 0) return true;
    show_listing(compile_listing_, QStringLiteral("Compilation errors - ") + view.title(), &view);
    // The editor shows the first statement in error.
    for (const Message& message : ws_.messages.entries()) {
        // Messages without a position, or with a source named, are passed over.
        if (message.position >= 0 && message.source.empty()) {
            mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view.parentWidget()));
            view.place_at(message.position);
            break;
        }
    }
    return false;
}

// The state comes from the compiled document if there is one, else from a pending document
// (FromPending even when compiling is declined), else from a Data_model compiled on its own.
// Errors left by the last compilation override all of these, including when the user declines to
// compile.
ModelState MainWindow::check_model_state() {
    const auto compile_when_asked = [this](TextView& view) {
        // With auto_compile set no question is asked; a No keeps the old Model and its error
        // count.
        if (!ws_.options.auto_compile && ask(QStringLiteral("The model is out of date. Compile?"),
                                             Icon::Question, Buttons::YesNo) != Answer::Yes)
            return;
        compile(view);
    };
    ModelState state = ModelState::Current;
    if (model_document_) {
        if (!model_document_->model_current()) compile_when_asked(*model_document_);
    } else if (pending_document_) {
        compile_when_asked(*pending_document_);
        state = ModelState::FromPending;
    } else if (!ws_.model.compiled) {
        // A Data_model read by itself runs without a document.
        ask(QStringLiteral("No Text_model and no Data_model present"));
        return ModelState::NoModel;
    }
    return compile_message_count_ != 0 ? ModelState::Errors : state;
}

void MainWindow::run_command(RunMode mode) {
    const ModelState state = check_model_state();
    if (state == ModelState::NoModel || state == ModelState::Errors) return;
    const bool continuing = mode == RunMode::Continue || mode == RunMode::ContinueEndless;
    // Continue needs a run of the current Model: FromPending means the Model has only just been
    // taken from a new document, and run_done_ is false after any compile.
    if (continuing && (state == ModelState::FromPending || !run_done_)) {
        ask(QStringLiteral("Continue not allowed before Run"));
        return;
    }
    if (!OutputSpecified(ws_.memories)) {
        ask(QStringLiteral("Output specification has not been entered"));
        return;
    }
    ws_.messages.clear();
    if (run_listing_) run_listing_->close();
    const bool table = ws_.options.output_mode == OutputMode::Table;
    if (table) open_message_window(!continuing);

    int flags = continuing ? kRunContinueMark : kRunFresh;
    if (mode == RunMode::RunEndless || mode == RunMode::ContinueEndless) flags |= kRunEndless;
    statusBar()->showMessage(QStringLiteral("Press the SPACE BAR to abort the simulation"));
    Status status = Status::Ok;
    {
        // The scope ends busy mode before the window is flushed and any boxes are shown, so that
        // they get input again; it also ends busy mode if RunModel throws.
        BusyScope busy(host_);
        status = RunModel(ws_, flags);
    }
    statusBar()->clearMessage();
    // Text appended near the end of the run may still be waiting for its timer; flushing now shows
    // it before any box appears.
    if (message_window_) message_window_->flush();
    mark_model_document_modified();
    // A status that is not a failure is reset to Ok; a failure stays for the commands that follow.
    if (!failed(ws_.status)) ws_.status = Status::Ok;
    run_done_ = true;

    if (!ws_.messages.empty()) {
        show_run_errors();
        return;
    }
    // A failed run has said why in the Message Window.
    if (table && !failed(status)) ask(QStringLiteral("Simulation Finished"), Icon::Information);
}

void MainWindow::show_run_errors() {
    // In Table mode the Message Window's sub-window is closed before the listing opens.
    if (ws_.options.output_mode == OutputMode::Table && message_window_)
        message_window_->parentWidget()->close();
    const QString title = model_document_ ? model_document_->title() : QStringLiteral("Data_model");
    show_listing(run_listing_, QStringLiteral("Run initialization errors - ") + title,
                 model_document_);
    // A full message list means initialisation stopped at the limit, which gets its own box after
    // the listing.
    if (ws_.messages.full())
        ask(QStringLiteral("Maximum number of errors exceeded\nRun initialization terminated"));
}

void MainWindow::run_compile() {
    if (TextView* view = active_view()) compile(*view);
}

void MainWindow::run_run() {
    run_command(RunMode::Run);
}

void MainWindow::run_endless() {
    if (ask(QStringLiteral("The run can only be stopped by pressing the SPACE BAR! Continue?"),
            Icon::Question, Buttons::YesNo) == Answer::Yes)
        run_command(RunMode::RunEndless);
}

void MainWindow::run_continue() {
    run_command(RunMode::Continue);
}

void MainWindow::run_continue_endless() {
    run_command(RunMode::ContinueEndless);
}

void MainWindow::run_clear_user_blocks() {
    clear_user_blocks(ws_);
}

void MainWindow::show_block_outputs() {
    open_message_window(false).append(block_outputs_listing(ws_));
}

} // namespace kiv::shell
