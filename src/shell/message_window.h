// The Message Window, which receives a Table run's output and the reports, and the error
// listings of a compilation or a run initialisation.
#pragma once

#include <QListWidget>
#include <QPlainTextEdit>
#include <QString>
#include <string_view>

#include "model/message_list.h"

namespace kiv::shell {

class MessageWindow : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit MessageWindow(QWidget* parent = nullptr);

    // Text arrives in pieces that end their lines with LF; it is shown at the next flush, which
    // the window's own timer makes as soon as events are processed.
    void append(std::string_view text);
    void flush();

  private:
    QString pending_;
    bool flush_queued_ = false;
};

// One line per message; activating a message with a position asks for the editor to be placed
// on it.
class ErrorListing : public QListWidget {
    Q_OBJECT
  public:
    explicit ErrorListing(const MessageList& messages, QWidget* parent = nullptr);

  Q_SIGNALS:
    void place(int position);
};

} // namespace kiv::shell
