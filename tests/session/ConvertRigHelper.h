#pragma once
// A conversion rig for executor tests: the real MongoDB and SQLite factories connected to the
// test server and a temporary SQLite file, the session services over them, a MongoDB database
// of the test's own, and helpers to seed collections, write session files and run them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/Log.h"
#include "support/TempDir.h"

namespace quarnel {
class TMongoObjectFactory;
class TMongoConvertObjectFactory;
class TDBObjectFactory;
class TDBConvertObjectFactory;
class TSessionServicesImpl;
class TBrevandSessionObjectFactory;
class TConvertSession;
class TConvertSessionExecutor;
}  // namespace quarnel

namespace quarnel::test {

struct RunResult {
    bool executed = false;      // Execute returned true
    bool allSucceeded = false;  // every item "Success"
    std::vector<std::string> failed;
    int totalConverted = 0;
    std::vector<std::string> log;  // the log file's lines without their time stamps
};

class ConvertRig {
  public:
    // `tag` names the MongoDB database (with the process id) and is dropped first.
    explicit ConvertRig(const std::string& tag);
    ~ConvertRig();

    TempDir dir;
    std::string mongoDb;
    std::string sqliteFile;
    std::string documents;  // the documents folder, for rejected-row files

    // Inserts documents given as JSON texts.
    void Insert(const std::string& collection, const std::vector<std::string>& jsonDocs);
    // `count` documents made by `make(i)` for i = 1..count.
    template <class F>
    void InsertMany(const std::string& collection, int count, F make) {
        std::vector<std::string> docs;
        for (int i = 1; i <= count; ++i) docs.push_back(make(i));
        Insert(collection, docs);
    }
    void Exec(const std::string& sql);
    // Rows as "a|b|c", NULL as "<null>", read through a connection of its own (so only
    // committed rows are seen).
    std::vector<std::string> Rows(const std::string& sql);
    int Count(const std::string& table);

    // Writes the session file (lines joined with CR LF) and returns its path.
    std::string WriteSession(const std::string& name, const std::vector<std::string>& lines);
    std::unique_ptr<TConvertSession> Load(const std::string& path);
    // Loads and runs the session with a log outputer writing to `<dir>/run.log` (emptied first).
    RunResult Run(const std::string& path);
    RunResult Run(TConvertSession& session);
    std::string LogFile() const { return dir.file("run.log"); }

    TBrevandSessionObjectFactory& SessionFactory() { return *sessionFactory_; }
    TDBObjectFactory& DB() { return *db_; }
    // Called after every row of a run (the window's message pump); receives the executor.
    void SetRowHook(std::function<void(TConvertSessionExecutor&)> hook) { rowHook_ = hook; }

  private:
    std::unique_ptr<TMongoObjectFactory> mongo_;
    std::unique_ptr<TDBObjectFactory> db_;
    std::unique_ptr<TMongoConvertObjectFactory> mongoConvert_;
    std::unique_ptr<TDBConvertObjectFactory> dbConvert_;
    std::unique_ptr<TSessionServicesImpl> services_;
    std::unique_ptr<TBrevandSessionObjectFactory> sessionFactory_;
    std::function<void(TConvertSessionExecutor&)> rowHook_;
};

// Lines of a log file without the "[time stamp] " prefix.
std::vector<std::string> LogTexts(const std::string& path);
// How many lines equal `text`, or start with it when `prefix` is true.
int CountLines(const std::vector<std::string>& lines, const std::string& text, bool prefix = false);

// Captures the debug lines of the "Global" logger while it lives.
class GlobalDebugCapture {
  public:
    GlobalDebugCapture();
    ~GlobalDebugCapture();
    int Count(const std::string& text) const;

  private:
    std::unique_ptr<TMemoryLogAppender> sink_;
};

}  // namespace quarnel::test
