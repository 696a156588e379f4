/*
 * Provides the dialogs for creating a batch file that reruns a logon session, and for managing the
 * crontab tasks that run such files. TBatchFileDlg shows both sides' settings, takes the session,
 * log and batch file names and a schedule, and copies the names into the shared options before
 * each action. OK writes the batch file. The schedule button first checks for the crontab program,
 * then creates and schedules the file and opens TScheduledTasksForm, which lists and removes
 * tasks. ShowBatchFileDialog installs a callback so that the creator opens this dialog when it
 * needs one.
 */
#include "ui/BatchFileDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/HelpWindow.h"
#include "ui/ScheduleText.h"
#include "ui/UiPresenter.h"

namespace quarnel {

namespace {

QPlainTextEdit* ParamsBox(QWidget* parent, const std::string& text) {
    auto* box = new QPlainTextEdit(Q(text), parent);
    box->setReadOnly(true);
    // Three lines of text and the frame.
    const int height = box->fontMetrics().lineSpacing() * 3 + 2 * box->frameWidth() + 8;
    box->setFixedHeight(height);
    return box;
}

}  // namespace

// The creator and the options are held by reference, so both must outlive the dialog; the options
// are written only through TakeFields.
TBatchFileDlg::TBatchFileDlg(TLogonBatchFileCreator& creator, TLogonBatchOptions& options,
                             QWidget* parent)
    : QDialog(parent), creator_(creator), options_(options) {
    setWindowTitle(QStringLiteral("Create Batch File"));
    const TLogonDisplay source = creator.SourceDisplay();
    const TLogonDisplay target = creator.TargetDisplay();
    lblSource = new QLabel(Q(source.Caption), this);
    memSource = ParamsBox(this, source.Params);
    lblTarget = new QLabel(Q(target.Caption), this);
    memTarget = ParamsBox(this, target.Params);

    lblSession = new QLabel(Q(creator.SessionLabel()), this);
    edtSessionFile = new QLineEdit(Q(options.SessionFile), this);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    edtLogFile = new QLineEdit(Q(options.LogFile), this);
    edtBatchFile = new QLineEdit(Q(options.BatchFile), this);
    auto* sessionRow = new QHBoxLayout;
    sessionRow->addWidget(edtSessionFile, 1);
    sessionRow->addWidget(browse);

    cbbSchedule = new QComboBox(this);
    cbbSchedule->addItems({QStringLiteral("Daily at"), QStringLiteral("Hourly at minute"),
                           QStringLiteral("Weekly on")});
    cbbWeekDay = new QComboBox(this);
    cbbWeekDay->addItems({QStringLiteral("Sunday"), QStringLiteral("Monday"),
                          QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                          QStringLiteral("Thursday"), QStringLiteral("Friday"),
                          QStringLiteral("Saturday")});
    // Monday is preselected and stays hidden until the weekly entry is chosen.
    cbbWeekDay->setCurrentIndex(1);
    cbbWeekDay->setVisible(false);
    edtTime = new QTimeEdit(QTime(2, 0), this);
    edtTime->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* scheduleRow = new QHBoxLayout;
    scheduleRow->addWidget(cbbSchedule);
    scheduleRow->addWidget(cbbWeekDay);
    scheduleRow->addWidget(edtTime);
    scheduleRow->addStretch();
    // The indices follow the addItems order: 0 is daily, 1 is hourly and shows only minutes, and 2
    // is weekly and shows the weekday. The hour kept in the time edit is ignored by Schedule for
    // the hourly entry.
    connect(cbbSchedule, &QComboBox::currentIndexChanged, this, [this](int index) {
        cbbWeekDay->setVisible(index == 2);
        edtTime->setDisplayFormat(index == 1 ? QStringLiteral("mm") : QStringLiteral("HH:mm"));
    });

    auto* form = new QFormLayout;
    form->addRow(lblSession, sessionRow);
    form->addRow(QStringLiteral("&Log File"), edtLogFile);
    form->addRow(QStringLiteral("&Batch File"), edtBatchFile);
    auto* scheduleLabel = new QLabel(QStringLiteral("Sch&edule"), this);
    scheduleLabel->setBuddy(cbbSchedule);
    form->addRow(scheduleLabel, scheduleRow);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    // The doubled ampersand shows a literal "&", and "&S" makes Alt+S the shortcut.
    btnSchedule = new QPushButton(QStringLiteral("Create && &Schedule Task"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(NewHelpButton(this, QStringLiteral("command-line.html#batch")));
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnSchedule);
    buttons->addWidget(btnCancel);
    AddHelpKey(this, [] { return QStringLiteral("command-line.html#batch"); });

    // The settings of both sides stay together at the top, the file names below them; extra
    // height goes below everything instead of between the rows.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSource);
    layout->addWidget(memSource);
    layout->addWidget(lblTarget);
    layout->addWidget(memTarget);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The width is about 90 average characters; the height is whatever the layout asks for.
    resize(fontMetrics().averageCharWidth() * 90, sizeHint().height());

    connect(btnOk, &QPushButton::clicked, this, [this] { GuardedCall([this] { OkClicked(); }); });
    connect(btnSchedule, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { ScheduleClicked(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { BrowseSession(); }); });
}

void TBatchFileDlg::BrowseSession() {
    const QString file = Presenter().OpenFileName(
        this, QStringLiteral("Session File"),
        QStringLiteral("Session File (*.uld;*.ulq;*.uls;*.ula)|*.uld;*.ulq;*.uls;*.ula"),
        QString());
    if (file.isEmpty()) return;
    // A chosen session replaces any log and batch names typed so far with the proposed ones;
    // cancelling the file dialog changes nothing.
    const auto proposal = creator_.NewOptionsFor(S(file));
    edtSessionFile->setText(file);
    edtLogFile->setText(Q(proposal->LogFile));
    edtBatchFile->setText(Q(proposal->BatchFile));
}

void TBatchFileDlg::TakeFields() {
    options_.SessionFile = S(edtSessionFile->text());
    options_.LogFile = S(edtLogFile->text());
    options_.BatchFile = S(edtBatchFile->text());
}

TCronSchedule TBatchFileDlg::Schedule() const {
    const QTime t = edtTime->time();
    switch (cbbSchedule->currentIndex()) {
        case 1: {
            // Every hour is the default of the hour field.
            TCronSchedule hourly;
            // Hourly at minute 5 sets only Minute to "5", leaving the other fields at their
            // defaults.
            hourly.Minute = std::to_string(t.minute());
            return hourly;
        }
        case 2:
            // The weekday index follows the combo order starting at Sunday: Wednesday at 14:30
            // gives Weekly(3, 14, 30).
            return TCronSchedule::Weekly(cbbWeekDay->currentIndex(), t.hour(), t.minute());
        default:
            return TCronSchedule::Daily(t.hour(), t.minute());
    }
}

void TBatchFileDlg::OkClicked() {
    // The fields are copied first so CreateBatch sees the edited names; on failure the dialog
    // stays open after showing ErrorText.
    TakeFields();
    if (!TLogonBatchFileCreator::CreateBatch(options_)) {
        Presenter().ShowMessage(this, Q(options_.ErrorText));
        return;
    }
    Presenter().ShowMessage(this, Q(TLogonBatchFileCreator::CreatedMessage(options_.BatchFile)));
    Presenter().OpenWithDefaultProgram(Q(options_.BatchFile));
    accept();
}

void TBatchFileDlg::ScheduleClicked() {
    const std::string crontab = creator_.Scheduler().CrontabProgram();
    // The program is checked before TakeFields, so when it is missing the shared options are left
    // untouched.
    if (!ProgramAvailable(crontab)) {
        Presenter().ShowMessage(this, Q(MissingCrontabMessage(crontab)));
        return;
    }
    TakeFields();
    if (!creator_.CreateAndSchedule(options_, Schedule())) {
        Presenter().ShowMessage(this, Q(options_.ErrorText));
        return;
    }
    // The task list is shown modally before this dialog closes as accepted.
    TScheduledTasksForm tasks(creator_.Scheduler(), this);
    Presenter().ExecDialog(&tasks);
    accept();
}

// ---- TScheduledTasksForm --------------------------------------------------------------------

TScheduledTasksForm::TScheduledTasksForm(TCrontabScheduler& scheduler, QWidget* parent)
    : QDialog(parent), scheduler_(scheduler) {
    setWindowTitle(QStringLiteral("Scheduled Tasks"));
    lvTasks = new QTreeWidget(this);
    lvTasks->setHeaderLabels(
        {QStringLiteral("Task"), QStringLiteral("Schedule"), QStringLiteral("Batch File")});
    lvTasks->setRootIsDecorated(false);
    lvTasks->header()->setStretchLastSection(true);
    btnRemove = new QPushButton(QStringLiteral("&Remove"), this);
    btnRefresh = new QPushButton(QStringLiteral("R&efresh"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRemove);
    buttons->addWidget(btnRefresh);
    buttons->addStretch();
    buttons->addWidget(NewHelpButton(this, QStringLiteral("command-line.html#schedule")));
    buttons->addWidget(btnClose);
    AddHelpKey(this, [] { return QStringLiteral("command-line.html#schedule"); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvTasks, 1);
    layout->addLayout(buttons);
    resize(640, 320);
    connect(btnRemove, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { RemoveSelected(); }); });
    connect(btnRefresh, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { RefreshList(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(lvTasks, &QTreeWidget::itemSelectionChanged, this,
            [this] { btnRemove->setEnabled(lvTasks->currentItem() != nullptr); });
    GuardedCall([this] { RefreshList(); });
}

void TScheduledTasksForm::RefreshList() {
    lvTasks->clear();
    for (const TScheduledTask& task : scheduler_.ListTasks()) {
        auto* item = new QTreeWidgetItem(
            lvTasks,
            {QString::number(task.Id), Q(DescribeSchedule(task.Schedule)), Q(task.BatchFile)});
        // The id is kept as item data so that removal does not have to parse the column text.
        item->setData(0, Qt::UserRole, task.Id);
        // The column shows the described schedule and the tooltip shows the raw schedule text.
        item->setToolTip(1, Q(task.Schedule));
    }
    // Every column but the last is sized to its contents; the last stretches to fill the width.
    for (int c = 0; c < lvTasks->columnCount() - 1; ++c) lvTasks->resizeColumnToContents(c);
    // Clearing leaves nothing selected; the selection handler enables the button again.
    btnRemove->setEnabled(false);
}

void TScheduledTasksForm::RemoveSelected() {
    QTreeWidgetItem* item = lvTasks->currentItem();
    if (item == nullptr) return;
    const int id = item->data(0, Qt::UserRole).toInt();
    // The question names the task id and its batch file from column 2; declining leaves the
    // crontab unchanged.
    if (!Presenter().Confirm(
            this, QStringLiteral("Remove the scheduled task %1 (%2)?").arg(id).arg(item->text(2))))
        return;
    scheduler_.RemoveTask(id);
    // Reloading after removal makes the list show the crontab as it is now.
    RefreshList();
}

bool ShowBatchFileDialog(QWidget* parent, TLogonBatchFileCreator& creator,
                         const QString& sessionFile) {
    // The creator calls this callback to show the dialog, and it returns true only when the dialog
    // was accepted.
    creator.SetDialog([parent](TLogonBatchFileCreator& c, TLogonBatchOptions& options) {
        TBatchFileDlg dialog(c, options, parent);
        return Presenter().ExecDialog(&dialog) == QDialog::Accepted;
    });
    // Without a session file the creator starts from its general dialog; otherwise from the given
    // file.
    return sessionFile.isEmpty() ? creator.ShowDialog() : creator.ShowDialogFor(S(sessionFile));
}

void ShowScheduledTasksWindow(QWidget* parent, TCrontabScheduler& scheduler) {
    // Without the program the list cannot be read: say what is missing instead of an empty list.
    if (!ProgramAvailable(scheduler.CrontabProgram())) {
        Presenter().ShowMessage(parent, Q(MissingCrontabMessage(scheduler.CrontabProgram())));
        return;
    }
    TScheduledTasksForm form(scheduler, parent);
    Presenter().ExecDialog(&form);
}

}  // namespace quarnel
