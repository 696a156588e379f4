#pragma once
// The option models of a conversion session: each saves its keys into a section of the session
// file, loads them back, compares itself with another by what it saves and describes itself.
#include <cstdint>
#include <string>

#include "session/RttiUtil.h"
#include "util/SettingsSink.h"

namespace quarnel {

inline constexpr const char* kCRLF = "\r\n";

class TDataConvertModel : public TRttiObject {
  public:
    std::string ClassName() const override { return "TDataConvertModel"; }

    // Writes the model's keys into `section` of `sink`.
    virtual void SaveTo(ISettingsSink& sink, const std::string& section) const = 0;
    // SaveTo into the settings file `fileName`.
    void SaveToFile(const std::string& fileName, const std::string& section) const;
    virtual void LoadFromFile(const std::string& fileName, const std::string& section) = 0;
    // Whether `other` is of the same class and saves the same keys with the same values (values
    // compared with case), so that two models are equal exactly when their saved sections
    // would be. Raises what SaveTo raises.
    bool IsEqual(const TDataConvertModel& other) const;
    virtual void AfterLoad() {}
    // "DataConvertModel class " + ClassName().
    virtual std::string GetDescription() const;
};

// The conversion kind, its source and target types.
class TConvertTypeOptions : public TDataConvertModel {
  public:
    TConvertTypeOptions() = default;
    // The two types are the halves of the convert type around its first "To".
    explicit TConvertTypeOptions(const std::string& convertType);

    std::string ClassName() const override { return "TConvertTypeOptions"; }

    std::string ConvertType;
    std::string SourceType;
    std::string DestType;
    std::string SourceStoreType;

    void SetConvertType(const std::string& convertType);

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    std::string GetDescription() const override;

    // Neither type holds "Set": one item to one target.
    bool Is1To1() const;
    // Only the source type holds "Set".
    bool IsNTo1() const;
    // Both do.
    bool IsNToN() const;
    // "ConvertType: %s, SourceType: %s, DestType: %s, SourceStoreType: %s".
    std::string TypeDescription() const;
};

// The item type of a set type: the text before "Set" ("MongoCollectionSet" -> "MongoCollection");
// a type without "Set" is its own item type.
std::string ItemTypeOf(const std::string& type);
bool IsSetType(const std::string& type);

// Whether a run converts every row or a window of them (LoadRowsType "All" or "Part").
enum class TRowsType { All, Part };
std::string ToText(TRowsType type);

class TConvertRowsSelectOptions : public TDataConvertModel {
  public:
    std::string ClassName() const override { return "TConvertRowsSelectOptions"; }

    // Kept as the session file has it (it is saved back unchanged); read through RowsType().
    std::string LoadRowsType;
    // "Part" in any letter case is a window of rows; anything else (empty too) is all rows.
    TRowsType RowsType() const;
    int32_t LoadRows = 0;
    int32_t SkipRows = 0;

    // Raises "Invalid SkipRows (-n): ..." or "Invalid LoadRows (-n): ..." for a negative count.
    void CheckRowCounts() const;

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    // Refuses negative counts (CheckRowCounts).
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
};

class TConvertMiscOptions : public TDataConvertModel {
  public:
    // A file without the key gives this value; a new session starts with 0.
    static constexpr int32_t DefaultErrorsToAllow = 50;

    std::string ClassName() const override { return "TConvertMiscOptions"; }

    int32_t ErrorsToAllow = 0;
    std::string LogFile;

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
};

}  // namespace quarnel
