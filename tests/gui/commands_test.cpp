// The command flow of the main window: the model-state check, the run command with its messages,
// compilation errors placed in the editor, and documents opened, saved and closed.
#include <QFile>
#include <QMdiSubWindow>

#include "shell/message_window.h"
#include "shell_fixture.h"

namespace kiv::shell {

namespace {

// A two-statement model that compiles without errors, shared by several tests and written back
// byte for byte by Save As.
constexpr const char* kModel = "x INT 1 par: 0;\ny GAIN x par: 2;\n";

// Collects the titles of the MDI subwindows, so error windows can be found by their titles.
QStringList frame_titles(const MainWindow& window) {
    QStringList titles;
    for (QMdiSubWindow* frame : window.documents()->subWindowList()) titles << frame->windowTitle();
    return titles;
}

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Each row: the documents there are, the settings, the commands and the answers, and then
    // the messages in order.
    void commands_say_what_they_do_data() {
        // The document column opens kModel, compiled compiles it first, edited appends a statement
        // afterwards so the model is out of date, and assigned assigns x and y as output.
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("compiled");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("auto_compile");
        QTest::addColumn<bool>("assigned");
        QTest::addColumn<QStringList>("commands");
        // Answers are queued in order for the fake prompter. Prompts are the texts it must have
        // shown, in order.
        QTest::addColumn<QList<int>>("answers"); // Answer values
        QTest::addColumn<QStringList>("prompts");

        const QString finished = QStringLiteral("Simulation Finished");
        const QString out_of_date = QStringLiteral("The model is out of date. Compile?");
        QTest::newRow("nothing to run")
            << false << false << false << true << true << QStringList{"run_run"} << QList<int>{}
            << QStringList{"No Text_model and no Data_model present"};
        // Without a prior compile, auto_compile lets the run compile and finish without asking
        // anything.
        QTest::newRow("run compiles at once")
            << true << false << false << true << true << QStringList{"run_run"} << QList<int>{}
            << QStringList{finished};
        QTest::newRow("continue before run")
            << true << true << false << true << true << QStringList{"run_continue"} << QList<int>{}
            << QStringList{"Continue not allowed before Run"};
        QTest::newRow("continue after run")
            << true << true << false << true << true << QStringList{"run_run", "run_continue"}
            << QList<int>{} << QStringList{finished, finished};
        QTest::newRow("no output assigned")
            << true << true << false << true << false << QStringList{"run_run"} << QList<int>{}
            << QStringList{"Output specification has not been entered"};
        // With auto_compile off and the text edited, the run asks first; answering No still runs
        // the model compiled earlier and finishes.
        QTest::newRow("out of date, not compiled, runs the old model")
            << true << true << true << false << true << QStringList{"run_run"}
            << QList<int>{int(Answer::No)} << QStringList{out_of_date, finished};
        QTest::newRow("out of date, compiled")
            << true << true << true << false << true << QStringList{"run_run"}
            << QList<int>{int(Answer::Yes)} << QStringList{out_of_date, finished};
        // The endless run warns first, and answering No leaves only that warning and starts no
        // run.
        QTest::newRow("endless answered no")
            << true << true << false << true << true << QStringList{"run_endless"}
            << QList<int>{int(Answer::No)}
            << QStringList{"The run can only be stopped by pressing the SPACE BAR! Continue?"};
    }
    void commands_say_what_they_do() {
        QFETCH(bool, document);
        QFETCH(bool, compiled);
        QFETCH(bool, edited);
        QFETCH(bool, auto_compile);
        QFETCH(bool, assigned);
        QFETCH(QStringList, commands);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, prompts);
        TempEnvironment temp;
        Shell shell;
        shell.workspace.options.auto_compile = auto_compile;
        // A final time of 0.5 is what the later check for ".5:" in the message window looks for,
        // written without a leading zero.
        shell.workspace.options.final_time = 0.5f;
        if (assigned) shell.assign({"x", "y"});
        if (document) {
            TextView* view = shell.document(QLatin1String(kModel));
            // compile returns whether it succeeded, and a failure stops this row.
            if (compiled) QVERIFY(shell.window.compile(*view));
            if (edited) view->appendPlainText(QStringLiteral("z GAIN y par: 1;"));
        }
        // The answers must be queued before any command is triggered, because each prompt consumes
        // the next answer.
        for (const int answer : answers) shell.prompter.answers.push_back(Answer(answer));
        for (const QString& name : commands) shell.trigger(name.toLatin1().constData());
        QCOMPARE(shell.prompter.texts(), prompts);
        // Rows ending in a finished run expect an information icon and a message window that
        // mentions the final time. Every other row expects no message window at all.
        if (prompts.endsWith(QStringLiteral("Simulation Finished"))) {
            QCOMPARE(shell.prompter.prompts.back().icon, Icon::Information);
            QVERIFY(shell.window.message_window()->toPlainText().contains(QStringLiteral(".5:")));
        } else {
            QVERIFY(!shell.window.message_window()); // refused before anything ran
        }
    }

