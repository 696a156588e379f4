#pragma once
// The per-user settings store: one settings file, "registry.ini" in GetAppDataFolder("Quarnel").
// A key path (for instance "Software\Ostrane\SqliteList\/data/a.db") is a section name written
// with backslashes; a value is a key of that section. Key paths match without regard to case.
// Values are written between double quotes, so leading or trailing blanks and quotes survive a
// round trip.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/MyIniFile.h"

namespace quarnel {

class TRegistryStore {
  public:
    // GetAppDataFolder("Quarnel") + "registry.ini".
    static std::string DefaultFileName();

    TRegistryStore();
    explicit TRegistryStore(std::string fileName);

    const std::string& FileName() const { return file_.FileName(); }

    bool KeyExists(std::string_view keyPath);
    // Makes the key (an empty section) when it does not exist.
    void CreateKey(std::string_view keyPath);
    bool ValueExists(std::string_view keyPath, std::string_view name);
    std::string ReadString(std::string_view keyPath, std::string_view name,
                           std::string_view defaultValue = {});
    void WriteString(std::string_view keyPath, std::string_view name, std::string_view value);
    // Names of the values of the key, in file order.
    std::vector<std::string> GetValueNames(std::string_view keyPath);
    // Names of the immediate subkeys of the key, in file order.
    std::vector<std::string> GetKeyNames(std::string_view keyPath);
    // Removes the key with its values and all its subkeys.
    void DeleteKey(std::string_view keyPath);
    void DeleteValue(std::string_view keyPath, std::string_view name);

  private:
    TMyIniFile file_;
};

// Key paths of the program in the per-user store.
inline constexpr std::string_view kAppRegistryKey = "Software\\Ostrane\\Quarnel";
inline constexpr std::string_view kMongoListRegistryKey = "Software\\Ostrane\\MongoList";
inline constexpr std::string_view kSqliteListRegistryKey = "Software\\Ostrane\\SqliteList";

// A recent-items list kept under one key of the per-user store: most recent first, no
// duplicates (adding an item already listed moves it to the front), at most MaxCount items.
// Items are stored as the values "1", "2", ... of the key.
class TRecentList {
  public:
    static constexpr std::size_t DefaultMaxCount = 20;

    TRecentList(TRegistryStore& store, std::string keyPath, std::size_t maxCount = DefaultMaxCount);

    // Adds the text at the front; empty texts are ignored.
    void Add(const std::string& item);
    std::vector<std::string> List();

  private:
    TRegistryStore& store_;
    std::string keyPath_;
    std::size_t maxCount_;
};

}  // namespace quarnel
