/*
 * Saves, loads, compares and describes the session's option models. Each model writes its keys
 * through an ISettingsSink and reads them back from the session file with TMyIniFile. Equality
 * does not compare fields: both models save into their own sink under one section, and the entries
 * are compared. TConvertTypeOptions splits the convert type into its source and target types and
 * picks a run shape from which of them name a set. The rows and misc models add defaults for
 * missing keys, and the rows model checks its counts.
 */
#include "session/DataConvertModel.h"

#include <cstdio>
#include <stdexcept>
#include <typeinfo>

#include "util/MyIniFile.h"

namespace quarnel {

void TDataConvertModel::SaveToFile(const std::string& fileName, const std::string& section) const {
    TMyIniFile ini(fileName);
    SaveTo(ini, section);
}

bool TDataConvertModel::IsEqual(const TDataConvertModel& other) const {
    // Models of different classes never compare equal, even when they would save the same keys.
    if (typeid(*this) != typeid(other)) return false;
    // Any section name serves: both are saved under the same one.
    const std::string section = "Compare";
    // Each model saves into its own sink rather than a file, and only what each wrote is compared.
    TSettingEntries mine(true);
    TSettingEntries theirs(true);
    SaveTo(mine, section);
    other.SaveTo(theirs, section);
    return mine.SameEntries(theirs);
}

std::string TDataConvertModel::GetDescription() const {
    return "DataConvertModel class " + ClassName();
}

TConvertTypeOptions::TConvertTypeOptions(const std::string& convertType) {
    SetConvertType(convertType);
}

void TConvertTypeOptions::SetConvertType(const std::string& convertType) {
    ConvertType = convertType;
    // The split is at the first case-sensitive "To": "MongoCollectionSetToTable" gives source
    // "MongoCollectionSet" and target "Table"; a type with no "To" is its own source and has an
    // empty target.
    const auto at = convertType.find("To");
    if (at == std::string::npos) {
        SourceType = convertType;
        DestType.clear();
    } else {
        SourceType = convertType.substr(0, at);
        DestType = convertType.substr(at + 2);
    }
}

void TConvertTypeOptions::SaveTo(ISettingsSink& ini, const std::string& section) const {
    // SaveTo and LoadFromFile use the same four key names, so a key added to one must be added to
    // the other for a saved session to load back.
    ini.WriteString(section, "ConvertType", ConvertType);
    ini.WriteString(section, "SourceType", SourceType);
    ini.WriteString(section, "DestType", DestType);
    ini.WriteString(section, "SourceStoreType", SourceStoreType);
}

void TConvertTypeOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    // Each key is read on its own without calling SetConvertType, so the stored source and target
    // types are kept even where splitting ConvertType would give others.
    ConvertType = ini.ReadString(section, "ConvertType");
    SourceType = ini.ReadString(section, "SourceType");
    DestType = ini.ReadString(section, "DestType");
    SourceStoreType = ini.ReadString(section, "SourceStoreType");
}

std::string TConvertTypeOptions::GetDescription() const {
    return TDataConvertModel::GetDescription() + kCRLF + TypeDescription();
}

bool IsSetType(const std::string& type) {
    // A "Set" anywhere in the name counts, not only at the end.
    return type.find("Set") != std::string::npos;
}

std::string ItemTypeOf(const std::string& type) {
    const auto at = type.find("Set");
    return at == std::string::npos ? type : type.substr(0, at);
}

// A plain source with a set target satisfies none of Is1To1, IsNTo1 or IsNToN.
bool TConvertTypeOptions::Is1To1() const {
    return !IsSetType(SourceType) && !IsSetType(DestType);
}
bool TConvertTypeOptions::IsNTo1() const {
    return IsSetType(SourceType) && !IsSetType(DestType);
}
bool TConvertTypeOptions::IsNToN() const {
    return IsSetType(SourceType) && IsSetType(DestType);
}

std::string TConvertTypeOptions::TypeDescription() const {
    return "ConvertType: " + ConvertType + ", SourceType: " + SourceType +
           ", DestType: " + DestType + ", SourceStoreType: " + SourceStoreType;
}

std::string ToText(TRowsType type) {
    // Any value but Part gives "All".
    return type == TRowsType::Part ? "Part" : "All";
}

TRowsType TConvertRowsSelectOptions::RowsType() const {
    return SameText(LoadRowsType, ToText(TRowsType::Part)) ? TRowsType::Part : TRowsType::All;
}

void TConvertRowsSelectOptions::SaveTo(ISettingsSink& ini, const std::string& section) const {
    ini.WriteString(section, "LoadRowsType", LoadRowsType);
    ini.WriteInteger(section, "LoadRows", LoadRows);
    ini.WriteInteger(section, "SkipRows", SkipRows);
}

void TConvertRowsSelectOptions::LoadFromFile(const std::string& fileName,
                                             const std::string& section) {
    TMyIniFile ini(fileName);
    LoadRowsType = ini.ReadString(section, "LoadRowsType");
    // Missing counts read as 0, and the check that follows raises on negatives, so a loaded model
    // never holds a negative count.
    LoadRows = ini.ReadInteger(section, "LoadRows", 0);
    SkipRows = ini.ReadInteger(section, "SkipRows", 0);
    CheckRowCounts();
}

void TConvertRowsSelectOptions::CheckRowCounts() const {
    if (SkipRows < 0)
        throw std::runtime_error("Invalid SkipRows (" + std::to_string(SkipRows) +
                                 "): the number of rows to skip cannot be negative.");
    if (LoadRows < 0)
        throw std::runtime_error("Invalid LoadRows (" + std::to_string(LoadRows) +
                                 "): the number of rows to load cannot be negative.");
}

void TConvertMiscOptions::SaveTo(ISettingsSink& ini, const std::string& section) const {
    ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
    ini.WriteString(section, "LogFile", LogFile);
}

void TConvertMiscOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    // Unlike the rows model, the loaded value is kept as stored with no range check.
    ErrorsToAllow = ini.ReadInteger(section, "ErrorsToAllow", DefaultErrorsToAllow);
    LogFile = ini.ReadString(section, "LogFile");
}

}  // namespace quarnel
