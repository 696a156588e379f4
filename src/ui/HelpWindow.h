#pragma once
// The program's help: bundled HTML pages shown in a window of their own, with a list of the
// pages beside the text. Every Help button and F1 opens the page that belongs to its window.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QListWidget;
class QPushButton;
class QTextBrowser;

namespace quarnel {

// The folder of the help pages: $QUARNEL_HELP_DIR when set, else share/quarnel/help next to
// the program's folder (<prefix>/bin/quarnel finds <prefix>/share/quarnel/help). Empty when
// none holds the contents page.
QString HelpFolder();

class THelpWindow : public QWidget {
    Q_OBJECT
  public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // "logon.html" or "logon.html#sqlite"; the contents page when the page does not exist.
    void ShowPage(const QString& page);
    // The page shown, without its folder ("logon.html#sqlite").
    QString CurrentPage() const;

    QListWidget* lstContents;
    QTextBrowser* browser;
    QPushButton* btnBack;
    QPushButton* btnForward;
    QPushButton* btnHome;
    QPushButton* btnClose;

    // The window of the process, made on first use.
    static THelpWindow& Instance();
    // The window when it has been made, else nullptr.
    static THelpWindow* Existing();

  private:
    void SelectContentsEntry();
    static QPointer<THelpWindow>& Slot();
};

// Shows the page in the help window and brings the window to the front.
void ShowHelp(const QString& page);
// The page of a window, asked when help is wanted (a window with tabs answers by its tab).
using THelpPage = std::function<QString()>;
// A "Help" button (mnemonic H) of `window` that shows the page.
QPushButton* NewHelpButton(QWidget* window, THelpPage page);
QPushButton* NewHelpButton(QWidget* window, const QString& page);
// F1 in the top-level `window` shows the page (one such key per window).
void AddHelpKey(QWidget* window, THelpPage page);

}  // namespace quarnel
