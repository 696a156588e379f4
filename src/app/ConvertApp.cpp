#include "app/ConvertApp.h"

#include "util/GlobalStores.h"

namespace quarnel {

TConvertApp::TConvertApp(std::vector<std::string> args) : TApp(std::move(args)) {
    if (TApp::Exists()) throw EAbort();
    Publish();
}

// The overrides are gone by now: the most derived class calls Shutdown from its destructor.
TConvertApp::~TConvertApp() = default;

TConvertApp& TConvertApp::Instance() {
    auto* app = TApp::Exists() ? dynamic_cast<TConvertApp*>(&TApp::Instance()) : nullptr;
    if (app == nullptr) throw std::runtime_error("TConvertApp not create.");
    return *app;
}

void TConvertApp::Initialize() {
    try {
        CreateSessionObjectFactory();
        CreateObjectFactories();
        PublishSessionObjectFactory();
        SetDateTimeFieldsAsText(DateTimeFieldsAsText());
        CreateBatchFileCreator();
        CreateSessionManager();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        ShowError(e.what());
        throw EAbort();
    }
}

void TConvertApp::Shutdown() {
    // Runs from the most derived destructor, while the overrides still exist.
    if (shutDown_) return;
    shutDown_ = true;
    FreeSessionObjectFactory();
    FreeObjectFactories();
    FreeSessionManager();
    FreeBatchFileCreator();
    Unpublish();
}

int TConvertApp::Run() {
    int code = TApp::Run();
    delete this;
    return code;
}

}  // namespace quarnel
