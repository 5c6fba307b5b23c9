// What the desktop tests share: a prompter that records and answers from a queue, a whole main
// window over its own workspace, and helpers to drive commands and modal dialogs.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>
#include <vector>

#include "shell/main_window.h"
#include "shell/qt_host.h"
#include "workspace/workspace.h"

namespace kiv::shell {

struct Prompt {
    QString text;
    Icon icon;
    Buttons buttons;
};

class TestPrompter : public Prompter {
  public:
    std::vector<Prompt> prompts;
    std::deque<Answer> answers; // the answers to questions, in order
    std::deque<QString> files;  // the paths the file dialogs answer, in order
    std::vector<FileRequest> file_requests;

    Answer message(const QString& text, Icon icon, Buttons buttons) override {
        prompts.push_back({text, icon, buttons});
        if (buttons == Buttons::Ok) return Answer::Ok;
        if (answers.empty()) return buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString open_file(const FileRequest& request) override { return next_file(request); }
    QString save_file(const FileRequest& request) override { return next_file(request); }

    QStringList texts() const {
        QStringList list;
        for (const Prompt& prompt : prompts) list << prompt.text;
        return list;
    }

  private:
    QString next_file(const FileRequest& request) {
        file_requests.push_back(request);
        if (files.empty()) return QString();
        const QString path = files.front();
        files.pop_front();
        return path;
    }
};

// A main window with everything it needs; temporary files go to a folder of the test's own.
class Shell {
  public:
    Shell() : host(prompter), workspace(host), window(workspace, host, prompter) {
        window.resize(1000, 700);
        window.show();
    }
    void trigger(const char* name) {
        QAction* action = window.command(QLatin1String(name));
        QVERIFY2(action, name);
        QVERIFY2(action->isEnabled(), name);
        action->trigger();
    }
    TextView* document(const QString& text) {
        TextView* view = window.new_document();
        view->insertPlainText(text); // typed: the document is modified
        return view;
    }
    // Assigns blocks to the first memories, as the output settings dialog does.
    void assign(std::initializer_list<const char*> names) {
        int memory = 0;
        for (const char* name : names)
            workspace.memories.records[size_t(memory++)].assigned_name = name;
    }

    TestPrompter prompter;
    QtHost host;
    Workspace workspace;
    MainWindow window;
};

// Runs fill on the modal dialog that the next statement opens, once its event loop runs.
inline void on_modal(std::function<void(QDialog&)> fill) {
    QTimer::singleShot(0, [fill] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        fill(*dialog);
    });
}

// A picture for a reviewer's eyes; never compared.
inline void screenshot(QWidget& widget, const QString& name) {
    QDir().mkpath(QStringLiteral(KIV_SCREENSHOTS));
    QVERIFY(
        widget.grab().save(QStringLiteral(KIV_SCREENSHOTS "/") + name + QStringLiteral(".png")));
}

// Temporary files of the workspace and the files a test writes live in one folder per test.
class TempEnvironment {
  public:
    TempEnvironment() { qputenv("TMP", dir.path().toLocal8Bit()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace kiv::shell
