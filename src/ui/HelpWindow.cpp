/*
 * Shows the bundled help pages. HelpFolder finds the folder that holds index.html. THelpWindow is
 * one window per process, kept in a QPointer slot and made on first use; it pairs a contents list
 * with a QTextBrowser, and each change of source selects the matching contents entry. ShowHelp,
 * AddHelpKey and NewHelpButton connect other windows to it, asking their page function only when
 * help is wanted.
 */
#include "ui/HelpWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/ScreenFit.h"

namespace quarnel {

namespace {

// The pages in the order of the contents list.
struct THelpEntry {
    const char* page;
    const char* title;
};
// The order here is the order of the contents list; each page must be the bare file name, since
// SelectContentsEntry compares it with the file name of the page shown.
constexpr THelpEntry kContents[] = {
    {"index.html", "Getting started"},
    {"logon.html", "Logging on"},
    {"main-window.html", "The main window"},
    {"collection-to-table.html", "Collection To Table"},
    {"query-to-table.html", "Query To Table"},
    {"similar-collections.html", "Similar Collections To 1 Table"},
    {"collections-to-tables.html", "Collections To Tables"},
    {"wizard.html", "Steps of every conversion"},
    {"sessions.html", "Sessions"},
    {"command-line.html", "Command line and scheduling"},
    {"target-database.html", "The SQLite database"},
    {"troubleshooting.html", "Troubleshooting"},
};

const QString kIndex = QStringLiteral("index.html");

// A folder counts only when it holds the contents page, index.html.
bool HoldsHelp(const QString& folder) {
    return !folder.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + kIndex);
}

}  // namespace

