#pragma once
// Where options write their settings: a settings file (TMyIniFile) or an in-memory list of
// (section, name, value) entries. Options that save through this interface can be compared by
// what they save, without a file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class ISettingsSink {
  public:
    virtual ~ISettingsSink() = default;
    virtual void WriteString(std::string_view section, std::string_view name,
                             std::string_view value) = 0;
    // Writes the text exactly as it stands, for values that are read back raw (delimited
    // lists, which quote their own items).
    virtual void WriteRawString(std::string_view section, std::string_view name,
                                std::string_view value) {
        WriteString(section, name, value);
    }
    virtual void WriteInteger(std::string_view section, std::string_view name, int32_t value) = 0;
    // Writes "1" or "0".
    virtual void WriteBool(std::string_view section, std::string_view name, bool value) = 0;
    // Removes the name from the section; a missing one is no error.
    virtual void DeleteKey(std::string_view section, std::string_view name) = 0;
    // True when what is written only serves to compare two options objects: values that
    // describe the target (read from the database, never loaded back) are then left out.
    virtual bool ForComparison() const { return false; }
};

struct TSettingEntry {
    std::string Section;
    std::string Name;
    std::string Value;
    bool operator==(const TSettingEntry&) const = default;
};

// The entries written, in the order first written. As in a settings file, sections and names
// match without regard to ASCII case and a second write of a name replaces its value in place.
class TSettingEntries : public ISettingsSink {
  public:
    explicit TSettingEntries(bool forComparison = false) : forComparison_(forComparison) {}

    void WriteString(std::string_view section, std::string_view name,
                     std::string_view value) override;
    void WriteInteger(std::string_view section, std::string_view name, int32_t value) override;
    void WriteBool(std::string_view section, std::string_view name, bool value) override;
    void DeleteKey(std::string_view section, std::string_view name) override;

    bool ForComparison() const override { return forComparison_; }
    const std::vector<TSettingEntry>& Entries() const { return entries_; }
    // Values compare with case; sections and names without.
    bool SameEntries(const TSettingEntries& other) const;

  private:
    bool forComparison_;
    std::vector<TSettingEntry> entries_;
};

}  // namespace quarnel
