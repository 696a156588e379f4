/*
 * Keeps per-user settings in one settings file through TMyIniFile, with each key path as a section
 * name and each value as a key of that section. Every method first passes the path through
 * NormalKey, so padded or backslash-wrapped paths reach the same section. Subkeys exist only as
 * sections whose names extend the parent path after a backslash, so GetKeyNames and DeleteKey find
 * them by scanning all section names. TRecentList works on a TRegistryStore it does not own and
 * rewrites all its numbered values on each Add.
 */
#include "util/Registry.h"

#include <algorithm>

#include "util/Folders.h"

namespace quarnel {

namespace {

std::string NormalKey(std::string_view keyPath) {
    std::string key = TrimBlanks(keyPath);
    while (!key.empty() && key.front() == '\\') key.erase(key.begin());
    while (!key.empty() && key.back() == '\\') key.pop_back();
    return key;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string TRegistryStore::DefaultFileName() {
    return GetAppDataFolder("Quarnel") + "registry.ini";
}

TRegistryStore::TRegistryStore() : file_(DefaultFileName()) {}

TRegistryStore::TRegistryStore(std::string fileName) : file_(std::move(fileName)) {}

bool TRegistryStore::KeyExists(std::string_view keyPath) {
    return file_.SectionExists(NormalKey(keyPath));
}

void TRegistryStore::CreateKey(std::string_view keyPath) {
    if (KeyExists(keyPath)) return;
    // A section exists once it has a line; write and remove a placeholder value.
    std::string key = NormalKey(keyPath);
    file_.WriteString(key, "~", "");
    file_.DeleteKey(key, "~");
}

bool TRegistryStore::ValueExists(std::string_view keyPath, std::string_view name) {
    return file_.ValueExists(NormalKey(keyPath), name);
}

std::string TRegistryStore::ReadString(std::string_view keyPath, std::string_view name,
                                       std::string_view defaultValue) {
    return file_.ReadString(NormalKey(keyPath), name, defaultValue);
}

void TRegistryStore::WriteString(std::string_view keyPath, std::string_view name,
                                 std::string_view value) {
    // The store quotes every value itself, so the file takes the text as it stands.
    file_.WriteRawString(NormalKey(keyPath), name, "\"" + std::string(value) + "\"");
}

std::vector<std::string> TRegistryStore::GetValueNames(std::string_view keyPath) {
    return file_.ReadSection(NormalKey(keyPath));
}

std::vector<std::string> TRegistryStore::GetKeyNames(std::string_view keyPath) {
    std::string prefix = NormalKey(keyPath);
    if (!prefix.empty()) prefix += '\\';
    std::vector<std::string> names;
    for (const auto& section : file_.ReadSections()) {
        // Skips sections outside the key and the key's own section, which is no longer than the
        // prefix; with the empty prefix of the root, every section qualifies.
        if (section.size() <= prefix.size() || !StartsWithText(section, prefix)) continue;
        std::string rest = section.substr(prefix.size());
        // Keeps only the first segment after the prefix: under "Software", the section
        // "Software\Ostrane\Quarnel" yields "Ostrane"; a doubled backslash right after the prefix
        // leaves it empty.
        rest = rest.substr(0, rest.find('\\'));
        if (rest.empty()) continue;
        // Sections differing only in case give one name, spelled as in the first section met.
        bool seen = std::any_of(names.begin(), names.end(),
                                [&](const std::string& n) { return SameText(n, rest); });
        if (!seen) names.push_back(rest);
    }
    return names;
}

void TRegistryStore::DeleteKey(std::string_view keyPath) {
    std::string key = NormalKey(keyPath);
    if (key.empty()) return;
    std::string prefix = key + '\\';
    for (const auto& section : file_.ReadSections()) {
        if (SameText(section, key) || StartsWithText(section, prefix)) file_.EraseSection(section);
    }
}

void TRegistryStore::DeleteValue(std::string_view keyPath, std::string_view name) {
    file_.DeleteKey(NormalKey(keyPath), name);
}

TRecentList::TRecentList(TRegistryStore& store, std::string keyPath, std::size_t maxCount)
    : store_(store), keyPath_(std::move(keyPath)), maxCount_(maxCount == 0 ? 1 : maxCount) {}

std::vector<std::string> TRecentList::List() {
    std::vector<std::string> items;
    for (std::size_t i = 1; i <= maxCount_; ++i) {
        std::string name = std::to_string(i);
        // Reading stops at the first missing number: with values "1", "2" and "4" only the first
        // two are listed; an empty value is skipped without stopping it.
        if (!store_.ValueExists(keyPath_, name)) break;
        std::string item = store_.ReadString(keyPath_, name);
        if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
}

void TRecentList::Add(const std::string& item) {
    if (item.empty()) return;
    std::vector<std::string> items = List();
    // Paths on this system are case-sensitive: only an exact match is a duplicate.
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    items.insert(items.begin(), item);
    // With a maximum of 3 and the list a, b, c: Add("b") gives b, a, c, and then Add("d") gives d,
    // b, a.
    if (items.size() > maxCount_) items.resize(maxCount_);
    for (std::size_t i = 0; i < items.size(); ++i) {
        store_.WriteString(keyPath_, std::to_string(i + 1), items[i]);
    }
    // Values beyond the list (left by a longer list of an earlier version) are dropped.
    for (const auto& name : store_.GetValueNames(keyPath_)) {
        int32_t index;
        // Names that do not parse are kept; numbered values above the new count go, so a later
        // List, which reads until the first missing number, stops at the new count.
        if (TryParseIniInteger(name, index) && index > static_cast<int32_t>(items.size()))
            store_.DeleteValue(keyPath_, name);
    }
}

}  // namespace quarnel
