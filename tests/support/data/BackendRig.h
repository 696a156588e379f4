#pragma once
// The real sides of a conversion for tests: a database on the test server and an SQLite file,
// with the program's own factories and session services over them.
#include <memory>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quarnel {
class TMongoObjectFactory;
class TMongoConvertObjectFactory;
class TDBObjectFactory;
class TDBConvertObjectFactory;
class TSessionServicesImpl;
class TBrevandSessionObjectFactory;
}  // namespace quarnel

namespace quarnel::test {

class BackendRig {
  public:
    // The MongoDB database is `name` + "_" + the process id, dropped first and last; the
    // SQLite file is target.db in the rig's folder. The session services are installed while
    // the rig lives.
    explicit BackendRig(const std::string& name);
    ~BackendRig();
    BackendRig(const BackendRig&) = delete;
    BackendRig& operator=(const BackendRig&) = delete;

    TempDir dir;
    // Settings and documents (rejected-row files) of the runs stay in the rig's folder.
    std::string documents = dir.file("documents");
    ScopedEnv configHome{"XDG_CONFIG_HOME", dir.path().string()};
    ScopedEnv documentsHome{"XDG_DOCUMENTS_DIR", documents};
    std::string mongoDb;
    std::string sqliteFile = dir.file("target.db");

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

    TMongoObjectFactory& Mongo() { return *mongo_; }
    TDBObjectFactory& DB() { return *db_; }
    TBrevandSessionObjectFactory& SessionFactory() { return *sessionFactory_; }

  private:
    std::unique_ptr<TMongoObjectFactory> mongo_;
    std::unique_ptr<TDBObjectFactory> db_;
    std::unique_ptr<TMongoConvertObjectFactory> mongoConvert_;
    std::unique_ptr<TDBConvertObjectFactory> dbConvert_;
    std::unique_ptr<TSessionServicesImpl> services_;
    std::unique_ptr<TBrevandSessionObjectFactory> sessionFactory_;
};

}  // namespace quarnel::test
