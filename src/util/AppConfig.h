#pragma once
// Process-wide settings read once at start-up, before the application object exists, and read
// by the lower libraries (table creation, readers).
#include <cstdint>
#include <string>

namespace quarnel {

class TRegistryStore;

struct TAppConfig {
    // "config.ini" [DBImport] DefaultFieldType: when not empty, the target column type for
    // string-kind values.
    std::string DefaultFieldType;
    // "config.ini" [DBRead] ReadBuffer; when that equals 50, [Unload] ReadBuffer. Kept as read;
    // EffectiveReadBuffer() applies the 1..65535 range.
    int32_t ReadBuffer = 50;
    // Not the per-user value "NotShowLaunch".
    bool ShowLaunch = true;
    // "config.ini" [DBRead] ReadAhead: batches of up to 100 documents a reader thread keeps
    // fetched and decoded ahead of the conversion (each about 1 MB for documents of typical
    // size); 0 reads them on the conversion's own thread. Kept as read.
    int32_t ReadAhead = kDefaultReadAhead;
    static constexpr int32_t kDefaultReadAhead = 8;
    static constexpr int32_t kMaxReadAhead = 64;

    // ReadBuffer when it lies in 1 to 65535, else 50.
    int32_t EffectiveReadBuffer() const;
    // ReadAhead when it lies in 0 to kMaxReadAhead, else the default.
    int32_t EffectiveReadAhead() const;
};

// Reads the "config.ini" keys from the file into `config` (only when the file exists).
void ReadConfigIni(const std::string& fileName, TAppConfig& config);
// The "NotShowLaunch" text as a boolean: a number (0 false, other true) or the words true and
// false in any case; anything else is false.
bool NotShowLaunchFromText(const std::string& text);
// Reads "NotShowLaunch" under Software\Ostrane\Quarnel, creating it empty when missing.
bool ReadNotShowLaunch(TRegistryStore& store);
// Writes "NotShowLaunch" as "-1" (checked) or "0".
void WriteNotShowLaunch(TRegistryStore& store, bool notShow);

// Reads "config.ini" from GetAppDataFolder("Quarnel") and "NotShowLaunch" from the per-user
// store into the process-wide settings. Raises the folder's error when it cannot be made.
void LoadAppConfig();
// The process-wide settings (defaults until LoadAppConfig or SetAppConfig ran).
const TAppConfig& GetAppConfig();
void SetAppConfig(const TAppConfig& config);

}  // namespace quarnel
