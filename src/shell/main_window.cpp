// The main window's construction: menus, toolbar, status bar, tree bars and frames.
#include "shell/main_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QDockWidget>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "shell/drag_tree.h"
#include "shell/message_window.h"
#include "shell/qt_host.h"
#include "shell/text_view.h"
#include "workspace/workspace.h"

namespace kiv::shell {

// The order of the create calls matters. The trees come first because the toolbar step adds their
// dock toggles to the View menu. The menus come before the toolbar because the toolbar looks up
// its buttons and the View menu by object name.
MainWindow::MainWindow(Workspace& workspace, QtHost& host, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent), ws_(workspace), host_(host), prompter_(prompter) {
    setWindowTitle(QStringLiteral("KIV"));
    mdi_ = new QMdiArea(this);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    create_trees();
    create_menus();
    create_toolbar();
    create_status_bar();
    // Activating another frame, or none, re-evaluates which document commands are enabled and
    // refreshes the caret and OVR panes.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { update_commands(); });
    // Host messages are added to the Message Window, which is opened (or created) and raised but
    // not cleared.
    connect(&host_, &QtHost::message_text, this,
            [this](std::string_view text) { open_message_window(false).append(text); });
    connect(&host_, &QtHost::compile_progress, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    // At start there is no active frame, so this first call disables every document command.
    update_commands();
}

MainWindow::~MainWindow() {
    // The frames outlive this part of the window: their closing and activation reach it no more.
    disconnect(mdi_, nullptr, this, nullptr);
    for (QMdiSubWindow* frame : mdi_->subWindowList()) frame->removeEventFilter(this);
}

// `findChild` searches all descendants by object name and gives nullptr when no child has that
// name.
QAction* MainWindow::command(const QString& name) const {
    return findChild<QAction*>(name);
}

// Each command is a child of the window carrying its object name, which is how `command()` and the
// toolbar find it later.
QAction* MainWindow::add_command(QMenu* menu, const char* name, const QString& text,
                                 void (MainWindow::*slot)(), const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    // A command that is not built yet stays in its menu, disabled.
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    else
        action->setEnabled(false);
    menu->addAction(action);
    return action;
}

void MainWindow::create_menus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add_command(file, "file_new", QStringLiteral("&New"), &MainWindow::file_new, QKeySequence::New);
    add_command(file, "file_open", QStringLiteral("&Open..."), &MainWindow::file_open,
                QKeySequence::Open);
    // `document_commands_` collects the commands that need an active document; `update_commands`
    // enables or disables them all together.
    document_commands_ << add_command(file, "file_close", QStringLiteral("&Close"),
                                      &MainWindow::file_close);
    document_commands_ << add_command(file, "file_save", QStringLiteral("&Save"),
                                      &MainWindow::file_save, QKeySequence::Save);
    document_commands_ << add_command(file, "file_save_as", QStringLiteral("Save &As..."),
                                      &MainWindow::file_save_as);
    file->addSeparator();
    QMenu* open_special = file->addMenu(QStringLiteral("Open S&pecial"));
    // Commands added without a slot are disabled by `add_command`.
    add_command(open_special, "file_open_memories", QStringLiteral("Open &Memories.."));
    add_command(open_special, "file_open_parameters", QStringLiteral("Open &Parameters..."));
    add_command(open_special, "file_open_table", QStringLiteral("Open &Table..."));
    add_command(open_special, "file_load_initial_conditions",
                QStringLiteral("Load &Initial Conditions..."));
    add_command(open_special, "file_load_default_settings",
                QStringLiteral("Load &Default Settings"));
    QMenu* save_special = file->addMenu(QStringLiteral("Save Spe&cial"));
    add_command(save_special, "file_save_memories", QStringLiteral("Save &Memories.."));
    add_command(save_special, "file_save_parameters", QStringLiteral("Save &Parameters..."));
    add_command(save_special, "file_save_table", QStringLiteral("Save &Table..."));
    add_command(save_special, "file_save_initial_conditions",
                QStringLiteral("Save &Initial Conditions..."));
    add_command(save_special, "file_save_default_settings",
                QStringLiteral("Save &Default Settings..."));
    add_command(file, "file_print_settings", QStringLiteral("P&rint Settings..."));
    file->addSeparator();
    add_command(file, "file_print", QStringLiteral("&Print..."), nullptr, QKeySequence::Print);
    add_command(file, "file_print_setup", QStringLiteral("Print Set&up..."));
    file->addSeparator();
    add_command(file, "file_record_macro", QStringLiteral("Record &Macro..."));
    add_command(file, "file_stop_recording", QStringLiteral("Stop Recordin&g"));
    add_command(file, "file_playback_macro", QStringLiteral("Play&back Macro..."));
    file->addSeparator();
    // Exit is built by hand because its target is `QWidget::close`, not a `MainWindow` slot.
    // Closing goes through `closeEvent`, which can refuse.
    auto* exit = new QAction(QStringLiteral("E&xit"), this);
    exit->setObjectName(QStringLiteral("file_exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    file->addAction(exit);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    document_commands_ << add_command(edit, "edit_undo", QStringLiteral("&Undo"),
                                      &MainWindow::edit_undo, QKeySequence::Undo);
    edit->addSeparator();
    document_commands_ << add_command(edit, "edit_cut", QStringLiteral("Cu&t"),
                                      &MainWindow::edit_cut, QKeySequence::Cut);
    document_commands_ << add_command(edit, "edit_copy", QStringLiteral("&Copy"),
                                      &MainWindow::edit_copy, QKeySequence::Copy);
    document_commands_ << add_command(edit, "edit_paste", QStringLiteral("&Paste"),
                                      &MainWindow::edit_paste, QKeySequence::Paste);
    edit->addSeparator();
    add_command(edit, "edit_find", QStringLiteral("&Find..."), nullptr, QKeySequence::Find);
    add_command(edit, "edit_find_next", QStringLiteral("Find &Next"), nullptr,
                QKeySequence::FindNext);
    add_command(edit, "edit_replace", QStringLiteral("R&eplace..."), nullptr,
                QKeySequence::Replace);

    QMenu* data_menu = menuBar()->addMenu(QStringLiteral("&Data"));
    add_command(data_menu, "data_integration_parameters",
                QStringLiteral("&Integration Parameters..."),
                &MainWindow::data_integration_parameters);
    add_command(data_menu, "data_timers", QStringLiteral("&Timers..."), &MainWindow::data_timers);
    add_command(data_menu, "data_output", QStringLiteral("&Output Specification..."));
    add_command(data_menu, "data_table_definitions", QStringLiteral("T&able Definitions..."));

    QMenu* run = menuBar()->addMenu(QStringLiteral("&Run"));
    document_commands_ << add_command(run, "run_compile", QStringLiteral("&Compile"),
                                      &MainWindow::run_compile, Qt::Key_F7);
    // Run, Continue and the other run commands are not document commands, so they stay enabled
    // when no document is active.
    add_command(run, "run_run", QStringLiteral("&Run"), &MainWindow::run_run, Qt::Key_F5);
    add_command(run, "run_endless", QStringLiteral("Run &Endless"), &MainWindow::run_endless);
    add_command(run, "run_continue", QStringLiteral("C&ontinue"), &MainWindow::run_continue,
                Qt::Key_F6);
    add_command(run, "run_continue_endless", QStringLiteral("Continue E&ndless"),
                &MainWindow::run_continue_endless);
    add_command(run, "run_no_erase", QStringLiteral("Run No-Erase"))
        ->setStatusTip(QStringLiteral("Run without erasing the previous screen"));
    add_command(run, "run_continue_no_erase", QStringLiteral("Continue No-Erase"))
        ->setStatusTip(QStringLiteral("Continue without erasing the previous screen"));
    run->addSeparator();
    add_command(run, "run_rf_variables", QStringLiteral("RF &variables..."));
    add_command(run, "run_to_file", QStringLiteral("Run to &File"));
    run->addSeparator();
    add_command(run, "run_define_initial_condition", QStringLiteral("&Define Initial Condition"));
    add_command(run, "run_clear_user_blocks", QStringLiteral("Clear &USR blocks"),
                &MainWindow::run_clear_user_blocks);

    QMenu* optimisation = menuBar()->addMenu(QStringLiteral("O&ptimization"));
    add_command(optimisation, "optimization_data", QStringLiteral("Optimization &Data..."));
    add_command(optimisation, "optimization_variables",
                QStringLiteral("&Variables to Optimize..."));
    add_command(optimisation, "optimization_start", QStringLiteral("&Start Optimization"));
    add_command(optimisation, "optimization_continue", QStringLiteral("&Continue Optimization"));
    add_command(optimisation, "optimization_transfer", QStringLiteral("&Transfer Optimal Values"));

    QMenu* show = menuBar()->addMenu(QStringLiteral("&Show"));
    add_command(show, "show_assigned_memories", QStringLiteral("&Assigned Memories"));
    add_command(show, "show_all_memories", QStringLiteral("A&ll Memories"));
    add_command(show, "show_autoscale", QStringLiteral("Autoscale &now"));
    add_command(show, "show_block_outputs", QStringLiteral("&Block Outputs"),
                &MainWindow::show_block_outputs);

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    add_command(options, "options_properties", QStringLiteral("&Properties"));
    add_command(options, "options_figure_settings", QStringLiteral("Figure &Settings"));
    add_command(options, "options_figure_text", QStringLiteral("Figure &Text"));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // The View menu stays empty here and gets an object name; `create_toolbar` finds it by that
    // name and fills it.
    view->setObjectName(QStringLiteral("view_menu"));

    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    add_command(window, "window_new_window", QStringLiteral("&New Window"));
    add_command(window, "window_new_figure", QStringLiteral("New &Figure"));
    add_command(window, "window_cascade", QStringLiteral("&Cascade"), &MainWindow::window_cascade);
    add_command(window, "window_tile", QStringLiteral("&Tile"), &MainWindow::window_tile);
    add_command(window, "window_arrange_icons", QStringLiteral("&Arrange Icons"));
    add_command(window, "window_split", QStringLiteral("&Split"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add_command(help, "help_topics", QStringLiteral("&Help Topics"));
    add_command(help, "help_contents", QStringLiteral("Help &Contents"));
    add_command(help, "help_about", QStringLiteral("&About KIV..."));
}

void MainWindow::create_toolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("toolbar"));
    // A null name is a separator.
    const char* const buttons[] = {"file_new",
                                   "file_open",
                                   "file_save",
                                   nullptr,
                                   "edit_cut",
                                   "edit_copy",
                                   "edit_paste",
                                   nullptr,
                                   "run_compile",
                                   "run_run",
                                   "run_continue",
                                   nullptr,
                                   "data_integration_parameters",
                                   "show_block_outputs"};
    // Each name must belong to a command that `create_menus` has already made; otherwise
    // `command()` returns nullptr and that is what is added.
    for (const char* name : buttons) {
        if (name)
            bar->addAction(command(QLatin1String(name)));
        else
            bar->addSeparator();
    }
    QMenu* view = findChild<QMenu*>(QStringLiteral("view_menu"));
    // The toolbar's own toggle action is checkable and hides or shows the bar.
    QAction* toggle = bar->toggleViewAction();
    toggle->setObjectName(QStringLiteral("view_toolbar"));
    toggle->setText(QStringLiteral("&Toolbar"));
    view->addAction(toggle);
    auto* status = new QAction(QStringLiteral("&Status Bar"), this);
    status->setObjectName(QStringLiteral("view_status_bar"));
    status->setCheckable(true);
    status->setChecked(true);
    // The status action starts checked because the status bar starts visible, and it keeps the
    // bar's visibility in step with its check mark.
    connect(status, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    view->addAction(status);
    // The dock toggles exist only because `create_trees` ran before this, and they appear in the
    // order `findChildren` gives.
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        view->addAction(dock->toggleViewAction());
}

void MainWindow::create_status_bar() {
    caret_pane_ = new QLabel(caret_text(1, 1));
    statusBar()->addPermanentWidget(caret_pane_);
    // Six panes are made, but only the OVR pane is kept in a field; this code never lights the
    // others.
    for (const char* key : {"EXT", "CAP", "NUM", "SCRL", "OVR", "REC"}) {
        auto* pane = new QLabel(QLatin1String(key));
        pane->setObjectName(QStringLiteral("pane_") + QLatin1String(key));
        // A pane is lit only while its state is on; it keeps room for its whole text.
        pane->setEnabled(false);
        pane->setAlignment(Qt::AlignCenter);
        // The minimum width is the text's width plus 12 pixels, so the pane keeps its size whether
        // it is lit or not.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 12);
        statusBar()->addPermanentWidget(pane);
        if (QLatin1String(key) == QLatin1String("OVR")) overwrite_pane_ = pane;
    }
    statusBar()->showMessage(QStringLiteral("Ready"));
}

void MainWindow::create_trees() {
    // Each tree bar is a `DragTree` inside a dock at the given side. The dock's toggle action is
    // named and labelled for the View menu, which `create_toolbar` adds it to.
    const auto add_dock = [this](const QString& title, const char* name, const char* toggle_name,
                                 const QString& toggle_text, Qt::DockWidgetArea area) {
        auto* dock = new QDockWidget(title, this);
        dock->setObjectName(QLatin1String(name));
        auto* tree = new DragTree(dock);
        dock->setWidget(tree);
        addDockWidget(area, dock);
        dock->toggleViewAction()->setObjectName(QLatin1String(toggle_name));
        dock->toggleViewAction()->setText(toggle_text);
        return tree;
    };
    structure_tree_ = add_dock(QStringLiteral("KIV Model Structure"), "model_structure_bar",
                               "view_model_structure", QStringLiteral("&Model Structure"),
                               Qt::LeftDockWidgetArea);
    template_tree_ =
        add_dock(QStringLiteral("KIV Block Templates"), "block_templates_bar", "view_templates",
                 QStringLiteral("T&emplates"), Qt::LeftDockWidgetArea);
    // The template tree is filled once, at construction. The structure tree is filled from the
    // Model separately, through `fill_structure_tree`.
    fill_template_tree(*template_tree_);
}

void MainWindow::fill_structure_tree() {
    // The structure tree is rebuilt from the workspace's current Model.
    shell::fill_structure_tree(*structure_tree_, ws_.model);
}

void MainWindow::update_commands() {
    TextView* view = active_view();
    // A document command is enabled only while the active frame holds a `TextView`.
    for (QAction* action : document_commands_) action->setEnabled(view != nullptr);
    // With no view active, the caret and OVR panes keep the values they last showed.
    if (view) {
        const QTextCursor cursor = view->textCursor();
        caret_pane_->setText(caret_text(cursor.blockNumber() + 1, cursor.positionInBlock() + 1));
        overwrite_pane_->setEnabled(view->overwriteMode());
    }
}

TextView* MainWindow::active_view() const {
    QMdiSubWindow* frame = mdi_->activeSubWindow();
    // The active frame may hold the Message Window or a listing; `qobject_cast` then gives
    // nullptr, as it does for no frame at all.
    return frame ? qobject_cast<TextView*>(frame->widget()) : nullptr;
}

// Every frame is deleted when it closes, together with its widget, so the `QPointer` fields that
// refer to frames or their widgets become null.
QMdiSubWindow* MainWindow::add_frame(QWidget* widget, QSize size) {
    QMdiSubWindow* frame = mdi_->addSubWindow(widget);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // Sized before it is shown, then kept inside the area, so that no part of it is out of sight.
    const QSize area = mdi_->viewport()->size();
    // `boundedTo` shrinks each side separately. A 600×300 request in a 500×400 viewport becomes
    // 500×300.
    frame->resize(size.boundedTo(area));
    frame->show();
    const QRect placed = frame->geometry();
    // The position is clamped into the viewport. For an 800-wide viewport, a 600-wide frame placed
    // at x 350 moves to min(350, 200) = 200. When the frame is wider than the area, `max` keeps it
    // at 0.
    frame->move(std::max(0, std::min(placed.x(), area.width() - placed.width())),
                std::max(0, std::min(placed.y(), area.height() - placed.height())));
    return frame;
}

Answer MainWindow::ask(const QString& text, Icon icon, Buttons buttons) {
    return prompter_.message(text, icon, buttons);
}

void MainWindow::mark_model_document_modified() {
    // Nothing happens when no model document is set or it has been closed.
    if (model_document_) model_document_->document()->setModified(true);
}

// The Message Window is created on first use. `clear` only matters for one that already exists,
// since a new window starts empty.
MessageWindow& MainWindow::open_message_window(bool clear) {
    if (!message_window_) {
        message_window_ = new MessageWindow;
        add_frame(message_window_, QSize(600, 300));
    } else if (clear) {
        message_window_->clear();
    }
    // After `addSubWindow` the window's parent is its frame, so each call activates and raises the
    // frame. If the user closed it, the delete-on-close left `message_window_` null, and a new one
    // is made.
    QWidget* frame = message_window_->parentWidget();
    mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frame));
    frame->raise();
    return *message_window_;
}

// A listing of the same kind that is still open is closed first, and the new frame is stored
// through the same reference, so at most one listing of each kind exists. The listing copies the
// workspace messages as they are now.
void MainWindow::show_listing(QPointer<QMdiSubWindow>& frame, const QString& title,
                              TextView* view) {
    if (frame) frame->close();
    auto* listing = new ErrorListing(ws_.messages);
    listing->setWindowTitle(title);
    if (view) {
        // The `QPointer` lets a click on the listing after the view has closed do nothing instead
        // of reaching a deleted view.
        QPointer<TextView> target = view;
        connect(listing, &ErrorListing::place, this, [this, target](int position) {
            if (!target) return;
            // The view's frame is activated before the caret is placed, so the user sees the
            // position that was jumped to.
            mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(target->parentWidget()));
            target->place_at(position);
        });
    }
    // The caller's member is updated in place; it later becomes null when this listing's frame is
    // closed.
    frame = add_frame(listing, QSize(500, 200));
}

void MainWindow::window_cascade() {
    mdi_->cascadeSubWindows();
}

void MainWindow::window_tile() {
    mdi_->tileSubWindows();
}

// Only the close events of frames holding a `TextView` can be refused. Other frames, and every
// other event, go on to the default handling.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A document's frame closes only when its changes are saved or given up.
    if (event->type() == QEvent::Close) {
        auto* frame = qobject_cast<QMdiSubWindow*>(watched);
        auto* view = frame ? qobject_cast<TextView*>(frame->widget()) : nullptr;
        if (view && !may_close(*view)) {
            // Returning true after ignoring the event stops the close, so the frame and its
            // document stay open.
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Documents are asked in frame-list order. The first one that may not close stops the whole
// application close, and the documents after it are not asked.
void MainWindow::closeEvent(QCloseEvent* event) {
    for (QMdiSubWindow* frame : mdi_->subWindowList()) {
        auto* view = qobject_cast<TextView*>(frame->widget());
        if (view && !may_close(*view)) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

} // namespace kiv::shell
