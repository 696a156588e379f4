/*
 * Maps session files, convert types and item types to the classes a session is built from.
 * Initialize fills four tables: file extensions to convert types, convert types to file settings,
 * dialog forms, and per-role class tables that give a class name for each item type. A product
 * subclass supplies the contents. Sessions are made by first reading or deriving their type
 * options, then building the set, item-map and per-item models through name lookups in the class
 * tables and creation by registered name. The same factory also makes the executor and a log-file
 * outputer for a run.
 */
#include "session/ConvertSessionObjectFactory.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "session/ConvertItem.h"
#include "session/ConvertOutputer.h"
#include "session/ConvertSessionExecutor.h"
#include "tables/TableCreator.h"
#include "target/ClassRegistry.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"

namespace quarnel {

TConvertSessionObjectFactory::~TConvertSessionObjectFactory() = default;

// The product constructor calls this, so the fills run on the fully built product factory.
// FillClassTables also registers the session classes.
void TConvertSessionObjectFactory::Initialize() {
    FillExtTable();
    FillFileSettings();
    FillFormClasses();
    FillClassTables();
}

bool TConvertSessionObjectFactory::IsSessionFile(const std::string& fileName) const {
    const std::string ext = std::filesystem::path(fileName).extension().string();
    // The extension is compared exactly, so only the spelling stored in FExtTable is recognised.
    for (const auto& [name, type] : FExtTable)
        if (name == ext) return true;
    return false;
}

std::string TConvertSessionObjectFactory::GetConvertTypeByExt(const std::string& extension) const {
    for (const auto& [name, type] : FExtTable)
        if (SameText(name, extension)) return type;
    return {};
}

TSessionFileSetting TConvertSessionObjectFactory::GetFileSetting(
    const std::string& convertType) const {
    auto it = FFileSettings.find(convertType);
    // An unknown convert type gets a default-built setting instead of an error.
    return it == FFileSettings.end() ? TSessionFileSetting{} : it->second;
}

bool TConvertSessionObjectFactory::IsFileType(const std::string& itemType) {
    // Used to tell file-based item types from the rest.
    for (const char* t : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
        if (itemType == t) return true;
    return false;
}

std::string TConvertSessionObjectFactory::GetItemWord(const std::string& itemType) {
    // This word names items in the run summary, e.g. "Total 3 tables".
    if (itemType == "TableSet") return "tables";
    if (itemType == "MongoCollectionSet") return "collections";
    return "files";
}

std::string TConvertSessionObjectFactory::QualifiedName(const std::string& name) {
    return TRttiUtil::QualifiedName(name);
}

namespace {

std::string LookUpClass(const std::map<std::string, TNameValueList>& tables,
                        const std::string& itemType, const std::string& role,
                        const std::string& operation, const std::string& typeWord) {
    // The outer table is chosen by role, such as "SourceOptions". An unknown role throws with the
    // operation and both keys in the message.
    auto it = tables.find(role);
    if (it == tables.end()) {
        throw std::runtime_error("TConvertSessionObjectFactory." + operation +
                                 " TryGetValue False Error " + typeWord +
                                 "/ClassType: " + itemType + "/" + role);
    }
    // Csv and Tsv items share the Txt entries, so a Csv lookup reads the "Txt" row.
    const std::string key = (itemType == "Csv" || itemType == "Tsv") ? "Txt" : itemType;
    std::string name = it->second.Values(key);
    // A role that exists but has no class for this item type also throws, with its own message.
    if (name.empty()) {
        throw std::runtime_error("TConvertSessionObjectFactory." + operation +
                                 " Result Empty Error " + typeWord + "/ClassType: " + itemType +
                                 "/" + role);
    }
    return name;
}

}  // namespace

std::string TConvertSessionObjectFactory::GetSourceTypeClass(const std::string& itemType,
                                                             const std::string& role) const {
    return LookUpClass(FSourceClassTables, itemType, role, "GetSourceTypeClass", "SourceType");
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(const std::string& itemType,
                                                           const std::string& role) const {
    return LookUpClass(FDestClassTables, itemType, role, "GetDestTypeClass", "DestType");
}

std::unique_ptr<TSourceOptions> TConvertSessionObjectFactory::NewSourceOptions(
    const std::string& itemType) const {
    // E.g. "MongoCollection" gives "MongoCollectionSourceOptions", which is qualified and then
    // created by registered name as a TSourceOptions.
    return TRttiUtil::CreateInstance<TSourceOptions>(
        QualifiedName(GetSourceTypeClass(itemType, "SourceOptions")), "TSourceOptions");
}

std::unique_ptr<TSourceSetChoiceOptions> TConvertSessionObjectFactory::NewSourceSetChoiceOptions(
    const std::string& itemType) const {
    return TRttiUtil::CreateInstance<TSourceSetChoiceOptions>(
        QualifiedName(GetSourceTypeClass(itemType, "SourceSetChoiceOptions")),
        "TSourceSetChoiceOptions");
}

std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(
    const std::string& itemType) const {
    return TRttiUtil::CreateInstance<TDestOptions>(
        QualifiedName(GetDestTypeClass(itemType, "DestOptions")), "TDestOptions");
}

std::unique_ptr<TDataConvertModel> TConvertSessionObjectFactory::NewFileExportOptions(
    const std::string& itemType) const {
    return TRttiUtil::CreateInstance<TDataConvertModel>(
        QualifiedName(GetDestTypeClass(itemType, "FileExportOptions")), "TFileExportOptions");
}

std::unique_ptr<TDestSetContainOptions> TConvertSessionObjectFactory::NewDestSetContainOptions(
    const std::string& itemType) const {
    return TRttiUtil::CreateInstance<TDestSetContainOptions>(
        QualifiedName(GetDestTypeClass(itemType, "DestSetContainOptions")),
        "TDestSetContainOptions");
}

void TConvertSessionObjectFactory::RaiseShapeError(const std::string& operation,
                                                   const TConvertTypeOptions& types) {
    throw std::runtime_error("TConvertSessionObjectFactory." + operation +
                             " Error ConvertTypeOptions: " + types.TypeDescription());
}

std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(
    const TConvertTypeOptions& types) {
    // A single source keeps the full source type. Set shapes keep the type of one item within the
    // set, plus a marker for whether all items go into one target or each into its own.
    if (types.Is1To1()) return std::make_unique<T1ItemSourceSetOptions>(*this, types.SourceType);
    if (types.IsNTo1())
        return std::make_unique<TNItemSourceSetOptions>(*this, ItemTypeOf(types.SourceType),
                                                        kSetTypeNTo1);
    if (types.IsNToN())
        return std::make_unique<TNItemSourceSetOptions>(*this, ItemTypeOf(types.SourceType),
                                                        kSetTypeNToN);
    // This always throws, so a type that matches none of the three shapes never returns.
    RaiseShapeError("NewSourceSetOptions", types);
}

std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(
    const TConvertTypeOptions& types) {
    // Both single-target shapes share one target model; only the N-to-N shape gets a target per
    // item.
    if (types.Is1To1() || types.IsNTo1())
        return std::make_unique<T1ItemDestSetOptions>(*this, types.DestType);
    if (types.IsNToN())
        return std::make_unique<TNItemDestSetOptions>(*this, ItemTypeOf(types.DestType));
    RaiseShapeError("NewDestSetOptions", types);
}

std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(
    const TConvertTypeOptions& types) {
    if (types.Is1To1()) return std::make_unique<T1To1ItemMapOptions>();
    if (types.IsNTo1()) return std::make_unique<TNTo1ItemMapOptions>();
    // Only the N-to-N map needs the factory and the types, since it builds models for each item.
    if (types.IsNToN()) return std::make_unique<TNToNItemMapOptions>(*this, types);
    RaiseShapeError("NewItemMapOptions", types);
}

std::string TConvertSessionObjectFactory::WizardDlgClassName(const std::string& itemType,
                                                             const std::string& dlgType) const {
    if (dlgType == "Summary")
        return itemType == "Table" ? "TPreviewSummaryDlg" : "TSimpleSummaryDlg";
    if (dlgType == "Convert") return IsSetType(itemType) ? "TOutputAllDlg" : "TOutputDlg";
    // Any dialog kind besides these two throws with the item and dialog types.
    throw std::runtime_error("Error ItemType/DlgType: " + itemType + "/" + dlgType);
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(
    std::unique_ptr<TConvertTypeOptions> typeOptions) {
    const TSessionFileSetting setting = GetFileSetting(typeOptions->ConvertType);
    auto session = std::make_unique<TConvertSession>(*this, std::move(typeOptions));
    // The recent-list key sits under the application key, joined with a backslash. With no RegKey
    // the key stays empty and the session keeps no recent list.
    session->MruListKey = setting.RegKey.empty()
                              ? std::string()
                              : std::string(kAppRegistryKey) + "\\" + setting.RegKey;
    session->FileFilter = setting.Filter;
    session->DefaultExt = setting.DefaultExt;
    session->SectionName = setting.SectionName;
    return session;
}

bool TConvertSessionObjectFactory::ReadTypeOptionsFromFile(const std::string& fileName,
                                                           TConvertTypeOptions& options) const {
    TMyIniFile ini(fileName);
    const std::vector<std::string> sections = ini.ReadSections();
    // The first of these sections present in the file wins, compared with SameText. If that
    // section lacks either type, false is returned without trying the others.
    for (const char* candidate : {"Load", "Unload", "Import", "Export", "Convert"}) {
        bool found = false;
        for (const auto& s : sections) found = found || SameText(s, candidate);
        if (!found) continue;
        options.LoadFromFile(fileName, candidate);
        return !options.SourceType.empty() && !options.DestType.empty();
    }
    return false;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::LoadSession(
    const std::string& fileName) {
    {
        // Opening the file first gives a clear message with the system's error text, before any
        // settings reader touches it.
        std::ifstream probe(fileName, std::ios::binary);
        if (!probe) {
            throw std::runtime_error("Cannot open file \"" + fileName + "\". " +
                                     std::strerror(errno));
        }
    }
    auto types = std::make_unique<TConvertTypeOptions>();
    if (!ReadTypeOptionsFromFile(fileName, *types)) {
        // Without stored types, the session kind comes from the extension alone, e.g. "jobs.ula"
        // gives "MongoCollectionSetToTableSet".
        types = std::make_unique<TConvertTypeOptions>(
            GetConvertTypeByExt(std::filesystem::path(fileName).extension().string()));
        if (types->ConvertType.empty())
            throw std::runtime_error("Unknown session file kind: " + fileName);
    }
    std::unique_ptr<TConvertSession> session = NewSession(std::move(types));
    // Loading also puts the file on the session's recent list.
    session->LoadFromFile(fileName);
    return session;
}

// The product.

TBrevandSessionObjectFactory::TBrevandSessionObjectFactory() {
    // Called in the constructor body, so it reaches this class's own fill methods.
    Initialize();
}

void TBrevandSessionObjectFactory::FillExtTable() {
    // Four session extensions, one for each convert type in FFileSettings.
    FExtTable = {{".uld", "MongoCollectionToTable"},
                 {".ulq", "MongoQueryToTable"},
                 {".uls", "MongoCollectionSetToTable"},
                 {".ula", "MongoCollectionSetToTableSet"}};
}

void TBrevandSessionObjectFactory::FillFileSettings() {
    // Keyed by the same convert types as FExtTable, so every known extension also finds its file
    // setting.
    FFileSettings["MongoCollectionToTable"] = {
        "CollectionToTableSessions", "Collection To Table Session(*.uld)|*.uld", "uld", "Convert"};
    FFileSettings["MongoQueryToTable"] = {"QueryToTableSessions",
                                          "Query To Table Session(*.ulq)|*.ulq", "ulq", "Convert"};
    FFileSettings["MongoCollectionSetToTable"] = {
        "SimilarCollectionsToTableSessions",
        "Similar Collections To 1 Table Convert Session(*.uls)|*.uls", "uls", "Convert"};
    FFileSettings["MongoCollectionSetToTableSet"] = {"CollectionsToTablesSessions",
                                                     "Collections To Tables Session(*.ula)|*.ula",
                                                     "ula", "Convert"};
}

void TBrevandSessionObjectFactory::FillClassTables() {
    // The tables are indexed by role first, then by item type. SetValue fills the row that
    // LookUpClass reads back with Values.
    auto source = [&](const char* role, const char* itemType, const char* className) {
        FSourceClassTables[role].SetValue(itemType, className);
    };
    auto dest = [&](const char* role, const char* itemType, const char* className) {
        FDestClassTables[role].SetValue(itemType, className);
    };
    source("SourceUIPackage", "MongoCollection", "MongoCollectionSourceUIPackage");
    source("SourceOptions", "MongoCollection", "MongoCollectionSourceOptions");
    source("SourceController", "MongoCollection", "MongoCollectionSourceController");
    source("SourceUIPackage", "MongoQuery", "MongoQuerySourceUIPackage");
    source("SourceOptions", "MongoQuery", "MongoQuerySourceOptions");
    source("SourceController", "MongoQuery", "MongoQuerySourceController");
    // Only "MongoCollection" has set-choice classes here, so asking for them with another item
    // type finds none.
    source("SourceSetChoiceUIPackage", "MongoCollection", "MongoCollectionsChoiceUIPackage");
    source("SourceSetChoiceOptions", "MongoCollection", "MongoCollectionsChoiceOptions");
    source("SourceSetChoiceController", "MongoCollection", "MongoCollectionsChoiceController");
    dest("DestUIPackage", "Table", "TableDestUIPackage");
    dest("DestOptions", "Table", "TableDestOptions");
    dest("DestController", "Table", "TableDestController");
    dest("DestSetContainUIPackage", "Table", "SchemaContainUIPackage");
    dest("DestSetContainOptions", "Table", "SchemaContainOptions");
    dest("DestSetContainController", "Table", "SchemaContainController");
    // Registration runs here, at the end of the last fill in Initialize.
    RegisterSessionClasses();
}

std::unique_ptr<TMongoCollectionItemMapSourceColumnOptions>
TBrevandSessionObjectFactory::NewItemMapSourceColumnOptions(const std::string&,
                                                            std::vector<TItemMapItem>& items) {
    // The item type is ignored: every map gets source-column options for a collection.
    return std::make_unique<TMongoCollectionItemMapSourceColumnOptions>(items);
}

std::unique_ptr<TTableItemMapDestColumnOptions>
TBrevandSessionObjectFactory::NewItemMapDestColumnOptions(const std::string&,
                                                          std::vector<TItemMapItem>& items) {
    return std::make_unique<TTableItemMapDestColumnOptions>(items);
}

std::string TBrevandSessionObjectFactory::WizardDlgClassName(const std::string& itemType,
                                                             const std::string& dlgType) const {
    // The product's own source and target dialogs are matched first; any other pair falls through
    // to the summary and output dialogs of the base class.
    if (dlgType == "Source" && itemType == "MongoCollection") return "TOpenMongoCollectionDlg";
    if (dlgType == "Source" && itemType == "MongoQuery") return "TOpenMongoQueryDlg";
    if (dlgType == "SourceSet" && itemType == "MongoCollectionSet")
        return "TSourceMongoCollectionListDlg";
    if (dlgType == "Dest" && itemType == "Table") return "TSetTableDlg";
    if (dlgType == "DestSet" && itemType == "TableSet") return "TSelectDestDBSchemaDlg";
    return TConvertSessionObjectFactory::WizardDlgClassName(itemType, dlgType);
}

void RegisterSessionClasses() {
    // The target side keeps its own registry; entering its SQLite classes here means one call
    // at start-up makes every class a session can ask for.
    RegisterSqliteTargetClasses();
    RegisterSqliteTableClasses();
    // These registered names are the ones the class tables above give for the options roles.
    TRttiUtil::RegisterClass<TMongoCollectionSourceOptions>("MongoCollectionSourceOptions");
    TRttiUtil::RegisterClass<TMongoQuerySourceOptions>("MongoQuerySourceOptions");
    TRttiUtil::RegisterClass<TMongoCollectionsChoiceOptions>("MongoCollectionsChoiceOptions");
    TRttiUtil::RegisterClass<TTableDestOptions>("TableDestOptions");
    TRttiUtil::RegisterClass<TSchemaContainOptions>("SchemaContainOptions");
    // The conversion item class is registered last; TConvertSession creates it only when its name
    // is registered.
    RegisterConvertItemClass();
}

std::unique_ptr<TSessionExecutor> TConvertSessionObjectFactory::NewExecutor(const std::string&) {
    // The name argument is ignored: every run gets a TConvertSessionExecutor.
    return std::make_unique<TConvertSessionExecutor>();
}

std::unique_ptr<TOutputer> TConvertSessionObjectFactory::NewOutputer(
    const std::string&, const std::string& logFileName) {
    auto outputer = std::make_unique<TLogConvertOutputer>();
    // The outputer writes its output to the given log file.
    outputer->SetFileName(logFileName);
    return outputer;
}

}  // namespace quarnel