// With the program in /opt/q/bin, the first candidate is /opt/q/share/quarnel/help and the second
// /opt/q/bin/share/quarnel/help; the environment folder wins when it holds index.html.
QString HelpFolder() {
    const QString env = qEnvironmentVariable("QUARNEL_HELP_DIR");
    if (HoldsHelp(env)) return QDir(env).absolutePath();
    const QString program = QCoreApplication::applicationDirPath();
    for (const QString& relative :
         {QStringLiteral("/../share/quarnel/help"), QStringLiteral("/share/quarnel/help")}) {
        const QString folder = QDir::cleanPath(program + relative);
        if (HoldsHelp(folder)) return folder;
    }
    return {};
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("THelpWindow"));
    setWindowTitle(QStringLiteral("Quarnel Help"));
    lstContents = new QListWidget(this);
    lstContents->setObjectName(QStringLiteral("lstContents"));
    for (const THelpEntry& entry : kContents) {
        auto* item = new QListWidgetItem(QString::fromLatin1(entry.title), lstContents);
        item->setData(Qt::UserRole, QString::fromLatin1(entry.page));
    }
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("browser"));
    browser->setOpenExternalLinks(true);
    // Only the folder found now; ShowPage looks for the folder again on each call and resets the
    // search path.
    browser->setSearchPaths({HelpFolder()});
    btnBack = new QPushButton(QStringLiteral("< &Back"), this);
    btnForward = new QPushButton(QStringLiteral("&Forward >"), this);
    btnHome = new QPushButton(QStringLiteral("&Contents"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnBack->setEnabled(false);
    btnForward->setEnabled(false);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(lstContents);
    splitter->addWidget(browser);
    splitter->setStretchFactor(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnBack);
    buttons->addWidget(btnForward);
    buttons->addWidget(btnHome);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);
    // The contents list shows its longest title whole.
    int widest = 0;
    for (int i = 0; i < lstContents->count(); ++i)
        widest = std::max(
            widest, lstContents->fontMetrics().horizontalAdvance(lstContents->item(i)->text()));
    const int listWidth =
        widest + 2 * lstContents->frameWidth() + lstContents->fontMetrics().averageCharWidth() * 3;
    lstContents->setMinimumWidth(listWidth);
    // The text area gets about 80 average characters; the window is four characters wider and 36
    // lines high.
    const int em = fontMetrics().averageCharWidth();
    splitter->setSizes({listWidth, em * 80});
    resize(listWidth + em * 84, fontMetrics().height() * 36);

    connect(btnBack, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(btnForward, &QPushButton::clicked, browser, &QTextBrowser::forward);
    connect(btnHome, &QPushButton::clicked, this, [this] { ShowPage(kIndex); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(browser, &QTextBrowser::backwardAvailable, btnBack, &QPushButton::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, btnForward, &QPushButton::setEnabled);
    // Links and Back/Forward change the source as well, so the list keeps following the page
    // shown.
    connect(browser, &QTextBrowser::sourceChanged, this, [this] { SelectContentsEntry(); });
    // Activation covers the keyboard and double-click, while the click connection reacts to a
    // single click.
    connect(lstContents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ShowPage(item->data(Qt::UserRole).toString()); });
    connect(lstContents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ShowPage(item->data(Qt::UserRole).toString()); });
    auto* closeKey = new QAction(this);
    closeKey->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(closeKey);
    connect(closeKey, &QAction::triggered, this, &QWidget::close);
}

// "logon.html#sqlite" splits into the file "logon.html" and the anchor "sqlite". A missing file
// falls back to index.html without the anchor; with no help folder, a message replaces the page.
void THelpWindow::ShowPage(const QString& page) {
    const QString folder = HelpFolder();
    const QString file = page.section(QLatin1Char('#'), 0, 0);
    const QString anchor = page.section(QLatin1Char('#'), 1);
    if (folder.isEmpty()) {
        browser->setHtml(QStringLiteral(
            "<h1>Help not found</h1><p>The help pages of Quarnel are missing. They belong in "
            "share/quarnel/help next to the folder of the program, or in the folder named by "
            "the QUARNEL_HELP_DIR environment variable.</p>"));
        return;
    }
    browser->setSearchPaths({folder});
    const QString path = folder + QLatin1Char('/') + file;
    QUrl url =
        QUrl::fromLocalFile(QFileInfo::exists(path) ? path : folder + QLatin1Char('/') + kIndex);
    if (!anchor.isEmpty() && QFileInfo::exists(path)) url.setFragment(anchor);
    browser->setSource(url);
}

// Only the file name is kept: "/x/help/logon.html" with fragment "sqlite" gives
// "logon.html#sqlite".
QString THelpWindow::CurrentPage() const {
    const QUrl url = browser->source();
    if (url.isEmpty()) return {};
    QString page = QFileInfo(url.toLocalFile()).fileName();
    if (url.hasFragment()) page += QLatin1Char('#') + url.fragment();
    return page;
}

// The list's signals are blocked while its row is set; a page reached by a link and absent from
// the contents leaves no entry selected.
void THelpWindow::SelectContentsEntry() {
    const QString file = CurrentPage().section(QLatin1Char('#'), 0, 0);
    const QSignalBlocker block(lstContents);
    for (int i = 0; i < lstContents->count(); ++i) {
        if (lstContents->item(i)->data(Qt::UserRole).toString() == file) {
            lstContents->setCurrentRow(i);
            return;
        }
    }
    lstContents->clearSelection();
}

// The QPointer becomes null when the window is destroyed, so Instance makes a new one on the next
// use.
QPointer<THelpWindow>& THelpWindow::Slot() {
    static QPointer<THelpWindow> window;
    return window;
}

THelpWindow& THelpWindow::Instance() {
    if (!Slot()) Slot() = new THelpWindow;
    return *Slot();
}

THelpWindow* THelpWindow::Existing() {
    return Slot().data();
}

// The window is fitted to the screen only when it is hidden, so a visible window keeps its place
// and size.
void ShowHelp(const QString& page) {
    THelpWindow& window = THelpWindow::Instance();
    window.ShowPage(page);
    if (!window.isVisible()) FitToScreen(&window);
    window.show();
    window.raise();
    window.activateWindow();
}

// The page function is called at each key press, so a window with tabs can answer with its current
// tab; the shortcut works anywhere in that top-level window.
void AddHelpKey(QWidget* window, THelpPage page) {
    auto* key = new QAction(window);
    key->setShortcut(QKeySequence::HelpContents);
    key->setShortcutContext(Qt::WindowShortcut);
    window->addAction(key);
    QObject::connect(key, &QAction::triggered, window, [page] { ShowHelp(page()); });
}

// Not auto-default, so Enter in a dialog does not press Help.
QPushButton* NewHelpButton(QWidget* window, THelpPage page) {
    auto* button = new QPushButton(QStringLiteral("&Help"), window);
    button->setObjectName(QStringLiteral("btnHelp"));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, window, [page] { ShowHelp(page()); });
    return button;
}

QPushButton* NewHelpButton(QWidget* window, const QString& page) {
    return NewHelpButton(window, [page] { return page; });
}

}  // namespace quarnel
