#pragma once
// TConvertApp: the layer that owns the session object factory, the session manager and the
// batch-file creator, and publishes the factories in the global stores.
//
// Order of making (Initialize): session object factory, the object factories of the derived
// class (CreateObjectFactories), publication in the global stores, batch-file creator, session
// manager. Order of freeing (destructor): session object factory, the object factories
// (FreeObjectFactories), session manager, batch-file creator, then the application object
// reference. Each hook makes or frees its own object; an empty hook leaves its slot empty
// until the library that provides the object is wired in.
#include "app/App.h"

namespace quarnel {

class TConvertApp : public TApp {
  public:
    // Raises EAbort when an application object already exists; publishes this object.
    explicit TConvertApp(std::vector<std::string> args);
    ~TConvertApp() override;

    // The typed accessor: raises "TConvertApp not create." when no such object exists.
    static TConvertApp& Instance();

    // The guarded start-up steps, run right after construction (virtual hooks cannot run from
    // a constructor). A failing step shows its message and ends in EAbort; what was made is
    // freed by the destructor.
    void Initialize();

    // Runs, then frees the application object; returns the exit status.
    int Run() override;

    virtual bool DateTimeFieldsAsText() const { return false; }

  protected:
    virtual void CreateSessionObjectFactory() = 0;
    virtual void FreeSessionObjectFactory() {}
    virtual void CreateObjectFactories() = 0;
    virtual void FreeObjectFactories() = 0;
    // Publishes the session object factory in its global store.
    virtual void PublishSessionObjectFactory() {}
    // The batch-file creator receives the source and target logon settings by reference.
    virtual void CreateBatchFileCreator() {}
    virtual void FreeBatchFileCreator() {}
    virtual void CreateSessionManager() {}
    virtual void FreeSessionManager() {}

    // For the derived destructor: frees everything in the shutdown order, once.
    void Shutdown();

  private:
    bool shutDown_ = false;
};

}  // namespace quarnel
