#include "WizardRigHelper.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/GridDataConverter.h"
#include "session/SessionServicesImpl.h"
#include "source/MongoObjectFactory.h"
#include "support/TestServer.h"
#include "support/data/ConvertTestData.h"
#include "target/DBObjectFactory.h"
#include "target/SqlConnection.h"
#include "ui/WizardFramework.h"
#include "writers/DataWriter.h"

namespace quarnel::test {

int WizardPresenter::ExecDialog(QDialog* dialog) {
    if (onDialog) return onDialog(dialog);
    return QDialog::Rejected;
}

std::string SaveScreen(QWidget* page, const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        std::filesystem::path(QUARNEL_BINARY_DIR) / "wizard-screens";
    std::filesystem::create_directories(folder);
    std::string file =
        (folder / (std::string(info ? info->name() : "test") + "-" + name + ".png")).string();
    page->grab().save(QString::fromStdString(file));
    return file;
}

namespace {
class PageScreenFilter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            // A page being destroyed is no longer a wizard page here and is not drawn.
            if (auto* page = qobject_cast<TWizardDlg*>(watched); page && page->isWindow()) {
                char number[8];
                std::snprintf(number, sizeof number, "%02d", ++count_);
                SaveScreen(page, std::string("page") + number + "-" + page->ClassName());
            }
        }
        return false;
    }

  private:
    int count_ = 0;
};
}  // namespace

PageScreens::PageScreens() : filter_(std::make_unique<PageScreenFilter>()) {
    WizardEnsureApp();
    QCoreApplication::instance()->installEventFilter(filter_.get());
}

PageScreens::~PageScreens() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(filter_.get());
}

namespace {
IBSONDocumentPtr Cmd(std::string_view name, const Variant& value) {
    auto d = NewDocument();
    d->Set_Item(name, value);
    return d;
}
}  // namespace

WizardRig::WizardRig(const std::string& tag)
    : mongoDb("wiz_" + tag + "_" + std::to_string(::getpid())), sqliteFile(dir.file("target.db")) {
    WizardEnsureApp();
    RegisterSessionClasses();
    mongo_ = std::make_unique<TMongoObjectFactory>();
    const TestServers& servers = GetTestServers();
    mongo_->GetLogon().LogonFromCmdLine({"Host=" + servers.plain.host,
                                         "Port=" + std::to_string(servers.plain.port),
                                         "Database=" + mongoDb});
    mongo_->GetConnection().Wire().RunCommand(Cmd("dropDatabase", Variant(std::int32_t(1))));
    db_ = std::make_unique<TDBObjectFactory>("Sqlite");
    TSqlConnection& c = db_->GetConnection();
    c.Database = sqliteFile;
    c.SetSpecificOption("ForceCreateDatabase", "True");
    c.Connect();
    mongoConvert_ = std::make_unique<TMongoConvertObjectFactory>(mongo_->GetConnection());
    dbConvert_ = std::make_unique<TDBConvertObjectFactory>(&db_->GetConnection());
    services_ = std::make_unique<TSessionServicesImpl>(*mongo_, *mongoConvert_, *db_, *dbConvert_);
    SetSessionServices(services_.get());
    sessionFactory_ = std::make_unique<TBrevandSessionObjectFactory>();
    context.SessionFactory = sessionFactory_.get();
    context.Mongo = mongo_.get();
    context.DB = db_.get();
    SetPresenter(&presenter);
}

WizardRig::~WizardRig() {
    SetPresenter(nullptr);
    SetProcessMessagesHook(nullptr);
    SetSessionServices(nullptr);
    try {
        mongo_->GetConnection().Wire().RunCommand(Cmd("dropDatabase", Variant(std::int32_t(1))));
    } catch (...) {
    }
}

void WizardRig::Insert(const std::string& collection, const std::vector<std::string>& jsonDocs) {
    test::InsertJsonDocuments(mongo_->GetConnection().Wire(), collection, jsonDocs);
}

void WizardRig::Exec(const std::string& sql) {
    db_->GetConnection().ExecSql(sql);
}

std::vector<std::string> WizardRig::Rows(const std::string& sql) {
    return test::ReadSqliteRows(sqliteFile, sql);
}

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (t.elapsed() < ms);
}

}  // namespace quarnel::test
