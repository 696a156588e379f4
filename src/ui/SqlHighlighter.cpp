/*
 * Colours query text one block (one line) at a time, for either SQL or the MongoDB shell form. The
 * constructor builds an ordered list of pattern and format rules for the chosen language.
 * highlightBlock applies every rule in that order, so a later rule repaints characters an earlier
 * one already coloured. It then paints block comments, whose open state is carried from line to
 * line through the block state.
 */
#include "ui/SqlHighlighter.h"

namespace quarnel {

TSqlHighlighter::TSqlHighlighter(QTextDocument* document, Language language)
    : QSyntaxHighlighter(document), language_(language) {
    QTextCharFormat keyword;
    keyword.setForeground(QColor(0, 0, 160));
    keyword.setFontWeight(QFont::Bold);
    QTextCharFormat string;
    string.setForeground(QColor(160, 0, 0));
    QTextCharFormat number;
    number.setForeground(QColor(0, 128, 128));
    QTextCharFormat special;
    special.setForeground(QColor(128, 0, 128));
    comment_.setForeground(QColor(0, 128, 0));
    comment_.setFontItalic(true);

    // SQL words match whole words and ignore case. The shell words are matched with case, so
    // "find" is a keyword but "Find" is not.
    if (language == Language::Sql) {
        static const char* words =
            "select|from|where|and|or|not|insert|into|values|update|set|delete|create|table|"
            "drop|alter|index|unique|primary|key|view|as|on|join|left|right|inner|outer|cross|"
            "group|by|order|having|limit|offset|union|all|distinct|null|is|in|like|between|"
            "exists|case|when|then|else|end|begin|commit|rollback|transaction|pragma|default|"
            "autoincrement|integer|text|real|blob|numeric|varchar|nvarchar|char|nchar|date|"
            "datetime|boolean|clob|ntext|replace|asc|desc|with|trigger|vacuum|define|count|"
            "sum|min|max|avg";
        rules_.append({QRegularExpression(QStringLiteral("\\b(%1)\\b").arg(QLatin1String(words)),
                                          QRegularExpression::CaseInsensitiveOption),
                       keyword});
        rules_.append({QRegularExpression(QStringLiteral("&&\\w+")), special});
        rules_.append({QRegularExpression(QStringLiteral("\\b\\d+(\\.\\d+)?\\b")), number});
        // Strings come after keywords and numbers, so a keyword or number inside quotes ends up
        // string-coloured.
        rules_.append({QRegularExpression(QStringLiteral("'[^']*'")), string});
        rules_.append({QRegularExpression(QStringLiteral("--[^\n]*")), comment_});
    } else {
        static const char* words =
            "db|find|findOne|limit|skip|sort|count|aggregate|distinct|true|false|null|"
            "ObjectId|ISODate|NumberLong|NumberInt";
        rules_.append(
            {QRegularExpression(QStringLiteral("\\b(%1)\\b").arg(QLatin1String(words))), keyword});
        rules_.append({QRegularExpression(QStringLiteral("\\$\\w+")), special});
        rules_.append({QRegularExpression(QStringLiteral("\\b\\d+(\\.\\d+)?\\b")), number});
        rules_.append({QRegularExpression(QStringLiteral("\"[^\"]*\"|'[^']*'")), string});
        rules_.append({QRegularExpression(QStringLiteral("//[^\n]*")), comment_});
    }
}

void TSqlHighlighter::highlightBlock(const QString& text) {
    for (const Rule& rule : rules_) {
        auto it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()),
                      rule.format);
        }
    }
    // Block comments may span lines.
    const QString open = QStringLiteral("/*"), close = QStringLiteral("*/");
    setCurrentBlockState(0);
    // A line that follows an open comment starts inside it, at column 0.
    int start = previousBlockState() == 1 ? 0 : static_cast<int>(text.indexOf(open));
    while (start >= 0) {
        const int end = static_cast<int>(text.indexOf(close, start));
        int length;
        if (end < 0) {
            setCurrentBlockState(1);
            length = static_cast<int>(text.length()) - start;
        } else {
            length = end - start + 2;
        }
        setFormat(start, length, comment_);
        // Searching resumes after the painted comment, so each of several comments on one line is
        // painted.
        start = static_cast<int>(text.indexOf(open, start + length));
    }
}

}  // namespace quarnel
