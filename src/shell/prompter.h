// Every message box, question and file dialog of the desktop goes through one prompter, so that
// the windows show them and the tests answer them.
#pragma once

#include <QString>
#include <string_view>

#include "host/host.h"

class QWidget;

namespace kiv::shell {

// Refusals and warnings carry Warning, notices Information, questions Question.
enum class Icon { Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

Icon icon_of(MessageIcon icon);

// A file dialog: its title, its filter in the dialog's own form ("Name (*.ext);;..."), the file
// name it starts with and the folder it opens in.
struct FileRequest {
    QString title;
    QString filter;
    QString default_name;
    QString folder;
};

class Prompter {
  public:
    virtual ~Prompter() = default;
    virtual Answer message(const QString& text, Icon icon, Buttons buttons = Buttons::Ok) = 0;
    // The chosen path, or "" when the user cancelled.
    virtual QString open_file(const FileRequest& request) = 0;
    virtual QString save_file(const FileRequest& request) = 0;
};

// The prompter of the running application: message boxes titled "KIV" and the platform's file
// dialogs, over the given window.
class QtPrompter : public Prompter {
  public:
    void set_parent(QWidget* parent) { parent_ = parent; }
    Answer message(const QString& text, Icon icon, Buttons buttons) override;
    QString open_file(const FileRequest& request) override;
    QString save_file(const FileRequest& request) override;

  private:
    QWidget* parent_ = nullptr;
};

// A filter written as "Name (*.ext)|*.ext|All Files (*.*)|*.*||" in the form the file dialogs
// take: "Name (*.ext);;All Files (*.*)".
QString dialog_filter(std::string_view pattern_list);

// Core texts are Latin-1 bytes, as the model text is.
inline QString from_latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace kiv::shell
