// The main window: the documents in a multiple-document area, the menus with every command, the
// toolbar, the status bar, the two tree bars and the Message Window, and the shell's state
// around the one Model of the workspace.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <string_view>

#include "shell/message_window.h"
#include "shell/prompter.h"
#include "shell/text_view.h"

class QMdiSubWindow;
class QTreeWidget;

namespace kiv {
class Workspace;
}

namespace kiv::shell {

class QtHost;

// What the model-state check finds before a command that needs a Model.
enum class ModelState { Current = 1, FromPending = 2, NoModel = 3, Errors = 4 };

enum class RunMode { Run, RunEndless, Continue, ContinueEndless };

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(Workspace& workspace, QtHost& host, Prompter& prompter, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The command of the given object name (as the menus hold it).
    QAction* command(const QString& name) const;

    TextView* active_view() const;
    TextView* model_document() const { return model_document_; }
    TextView* pending_document() const { return pending_document_; }
    MessageWindow* message_window() const { return message_window_; }
    QMdiArea* documents() const { return mdi_; }
    QTreeWidget* structure_tree() const { return structure_tree_; }
    QTreeWidget* template_tree() const { return template_tree_; }

    TextView* new_document();
    // Opens a Text_model file as a document (or activates it when it is open already).
    TextView* open_document(const QString& path);

    // Compiles the document's text into the workspace's Model; the document becomes the model
    // document. Answers whether it compiled without messages.
    bool compile(TextView& view);

    ModelState check_model_state();
    void run_command(RunMode mode);

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QAction* add_command(QMenu* menu, const char* name, const QString& text,
                         void (MainWindow::*slot)() = nullptr,
                         const QKeySequence& shortcut = QKeySequence());
    void create_menus();
    void create_toolbar();
    void create_status_bar();
    void create_trees();
    void fill_structure_tree();
    void update_commands();

    QMdiSubWindow* add_frame(QWidget* widget, QSize size);
    TextView* add_view(const QString& untitled_title);
    void mark_model_document_modified();
    Answer ask(const QString& text, Icon icon = Icon::Warning, Buttons buttons = Buttons::Ok);

    // Document commands.
    void file_new();
    void file_open();
    void file_close();
    void file_save();
    void file_save_as();
    bool save_view(TextView& view, bool ask_name);
    bool may_close(TextView& view);

    // Editor commands on the active document.
    void edit_undo();
    void edit_cut();
    void edit_copy();
    void edit_paste();

    // Run commands.
    void run_compile();
    void run_run();
    void run_endless();
    void run_continue();
    void run_continue_endless();
    void run_clear_user_blocks();
    void show_block_outputs();
    void show_run_errors();

    void window_cascade();
    void window_tile();

    // Data dialogs.
    void data_integration_parameters();
    void data_timers();

    MessageWindow& open_message_window(bool clear);
    void show_listing(QPointer<QMdiSubWindow>& frame, const QString& title, TextView* view);

    Workspace& ws_;
    QtHost& host_;
    Prompter& prompter_;
    QMdiArea* mdi_ = nullptr;
    QTreeWidget* structure_tree_ = nullptr;
    QTreeWidget* template_tree_ = nullptr;
    QLabel* caret_pane_ = nullptr;
    QLabel* overwrite_pane_ = nullptr;
    QList<QAction*> document_commands_;

    QPointer<TextView> model_document_;
    QPointer<TextView> pending_document_;
    QPointer<MessageWindow> message_window_;
    QPointer<QMdiSubWindow> compile_listing_;
    QPointer<QMdiSubWindow> run_listing_;
    int compile_message_count_ = 0; // messages of the last compilation; 0 means success
    bool run_done_ = false;
    int untitled_count_ = 0;
};

} // namespace kiv::shell
