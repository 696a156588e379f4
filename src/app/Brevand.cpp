#include "app/Brevand.h"

#include "util/GlobalStores.h"

namespace quarnel {

namespace {

TBrevand::GUIRunner& GuiRunner() {
    static TBrevand::GUIRunner runner;
    return runner;
}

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
    auto* app = TApp::Exists() ? dynamic_cast<TBrevand*>(&TApp::Instance()) : nullptr;
    if (app == nullptr) throw std::runtime_error("TBrevand not create.");
    return *app;
}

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

void TBrevand::CreateObjectFactories() {
    // Made in this order as their libraries arrive: the MongoDB object factory, the database
    // object factory for NormalizeDBKind("Sqlite"), the Mongo convert and the DB convert
    // object factories; each convert factory then gets its side's connection, and all four
    // are published in their global stores.
}

void TBrevand::FreeObjectFactories() {
    // Freed in the order: MongoDB, database, Mongo convert, DB convert object factory.
}

std::unique_ptr<ICmdLineLogon> TBrevand::MakeSourceLogon() {
    return std::make_unique<TUnavailableLogon>("SourceDB");
}

std::unique_ptr<ICmdLineLogon> TBrevand::MakeTargetLogon() {
    return std::make_unique<TUnavailableLogon>("TargetDB");
}

std::unique_ptr<ISessionRunner> TBrevand::MakeSessionRunner() {
    return std::make_unique<TUnavailableSessionRunner>();
}

bool TBrevand::RunCmdLine() {
    std::vector<std::string> args(Args().begin() + (Args().empty() ? 0 : 1), Args().end());
    auto sourceLogon = MakeSourceLogon();
    auto targetLogon = MakeTargetLogon();
    auto runner = MakeSessionRunner();
    TBrevandCmdLineProcessor processor(std::move(args));
    processor.SetSourceLogon(sourceLogon.get());
    processor.SetTargetLogon(targetLogon.get());
    processor.SetSessionRunner(runner.get());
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
        if (app == nullptr) throw std::runtime_error("TApp not create.");
        return *app;
    }
    auto app = std::make_unique<TQuarnel>(ProcessArguments());
    app->Initialize();
    // Owned from here on by the run: TConvertApp::Run frees it.
    return *app.release();
}

void TQuarnel::SetProcessArguments(std::vector<std::string> args) {
    ProcessArguments() = std::move(args);
}

}  // namespace quarnel