    // An unknown input name gives no prompt. Instead, an errors window is titled after the
    // document, and the caret is moved to block 1, the second line, where the bad statement is.
    void compilation_errors_are_listed_and_the_editor_placed_on_the_statement() {
        TempEnvironment temp;
        Shell shell;
        shell.assign({"x"});
        TextView* view = shell.document(QStringLiteral("x INT 1 par: 0;\ny GAIN nowhere;\n"));
        shell.trigger("run_run");
        QCOMPARE(shell.prompter.texts(), QStringList());
        QVERIFY(frame_titles(shell.window).contains(QStringLiteral("Compilation errors - KIV1")));
        QCOMPARE(view->textCursor().blockNumber(), 1);
        screenshot(shell.window, QStringLiteral("compilation_errors"));
        // Errors stay errors until the text compiles.
        shell.trigger("run_run");
        QCOMPARE(shell.prompter.texts(), QStringList());
        view->setPlainText(QLatin1String(kModel));
        shell.trigger("run_run");
        QCOMPARE(shell.prompter.texts(), QStringList{"Simulation Finished"});
    }

    // With x and s assigned, the model's sampler refers to timer 2, so the run's initialisation
    // fails and lists its errors in a window instead of prompting.
    void a_failed_run_initialisation_is_listed_and_does_not_stop_the_next_run() {
        TempEnvironment temp;
        Shell shell;
        shell.assign({"x", "s"});
        // The sampler names timer 2, which does not exist yet.
        shell.document(QStringLiteral("x INT 1 par: 0;\ns ZZZ x par: 0 2;\n"));
        shell.trigger("run_run");
        QCOMPARE(shell.prompter.texts(), QStringList());
        QVERIFY(frame_titles(shell.window)
                    .contains(QStringLiteral("Run initialization errors - KIV1")));
        // Processes pending deleteLater calls, so a message window scheduled for deletion is
        // really gone before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shell.window.message_window());
        // Creating a second timer makes the sampler's reference valid, so the next run finishes.
        resize_timers(shell.workspace.run.timers, 2);
        shell.trigger("run_run");
        QCOMPARE(shell.prompter.texts(), QStringList{"Simulation Finished"});
        screenshot(shell.window, QStringLiteral("message_window"));
    }

    void the_space_bar_stops_an_endless_run_and_types_nothing() {
        TempEnvironment temp;
        Shell shell;
        shell.assign({"x"});
        TextView* view = shell.document(QLatin1String(kModel));
        // Yes answers the endless-run warning, so the run starts and only the posted space can end
        // it.
        shell.prompter.answers.push_back(Answer::Yes);
        // Delivered while the run processes events.
        QCoreApplication::postEvent(
            view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
        shell.trigger("run_endless");
        QVERIFY(shell.window.message_window()->toPlainText().contains(
            QStringLiteral("Run stopped by user.")));
        // The space stops the run without being typed into the model text.
        QCOMPARE(view->toPlainText(), QLatin1String(kModel));
        QVERIFY(view->document()->isModified()); // a run marks the model document
    }

    void save_as_writes_the_file_and_open_reads_it_back() {
        TempEnvironment temp;
        Shell shell;
        shell.document(QLatin1String(kModel));
        const QString path = temp.path(QStringLiteral("saved.kim"));
        // The queued path is returned by the fake file dialog in place of a user's choice.
        shell.prompter.files.push_back(path);
        shell.trigger("file_save_as");
        QCOMPARE(shell.prompter.file_requests.back().default_name, QStringLiteral("KIV1.KIM"));
        QCOMPARE(shell.prompter.file_requests.back().filter,
                 QStringLiteral("KIV Text_model Files (*.kim);;All Files (*.*)"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(kModel));
        // The "[*]" in the title is where the window shows its modified marker.
        QCOMPARE(frame_titles(shell.window), QStringList{"saved.kim[*]"});

        // A second Shell opens the saved file; the opened view also becomes the pending document.
        Shell other;
        other.prompter.files.push_back(path);
        other.trigger("file_open");
        QCOMPARE(other.window.active_view()->toPlainText(), QLatin1String(kModel));
        QCOMPARE(other.window.pending_document(), other.window.active_view());
        other.trigger("file_open"); // the same file again: no second window
        QCOMPARE(other.window.documents()->subWindowList().size(), 1);
    }

    void closing_an_edited_document_asks_first() {
        TempEnvironment temp;
        Shell shell;
        TextView* view = shell.document(QLatin1String(kModel));
        // Answers for both closes are queued; Cancel on the first keeps the document open.
        shell.prompter.answers = {Answer::Cancel, Answer::No};
        shell.trigger("file_close");
        QCOMPARE(shell.prompter.texts(), QStringList{"Save changes to KIV1?"});
        QCOMPARE(shell.window.documents()->subWindowList().size(), 1);
        QVERIFY(shell.window.compile(*view));
        shell.trigger("file_close");
        // The closed subwindow is deleted later, so posted deletions are processed before the
        // windows are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(shell.window.documents()->subWindowList().size(), 0);
        // The Model stays when its document goes.
        QVERIFY(!shell.window.model_document());
        QVERIFY(shell.workspace.model.compiled);
    }
};

} // namespace kiv::shell

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(kiv::shell::CommandsTest)
#include "commands_test.moc"
