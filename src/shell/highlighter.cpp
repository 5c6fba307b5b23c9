// The colouring rules of the Text_model editor.
#include "shell/highlighter.h"

#include "model/catalogue.h"

namespace kiv::shell {

namespace {

constexpr std::string_view kDelimiters = "() =;:,\t\n\r.%";
constexpr std::string_view kWordBreaks = "#{";

// Keywords are checked before the two directive words, so a word that `keyword_lookup` finds (a
// result of 0 or more) is coloured as a keyword even if it also matches "include" or "define".
TokenFormat token_format(std::string_view token) {
    if (keyword_lookup(token) >= 0) return TokenFormat::Keyword;
    if (names_equal(token, "include") || names_equal(token, "define"))
        return TokenFormat::Directive;
    return TokenFormat::Normal;
}

} // namespace

std::vector<ColourSpan> colour_line(std::string_view line) {
    std::vector<ColourSpan> spans;
    // The comment starts at the first '%', and `min` turns the npos of a line without one into the
    // line's length. For "GAIN g; % x", `comment` is 8, and words are only looked for in the first
    // 8 characters.
    const size_t comment = std::min(line.find('%'), line.size());
    size_t start = 0;
    // Single delimiter or word-break characters are stepped over. Each run of other characters up
    // to the next one, or up to the comment, is one token.
    while (start < comment) {
        const char c = line[start];
        if (kDelimiters.find(c) != std::string_view::npos ||
            kWordBreaks.find(c) != std::string_view::npos) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < comment && kDelimiters.find(line[end]) == std::string_view::npos &&
               kWordBreaks.find(line[end]) == std::string_view::npos)
            ++end;
        // Only keyword and directive tokens get a span; normal words add nothing, so the spans
        // leave gaps.
        if (const TokenFormat format = token_format(line.substr(start, end - start));
            format != TokenFormat::Normal)
            spans.push_back({int(start), int(end - start), format});
        start = end;
    }
    // The comment span runs from the '%' to the end of the line, delimiters included.
    if (comment < line.size())
        spans.push_back({int(comment), int(line.size() - comment), TokenFormat::Comment});
    return spans;
}

ModelHighlighter::ModelHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    keyword_.setForeground(QColor(0, 0, 255));
    directive_.setForeground(QColor(255, 0, 0));
    comment_.setForeground(QColor(0, 140, 0));
}

void ModelHighlighter::highlightBlock(const QString& text) {
    // Latin-1 gives one byte per QChar, so the byte offsets in the spans are also the character
    // positions that `setFormat` needs.
    const QByteArray line = text.toLatin1();
    for (const ColourSpan& span :
         colour_line(std::string_view(line.constData(), size_t(line.size())))) {
        switch (span.format) {
        case TokenFormat::Keyword:
            setFormat(span.start, span.length, keyword_);
            break;
        case TokenFormat::Directive:
            setFormat(span.start, span.length, directive_);
            break;
        case TokenFormat::Comment:
            setFormat(span.start, span.length, comment_);
            break;
        // `colour_line` never produces Normal spans; this case only completes the switch.
        case TokenFormat::Normal:
            break;
        }
    }
}

} // namespace kiv::shell
