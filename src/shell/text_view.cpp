// Loading, saving and the model mark of a Text_model document.
#include "shell/text_view.h"

#include <QFileInfo>
#include <QTextBlock>

#include "files/output_file.h"
#include "files/text_input.h"
#include "model/compiler.h"
#include "shell/highlighter.h"
#include "shell/prompter.h"

namespace kiv::shell {

TextView::TextView(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(default_window_font());
    set_coloring(true);
    // Rows and columns are sent counting from 1, while Qt counts both from 0.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const QTextCursor cursor = textCursor();
        Q_EMIT caret_moved(cursor.blockNumber() + 1, cursor.positionInBlock() + 1);
    });
}

QString TextView::title() const {
    return path_.isEmpty() ? untitled_title_ : QFileInfo(path_).fileName();
}

bool TextView::load(const QString& path, QString& problem) {
    std::string text;
    std::string why;
    if (!read_input_file(path.toStdString(), kMaxTextFileBytes, text, why)) {
        problem = from_latin1(why);
        return false;
    }
    const std::string normalised = normalise_line_ends(text);
    setPlainText(from_latin1(normalised));
    // Loading is not an edit: the document starts unmodified, and the Model is marked stale
    // because it was not compiled from this text.
    document()->setModified(false);
    set_model_current(false);
    path_ = path;
    Q_EMIT title_changed();
    return true;
}

bool TextView::save(const QString& path, QString& problem) {
    const std::string why = save_text_file(path.toStdString(), model_text());
    if (!why.empty()) {
        problem = from_latin1(why);
        return false;
    }
    document()->setModified(false);
    // The title signal is sent only when the path changes, so saving again to the same file does
    // not retitle the window.
    if (path_ != path) {
        path_ = path;
        Q_EMIT title_changed();
    }
    return true;
}

bool TextView::model_current() const {
    // Both tests are needed. The flag alone would survive an edit. The comparison alone would hold
    // before any compile, for example for an empty document that matches the empty stored text.
    return model_current_ && toPlainText() == compiled_text_;
}

void TextView::set_model_current(bool current) {
    model_current_ = current;
    compiled_text_ = current ? toPlainText() : QString();
}

std::string TextView::model_text() const {
    // toLatin1 turns each character outside Latin-1 into one '?', so byte offsets stay equal to
    // character positions.
    const QByteArray bytes = toPlainText().toLatin1();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

void TextView::place_at(int position) {
    QTextCursor cursor = textCursor();
    // characterCount counts the final paragraph separator, so a 10-character text gives 11. A
    // position of 50 is then clamped to 10, the end of the text, and a negative position is
    // clamped to 0.
    cursor.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    setTextCursor(cursor);
    ensureCursorVisible();
    setFocus();
}

void TextView::set_coloring(bool on) {
    // A call that asks for the state colouring is already in does nothing, so repeated calls never
    // make a second highlighter.
    if (on == (highlighter_ != nullptr)) return;
    if (on) {
        highlighter_ = new ModelHighlighter(document());
    } else {
        delete highlighter_;
        highlighter_ = nullptr;
    }
}

QFont default_window_font() {
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

QString caret_text(int row, int column) {
    return QStringLiteral("Row: %1, Col: %2").arg(row).arg(column);
}

} // namespace kiv::shell
