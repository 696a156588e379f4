#pragma once
// Syntax colouring of the query editors: SQL for the target, the shell query form for MongoDB.
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

namespace quarnel {

class TSqlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
  public:
    enum class Language { Sql, MongoShell };
    TSqlHighlighter(QTextDocument* document, Language language);

  protected:
    void highlightBlock(const QString& text) override;

  private:
    struct Rule {
        QRegularExpression pattern;
        QTextCharFormat format;
    };
    QVector<Rule> rules_;
    QTextCharFormat comment_;
    Language language_;
};

}  // namespace quarnel
