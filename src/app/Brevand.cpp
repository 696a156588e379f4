/*
 * Builds the source, target and session factories and publishes them through global setters, and
 * the Free methods undo this in reverse order. RunCmdLine connects logons and a session runner to
 * the command-line processor. When a factory was never created, it passes placeholder objects that
 * report it as unavailable. RunGUI hands control to a runner installed from outside.
 * TQuarnel::Instance creates the application on its first call from the stored process arguments
 * and gives ownership to the run.
 */
#include "app/Brevand.h"

#include "app/CmdLineAdapters.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/SessionServicesImpl.h"
#include "source/MongoGlobalStore.h"
#include "source/MongoObjectFactory.h"
#include "target/DBObjectFactory.h"
#include "util/GlobalStores.h"
#include "writers/DataWriter.h"

namespace quarnel {

namespace {

// This is empty until SetGUIRunner is called, and RunGUI refuses to run while it is empty.
TBrevand::GUIRunner& GuiRunner() {
    static TBrevand::GUIRunner runner;
    return runner;
}

// Read only when TQuarnel::Instance creates the object, so SetProcessArguments must come before
// that call.
std::vector<std::string>& ProcessArguments() {
    static std::vector<std::string> args;
    return args;
}

}  // namespace

TBrevand::TBrevand(std::vector<std::string> args) : TConvertApp(std::move(args)) {}

TBrevand::~TBrevand() {
    Shutdown();
}

TBrevand& TBrevand::Instance() {
    // An application object of another class raises the same error as having none.
    auto* app = TApp::Exists() ? dynamic_cast<TBrevand*>(&TApp::Instance()) : nullptr;
    if (app == nullptr) throw std::runtime_error("TBrevand not create.");
    return *app;
}

// Matching is exact and case-sensitive: "PG" gives "Postgres", while "pg" and "Sqlite" come back
// unchanged.
std::string TBrevand::NormalizeDBKind(const std::string& kind) {
    static const std::pair<const char*, const char*> table[] = {{"My", "Mysql"},
                                                                {"Ora", "Oracle"},
                                                                {"PG", "Postgres"},
                                                                {"Sql", "MsSql"},
                                                                {"Mdb", "Access"}};
    for (const auto& [from, to] : table) {
        if (kind == from) return to;
    }
    return kind;
}

void TBrevand::CreateSessionObjectFactory() {
    // The session classes are registered before the factory that creates them is built.
    RegisterSessionClasses();
    sessionFactory_ = std::make_unique<TBrevandSessionObjectFactory>();
}

void TBrevand::FreeSessionObjectFactory() {
    // The global pointer is cleared first, so nothing can reach the factory while it is being
    // destroyed.
    SetSessionObjectFactory(nullptr);
    sessionFactory_.reset();
}

void TBrevand::PublishSessionObjectFactory() {
    SetSessionObjectFactory(sessionFactory_.get());
}

void TBrevand::CreateObjectFactories() {
    mongoFactory_ = std::make_unique<TMongoObjectFactory>();
    dbFactory_ = std::make_unique<TDBObjectFactory>(NormalizeDBKind("Sqlite"));
    // The convert factories take connections from the two factories above, so they must be created
    // after them.
    mongoConvertFactory_ =
        std::make_unique<TMongoConvertObjectFactory>(mongoFactory_->GetConnection());
    dbConvertFactory_ = std::make_unique<TDBConvertObjectFactory>(&dbFactory_->GetConnection());
    SetMongoObjectFactory(mongoFactory_.get());
    SetTargetDBObjectFactory(dbFactory_.get());
    services_ = std::make_unique<TSessionServicesImpl>(*mongoFactory_, *mongoConvertFactory_,
                                                       *dbFactory_, *dbConvertFactory_);
    SetSessionServices(services_.get());
}

void TBrevand::FreeObjectFactories() {
    // Services installed by someone else are left as they are.
    if (GetSessionServices() == services_.get()) SetSessionServices(nullptr);
    services_.reset();
    SetMongoObjectFactory(nullptr);
    SetTargetDBObjectFactory(nullptr);
    // The convert factories hold references to the connections: they go first.
    dbConvertFactory_.reset();
    mongoConvertFactory_.reset();
    mongoFactory_.reset();
    dbFactory_.reset();
}

std::unique_ptr<ICmdLineLogon> TBrevand::MakeSourceLogon() {
    // Without a source factory, the processor gets a logon that reports "SourceDB" as unavailable.
    if (!mongoFactory_) return std::make_unique<TUnavailableLogon>("SourceDB");
    return std::make_unique<TMongoCmdLineLogon>(mongoFactory_->GetLogon());
}

std::unique_ptr<ICmdLineLogon> TBrevand::MakeTargetLogon() {
    if (!dbFactory_) return std::make_unique<TUnavailableLogon>("TargetDB");
    return std::make_unique<TDBCmdLineLogon>(dbFactory_->GetLogon());
}

std::unique_ptr<ISessionRunner> TBrevand::MakeSessionRunner() {
    if (!sessionFactory_) return std::make_unique<TUnavailableSessionRunner>();
    return std::make_unique<TFactorySessionRunner>(*sessionFactory_);
}

bool TBrevand::RunCmdLine() {
    // Drops the program path; an empty argument list yields no arguments.
    std::vector<std::string> args(Args().begin() + (Args().empty() ? 0 : 1), Args().end());
    auto sourceLogon = MakeSourceLogon();
    auto targetLogon = MakeTargetLogon();
    auto runner = MakeSessionRunner();
    // Declared after the logons and the runner, so it is destroyed before them while holding raw
    // pointers to them.
    TBrevandCmdLineProcessor processor(std::move(args));
    processor.SetSourceLogon(sourceLogon.get());
    processor.SetTargetLogon(targetLogon.get());
    processor.SetSessionRunner(runner.get());
    // The processor's status replaces NotStarted only when Execute returns; a throw is caught by
    // TApp::Run, which sets 2.
    SetExitCode(static_cast<int>(TCmdLineExit::NotStarted));
    bool result = processor.Execute();
    SetExitCode(static_cast<int>(processor.ExitStatus()));
    return result;
}

void TBrevand::RunGUI() {
    if (!GuiRunner())
        throw std::runtime_error("The window mode needs a display and the desktop build.");
    GuiRunner()(*this);
}

std::string TBrevand::GetSystemInfo() {
    std::string info = TConvertApp::GetSystemInfo();
    // Each version line is added only when its text is not empty.
    if (std::string v = SourceDBVersionText(); !v.empty()) info += "\r\nSource DB Version: " + v;
    if (std::string v = DestDBVersionText(); !v.empty()) info += "\r\nDest DB Version: " + v;
    return info;
}

void TBrevand::SetGUIRunner(GUIRunner runner) {
    GuiRunner() = std::move(runner);
}

TQuarnel& TQuarnel::Instance() {
    if (TApp::Exists()) {
        auto* app = dynamic_cast<TQuarnel*>(&TApp::Instance());
        // An existing application object that is not a TQuarnel is refused.
        if (app == nullptr) throw std::runtime_error("TApp not create.");
        return *app;
    }
    auto app = std::make_unique<TQuarnel>(ProcessArguments());
    // If Initialize throws, the unique_ptr deletes the new object and nothing is published by this
    // call.
    app->Initialize();
    // Owned from here on by the run: TConvertApp::Run frees it.
    return *app.release();
}

void TQuarnel::SetProcessArguments(std::vector<std::string> args) {
    ProcessArguments() = std::move(args);
}

}  // namespace quarnel
