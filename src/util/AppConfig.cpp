/*
 * Holds one process-wide TAppConfig, which LoadAppConfig fills from config.ini in the per-user
 * data folder and from the per-user NotShowLaunch value; GetAppConfig then reads it. Loading
 * builds a fresh struct and replaces the stored one whole, so keys absent from the file keep the
 * struct defaults, not earlier values.
 */
#include "util/AppConfig.h"

#include <filesystem>

#include "util/Folders.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"

namespace quarnel {

namespace {

// A function-local static, so it exists with default values from the first call, whichever
// function makes it.
TAppConfig& Current() {
    static TAppConfig config;
    return config;
}

}  // namespace

int32_t TAppConfig::EffectiveReadBuffer() const {
    // Out-of-range values are kept as read and only replaced here: 0 or 70000 gives 50.
    return (ReadBuffer >= 1 && ReadBuffer <= 65535) ? ReadBuffer : 50;
}

int32_t TAppConfig::EffectiveReadAhead() const {
    return (ReadAhead >= 0 && ReadAhead <= kMaxReadAhead) ? ReadAhead : kDefaultReadAhead;
}

void ReadConfigIni(const std::string& fileName, TAppConfig& config) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return;
    TMyIniFile ini(fileName);
    config.DefaultFieldType = ini.ReadString("DBImport", "DefaultFieldType", "");
    config.ReadBuffer = ini.ReadInteger("DBRead", "ReadBuffer", 50);
    // [Unload] is consulted whenever [DBRead] yields 50, whether the key is missing, unparsable or
    // written as 50.
    if (config.ReadBuffer == 50) config.ReadBuffer = ini.ReadInteger("Unload", "ReadBuffer", 50);
    config.ReadAhead = ini.ReadInteger("DBRead", "ReadAhead", TAppConfig::kDefaultReadAhead);
}

bool NotShowLaunchFromText(const std::string& text) {
    std::string trimmed = TrimBlanks(text);
    int32_t number;
    if (TryParseIniInteger(trimmed, number)) return number != 0;
    return SameText(trimmed, "true");
}

bool ReadNotShowLaunch(TRegistryStore& store) {
    if (!store.ValueExists(kAppRegistryKey, "NotShowLaunch")) {
        store.WriteString(kAppRegistryKey, "NotShowLaunch", "");
        return false;
    }
    return NotShowLaunchFromText(store.ReadString(kAppRegistryKey, "NotShowLaunch"));
}

void WriteNotShowLaunch(TRegistryStore& store, bool notShow) {
    store.WriteString(kAppRegistryKey, "NotShowLaunch", notShow ? "-1" : "0");
}

void LoadAppConfig() {
    TAppConfig config;
    ReadConfigIni(GetAppDataFolder("Quarnel") + "config.ini", config);
    TRegistryStore store;
    config.ShowLaunch = !ReadNotShowLaunch(store);
    SetAppConfig(config);
}

const TAppConfig& GetAppConfig() {
    return Current();
}

void SetAppConfig(const TAppConfig& config) {
    Current() = config;
}

}  // namespace quarnel
