/*
 * Keeps settings writes in memory as an ordered list; integers and booleans are turned into text
 * and go through WriteString, so every write follows the same replace-in-place rule.
 */
#include "util/SettingsSink.h"

#include <algorithm>

#include "util/TextUtil.h"

namespace quarnel {

namespace {

bool SameKey(const TSettingEntry& entry, std::string_view section, std::string_view name) {
    return SameText(entry.Section, section) && SameText(entry.Name, name);
}

}  // namespace

void TSettingEntries::WriteString(std::string_view section, std::string_view name,
                                  std::string_view value) {
    // A name already written, in any case, keeps its place and first spelling and only takes the
    // new value, so each section and name pair occurs at most once.
    for (TSettingEntry& entry : entries_) {
        if (SameKey(entry, section, name)) {
            entry.Value = value;
            return;
        }
    }
    entries_.push_back({std::string(section), std::string(name), std::string(value)});
}

void TSettingEntries::WriteInteger(std::string_view section, std::string_view name, int32_t value) {
    WriteString(section, name, std::to_string(value));
}

void TSettingEntries::WriteBool(std::string_view section, std::string_view name, bool value) {
    WriteString(section, name, value ? "1" : "0");
}

void TSettingEntries::DeleteKey(std::string_view section, std::string_view name) {
    std::erase_if(entries_,
                  [&](const TSettingEntry& entry) { return SameKey(entry, section, name); });
}

bool TSettingEntries::SameEntries(const TSettingEntries& other) const {
    // Order matters and lengths must agree: the entries x=1, y=2 against y=2, x=1 compare unequal.
    return std::equal(entries_.begin(), entries_.end(), other.entries_.begin(),
                      other.entries_.end(), [](const TSettingEntry& a, const TSettingEntry& b) {
                          return SameKey(a, b.Section, b.Name) && a.Value == b.Value;
                      });
}

}  // namespace quarnel
