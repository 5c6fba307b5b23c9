// The running application's message boxes and file dialogs.
#include "shell/prompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace kiv::shell {

// Information and Warning map to their own icons; Error, and any value the two cases above do not
// name, gives Error.
Icon icon_of(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return Icon::Information;
    case MessageIcon::Warning:
        return Icon::Warning;
    case MessageIcon::Error:
        break;
    }
    return Icon::Error;
}

// The box is modal: exec() blocks until the box closes, and its result picks the answer. Ok has no
// case of its own and is answered by the default branch.
Answer QtPrompter::message(const QString& text, Icon icon, Buttons buttons) {
    QMessageBox box(parent_);
    box.setWindowTitle(QStringLiteral("KIV"));
    box.setText(text);
    switch (icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Reached by the Ok button and by any result the three cases above do not name; an Ok or
    // OkCancel box then answers Ok.
    default:
        // Closing a question's box answers its safest choice.
        if (buttons == Buttons::YesNoCancel) return Answer::Cancel;
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
}

namespace {

// With no folder the dialog starts from the bare default name; otherwise the two are joined with
// '/', so folder "models" and name "a.txt" give "models/a.txt".
QString start_path(const FileRequest& request) {
    if (request.folder.isEmpty()) return request.default_name;
    return request.folder + QLatin1Char('/') + request.default_name;
}

} // namespace

// The dialog's result is returned unchanged, so a cancelled dialog gives the empty string that the
// interface describes.
QString QtPrompter::open_file(const FileRequest& request) {
    return QFileDialog::getOpenFileName(parent_, request.title, start_path(request),
                                        request.filter);
}

QString QtPrompter::save_file(const FileRequest& request) {
    return QFileDialog::getSaveFileName(parent_, request.title, start_path(request),
                                        request.filter);
}

// For "Text (*.txt)|*.txt|All Files (*.*)|*.*||" the split gives six parts; i takes 0, 2 and 4,
// keeping "Text (*.txt)" and "All Files (*.*)" and skipping the empty last name. The patterns at
// odd indexes are dropped because each name already carries its own.
QString dialog_filter(std::string_view pattern_list) {
    const QStringList parts = from_latin1(pattern_list).split(QLatin1Char('|'));
    QStringList names;
    // Names and patterns alternate; the list ends with an empty pair.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty()) names << parts[i];
    return names.join(QStringLiteral(";;"));
}

} // namespace kiv::shell
