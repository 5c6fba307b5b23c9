// Appending to the Message Window and listing messages.
#include "shell/message_window.h"

#include <QScrollBar>
#include <QTimer>

#include "shell/prompter.h"
#include "shell/text_view.h"

namespace kiv::shell {

MessageWindow::MessageWindow(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(default_window_font());
    setWindowTitle(QStringLiteral("Message Window"));
}

// Text is gathered in `pending_` and inserted once per event-loop turn, so many appends during a
// compile cost one insert and one scroll.
void MessageWindow::append(std::string_view text) {
    pending_ += from_latin1(text);
    if (flush_queued_) return;
    flush_queued_ = true;
    // The zero timer takes this window as context, so a window deleted before the timer fires
    // receives no `flush`.
    QTimer::singleShot(0, this, &MessageWindow::flush);
}

void MessageWindow::flush() {
    flush_queued_ = false;
    if (pending_.isEmpty()) return;
    QTextCursor cursor(document());
    // Text always goes to the end, whatever the user's cursor is doing, and the view is then
    // scrolled to the bottom.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pending_);
    pending_.clear();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

ErrorListing::ErrorListing(const MessageList& messages, QWidget* parent) : QListWidget(parent) {
    // The listing copies the messages as they are at construction; later changes to the list do
    // not reach it.
    for (const Message& message : messages.entries()) {
        auto* item = new QListWidgetItem(from_latin1(message.text), this);
        // Positions in include files are not positions of this document's text.
        item->setData(Qt::UserRole, message.source.empty() ? message.position : -1);
    }
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Items stored as -1, from include files, emit nothing. Other items emit `place` with
        // their position in the document's text.
        if (const int position = item->data(Qt::UserRole).toInt(); position >= 0)
            Q_EMIT place(position);
    });
}

} // namespace kiv::shell
