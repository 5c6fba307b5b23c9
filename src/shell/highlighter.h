// Syntax colouring of the Text_model: block-type keywords blue, preprocessor words red, comments
// green, everything else black.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <string_view>
#include <vector>

namespace kiv::shell {

enum class TokenFormat { Normal, Keyword, Directive, Comment };

struct ColourSpan {
    int start = 0;
    int length = 0;
    TokenFormat format = TokenFormat::Normal;
};

// The coloured pieces of one line, left to right; what no piece covers is normal text. Tokens are
// split at the delimiters "() =;:,\t\n\r.%", and for colouring also at "#" and "{", so that the
// word of "#include" is found.
std::vector<ColourSpan> colour_line(std::string_view line);

class ModelHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
  public:
    explicit ModelHighlighter(QTextDocument* document);

  protected:
    void highlightBlock(const QString& text) override;

  private:
    QTextCharFormat keyword_;
    QTextCharFormat directive_;
    QTextCharFormat comment_;
};

} // namespace kiv::shell
