// Session files of the four kinds (the first byte chooses the extension): any content loads or
// raises an error (never crashes), and a loaded session saved and loaded again equals itself.
// Settings files are held in memory: on disk every key read re-reads the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/FakeSessionServices.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"

namespace {

using namespace quarnel;

struct Rig {
    TMemorySettingsFiles files;
    std::string folder;
    test::FakeSessionServices services;
    std::unique_ptr<TRegistryStore> store;
    std::unique_ptr<TBrevandSessionObjectFactory> factory;

    Rig() {
        char name[] = "/tmp/quarnel-fuzz-session-XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        folder = name;
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
        services.collections["customers"] = {{"_id", "name", "age"},
                                             {{"1", "Ann", "31"}, {"2", "Bob", "42"}}};
        services.collections["orders"] = {{"_id", "total"}, {{"1", "9.5"}}};
        services.tables["customers"] = {{{"_id", "TEXT"}, {"name", "TEXT"}, {"age", "INTEGER"}}};
        services.tables["orders"] = {{{"_id", "TEXT"}, {"total", "REAL"}}};
        SetSessionServices(&services);
        RegisterSessionClasses();
        store = std::make_unique<TRegistryStore>(folder + "/registry.ini");
        factory = std::make_unique<TBrevandSessionObjectFactory>();
    }

    std::unique_ptr<TConvertSession> Load(const std::string& file) {
        TConvertTypeOptions types;
        auto session =
            factory->ReadTypeOptionsFromFile(file, types)
                ? factory->NewSession(std::make_unique<TConvertTypeOptions>(types.ConvertType))
                : factory->NewSession(
                      std::make_unique<TConvertTypeOptions>(factory->GetConvertTypeByExt(
                          std::filesystem::path(file).extension().string())));
        session->SetRegistryStore(store.get());
        session->LoadFromFile(file);
        return session;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    if (size == 0) return 0;
    static const char* const kExtensions[] = {".uld", ".ulq", ".uls", ".ula"};
    const std::string ext = kExtensions[data[0] % 4];
    const std::string file = rig.folder + "/fuzz" + ext;
    const std::string copy = rig.folder + "/copy" + ext;
    rig.files.Put(file, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    rig.files.Remove(copy);
    std::unique_ptr<TConvertSession> session;
    try {
        session = rig.Load(file);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        session->SaveModels(copy);
    } catch (const std::exception& e) {
        // A value read with a lone CR in it cannot be written back as one line: refused, with
        // nothing written.
        if (std::string(e.what()).find("line breaks are not allowed") != std::string::npos)
            return 0;
        fuzz::Fail("a loaded session saves", "no error", e.what());
    }
    std::unique_ptr<TConvertSession> again;
    try {
        again = rig.Load(copy);
    } catch (const std::exception& e) {
        fuzz::Fail("a saved session loads", "no error", e.what());
    }
    if (!again->IsEqual(*session)) {
        fuzz::Fail("a saved session loads equal", "equal session", rig.files.Find(copy)->bytes);
    }
    return 0;
}
