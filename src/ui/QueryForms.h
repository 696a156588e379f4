#pragma once
// The query windows: MongoDB shell queries, the target's SQL console ("Query") and the
// read-only data viewer ("View Data").
#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>

#include "ui/DataGrid.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QStatusBar;
class QTextEdit;
class QToolBar;

namespace quarnel {

class TMongoObjectFactory;
class TDBObjectFactory;

class TMongoQueryForm : public QWidget {
    Q_OBJECT
  public:
    explicit TMongoQueryForm(TMongoObjectFactory& factory, QWidget* parent = nullptr);

    // Runs the editor's text; errors are written into the result memo, never raised. A find
    // query shows its first page of documents, a count query its number.
    void Run();
    // The next and the previous page of the last find query.
    void NextPage();
    void PreviousPage();
    int Page() const { return page_; }
    // Documents per page.
    static constexpr int PageSize = 50;
    void OpenFile();
    void SaveFile();
    // Puts the text into the editor and runs it.
    void SetTextAndRun(const QString& text);
    // The window of a wizard: centred, modal, the text run at once.
    static void ShowModalWithText(TMongoObjectFactory& factory, const QString& text,
                                  QWidget* parent);
    qint64 LastDurationMs() const { return durationMs_; }

    QPlainTextEdit* edtQuery;
    QPlainTextEdit* memResult;
    QStatusBar* statusBar;
    QToolBar* toolBar;
    QAction* actOpen;
    QAction* actSave;
    QAction* actClear;
    QAction* actRun;
    QAction* actStop;
    QAction* actWordWrap;
    QAction* actPreviousPage;
    QAction* actNextPage;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Shows page `page` of the last find query.
    void ShowPage(int page);

    TMongoObjectFactory& factory_;
    qint64 durationMs_ = 0;
    std::string pagedText_;
    int page_ = 0;
};

// The list of recent SQL files (Software\Ostrane\Quarnel\SqlFileList).
class TSqlMruList {
  public:
    static void Add(const std::string& fileName);
    static std::vector<std::string> List();
};

class TSqlForm : public QWidget {
    Q_OBJECT
  public:
    explicit TSqlForm(TDBObjectFactory& factory, QWidget* parent = nullptr);
    ~TSqlForm() override;

    // "Run": the selected text, or the whole text, after DEFINE and "&&" substitution.
    void Run();
    void LoadFile(const QString& fileName);
    void OpenFile();
    void SaveFile();
    void CopyFromGrid();
    void PasteToGrid();
    // The text of the last run after substitution (DEFINE lines kept).
    const std::string& LastRunText() const { return lastRunText_; }
    // The information text as plain text.
    QString InformationText() const;
    bool ShowsGrid() const;

    QPlainTextEdit* edtSql;
    TDataGrid* grid;
    QTextEdit* memInfo;
    QStackedWidget* results;
    QStatusBar* statusBar;
    QToolBar* toolBar;
    QMenu* mnuRecent;
    QAction* actOpen;
    QAction* actSave;
    QAction* actClear;
    QAction* actRun;
    QAction* actStop;
    QAction* actWordWrap;
    QAction* actCopy;
    QAction* actPaste;

  private:
    void RunQuery(const std::string& text, bool count);
    void RunScript(const std::string& text);
    void ShowInfo(const QString& html);
    void AddInfoError(const QString& message);
    void CellClicked(int row, int column);
    void FillRecentMenu();

    TDBObjectFactory& factory_;
    std::string lastRunText_;
    qint64 startMs_ = 0;
};

// "View Data": a table's rows in pages of 50, with the record count when the catalogue
// allows it.
class TViewDataForm : public QDialog {
    Q_OBJECT
  public:
    TViewDataForm(TDBObjectFactory& factory, const std::string& sql, QWidget* parent = nullptr);
    ~TViewDataForm() override;

    TDataGrid* grid;
    QLabel* lblCount;
};

}  // namespace quarnel
