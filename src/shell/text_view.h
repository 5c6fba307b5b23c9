// The editor of one Text_model document: its text, file, title and whether the current Model
// still matches it. Text is held with LF line ends and read and written as Latin-1 bytes, so a
// character position here is the position the compiler reports.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <string>

namespace kiv::shell {

class ModelHighlighter;

class TextView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TextView(QWidget* parent = nullptr);

    // The file name without its folder, or the untitled name of a new document.
    QString title() const;
    const QString& path() const { return path_; }
    void set_untitled_title(const QString& title) { untitled_title_ = title; }

    // Reads a file into the editor; false with why in problem when it cannot be read.
    bool load(const QString& path, QString& problem);
    // Writes the text to path, replacing the file only when the whole text was written, and
    // takes path as the document's file; false with why in problem.
    bool save(const QString& path, QString& problem);

    // The text as the compiler reads it.
    std::string model_text() const;

    // Whether the current Model was compiled from this text as it is now. Any edit clears it,
    // except edits made within a ModelCurrentScope; colouring is no edit.
    bool model_current() const;
    void set_model_current(bool current);

    // Puts the caret on a character position of the text and shows it.
    void place_at(int position);

    void set_coloring(bool on);

  Q_SIGNALS:
    void caret_moved(int row, int column);
    void title_changed();

  private:
    QString path_;
    QString untitled_title_;
    bool model_current_ = false;
    // The text the Model was compiled from: colouring changes formats, which a text edit
    // cannot tell from an edit of its characters.
    QString compiled_text_;
    ModelHighlighter* highlighter_ = nullptr;
};

// Edits of the system itself (written-back values) keep the Model current.
class ModelCurrentScope {
  public:
    explicit ModelCurrentScope(TextView& view) : view_(view), current_(view.model_current()) {}
    ~ModelCurrentScope() {
        if (current_) view_.set_model_current(true);
    }
    ModelCurrentScope(const ModelCurrentScope&) = delete;
    ModelCurrentScope& operator=(const ModelCurrentScope&) = delete;

  private:
    TextView& view_;
    bool current_;
};

// The face every text window starts with: "Courier", or the machine's fixed-pitch face.
QFont default_window_font();

// The status-bar text of a caret position: "Row: %d, Col: %d".
QString caret_text(int row, int column);

} // namespace kiv::shell
