#pragma once
// TBrevand: the MongoDB source and SQLite target layer of the application object (its four
// object factories, the command-line processor and the window run), and TQuarnel, which only
// makes the object on first request.
#include <memory>

#include "app/CmdLineProcessor.h"
#include "app/ConvertApp.h"

namespace quarnel {

class TBrevandSessionObjectFactory;
class TMongoObjectFactory;
class TMongoConvertObjectFactory;
class TDBObjectFactory;
class TDBConvertObjectFactory;
class TSessionServices;

class TBrevand : public TConvertApp {
  public:
    explicit TBrevand(std::vector<std::string> args);
    ~TBrevand() override;

    // The typed accessor: raises "TBrevand not create." when no such object exists.
    static TBrevand& Instance();

    // Runs the command-line processor with the logons and the session runner of this object;
    // the processor's exit status becomes the process's.
    bool RunCmdLine() override;
    // Runs the window mode through the hook installed by the desktop build; without one it
    // raises an error.
    void RunGUI() override;
    // Adds "Source DB Version: " and "Dest DB Version: " lines when those texts are known.
    std::string GetSystemInfo() override;

    using GUIRunner = std::function<void(TBrevand&)>;
    static void SetGUIRunner(GUIRunner runner);

    // The kind names of database object factories: "My" -> "Mysql", "Ora" -> "Oracle",
    // "PG" -> "Postgres", "Sql" -> "MsSql", "Mdb" -> "Access"; others are kept.
    static std::string NormalizeDBKind(const std::string& kind);

    // The factories; null outside the life of the application object.
    TBrevandSessionObjectFactory* SessionObjectFactory() const { return sessionFactory_.get(); }
    TMongoObjectFactory* MongoObjectFactory() const { return mongoFactory_.get(); }
    TDBObjectFactory* DBObjectFactory() const { return dbFactory_.get(); }

  protected:
    // Enters the session, SQLite and conversion-item classes, then makes the session factory.
    void CreateSessionObjectFactory() override;
    void FreeSessionObjectFactory() override;
    void PublishSessionObjectFactory() override;
    // The MongoDB, SQLite, Mongo convert and DB convert factories, published in the global
    // stores, and the session services over them.
    void CreateObjectFactories() override;
    void FreeObjectFactories() override;

    // The objects behind the command-line run.
    virtual std::unique_ptr<ICmdLineLogon> MakeSourceLogon();
    virtual std::unique_ptr<ICmdLineLogon> MakeTargetLogon();
    virtual std::unique_ptr<ISessionRunner> MakeSessionRunner();

    // Server version texts for GetSystemInfo; empty while no connection is open.
    virtual std::string SourceDBVersionText() { return {}; }
    virtual std::string DestDBVersionText() { return {}; }

  private:
    std::unique_ptr<TBrevandSessionObjectFactory> sessionFactory_;
    std::unique_ptr<TMongoObjectFactory> mongoFactory_;
    std::unique_ptr<TDBObjectFactory> dbFactory_;
    std::unique_ptr<TMongoConvertObjectFactory> mongoConvertFactory_;
    std::unique_ptr<TDBConvertObjectFactory> dbConvertFactory_;
    std::unique_ptr<TSessionServices> services_;
};

class TQuarnel : public TBrevand {
  public:
    using TBrevand::TBrevand;

    // Makes the application object on first call (from the arguments given to
    // SetProcessArguments) and returns it. A failing start-up raises EAbort.
    static TQuarnel& Instance();
    static void SetProcessArguments(std::vector<std::string> args);
};

}  // namespace quarnel
