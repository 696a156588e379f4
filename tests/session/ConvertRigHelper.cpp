#include "ConvertRigHelper.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "session/ConvertOutputer.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/GridDataConverter.h"
#include "session/SessionServicesImpl.h"
#include "source/MongoObjectFactory.h"
#include "support/TestServer.h"
#include "support/data/ConvertTestData.h"
#include "target/DBObjectFactory.h"
#include "target/SqlConnection.h"
#include "writers/DataWriter.h"

namespace quarnel::test {

namespace {

IBSONDocumentPtr Cmd(std::string_view name, const Variant& value) {
    auto d = NewDocument();
    d->Set_Item(name, value);
    return d;
}

}  // namespace

ConvertRig::ConvertRig(const std::string& tag)
    : mongoDb("exec_" + tag + "_" + std::to_string(::getpid())),
      sqliteFile(dir.file("target.db")),
      documents(dir.file("documents")) {
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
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
}

ConvertRig::~ConvertRig() {
    SetProcessMessagesHook(nullptr);
    SetSessionServices(nullptr);
    try {
        mongo_->GetConnection().Wire().RunCommand(Cmd("dropDatabase", Variant(std::int32_t(1))));
    } catch (...) {
    }
}

void ConvertRig::Insert(const std::string& collection, const std::vector<std::string>& jsonDocs) {
    test::InsertJsonDocuments(mongo_->GetConnection().Wire(), collection, jsonDocs);
}

void ConvertRig::Exec(const std::string& sql) {
    db_->GetConnection().ExecSql(sql);
}

std::vector<std::string> ConvertRig::Rows(const std::string& sql) {
    return test::ReadSqliteRows(sqliteFile, sql);
}

int ConvertRig::Count(const std::string& table) {
    return std::stoi(Rows("select count(*) from [" + table + "]").at(0));
}

std::string ConvertRig::WriteSession(const std::string& name,
                                     const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    const std::string path = dir.file(name);
    WriteFileBytes(path, text);
    return path;
}

std::unique_ptr<TConvertSession> ConvertRig::Load(const std::string& path) {
    return sessionFactory_->LoadSession(path);
}

RunResult ConvertRig::Run(const std::string& path) {
    auto session = Load(path);
    return Run(*session);
}

RunResult ConvertRig::Run(TConvertSession& session) {
    std::remove(LogFile().c_str());
    auto outputer = sessionFactory_->NewOutputer(session.FileName, LogFile());
    auto executor = sessionFactory_->NewExecutor(session.FileName);
    auto& convert = dynamic_cast<TConvertSessionExecutor&>(*executor);
    if (rowHook_) {
        SetProcessMessagesHook([&] { rowHook_(convert); });
    } else {
        SetProcessMessagesHook(nullptr);
    }
    convert.SetSession(&session);
    convert.SetOutputer(outputer.get());
    RunResult result;
    result.executed = convert.Execute();
    SetProcessMessagesHook(nullptr);
    result.allSucceeded = convert.AllSucceeded();
    result.failed = convert.FailedItems();
    result.totalConverted = convert.TotalConverted();
    result.log = LogTexts(LogFile());
    return result;
}

std::vector<std::string> LogTexts(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(path));
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line that does not start with a time stamp continues the previous message.
        if (line.rfind("[", 0) == 0 && line.find("] ") != std::string::npos) {
            lines.push_back(line.substr(line.find("] ") + 2));
        } else if (!lines.empty()) {
            lines.back() += "\n" + line;
        }
    }
    return lines;
}

int CountLines(const std::vector<std::string>& lines, const std::string& text, bool prefix) {
    int n = 0;
    for (const auto& line : lines)
        if (prefix ? line.rfind(text, 0) == 0 : line == text) ++n;
    return n;
}

GlobalDebugCapture::GlobalDebugCapture() : sink_(std::make_unique<TMemoryLogAppender>()) {
    sink_->SetDebugLevel();
    sink_->SetMaxLength(1 << 30);
    TLog::Global().AddAppender(sink_.get());
}

GlobalDebugCapture::~GlobalDebugCapture() {
    TLog::Global().RemoveAppender(sink_.get());
}

int GlobalDebugCapture::Count(const std::string& text) const {
    int n = 0;
    for (const auto& line : sink_->Lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace quarnel::test
