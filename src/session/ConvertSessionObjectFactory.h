#pragma once
// The session object factory: the session kinds (extension, convert type, file settings), the
// class tables that say which class serves which source or target item type, and the makers
// of sessions and their option objects.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rows/TableStruct.h"
#include "session/ConvertSession.h"

namespace quarnel {

struct TSessionFileSetting {
    std::string RegKey;
    std::string Filter;
    std::string DefaultExt;
    std::string SectionName;
};

class TSessionExecutor;
class TOutputer;

class TSessionObjectFactory {
  public:
    virtual ~TSessionObjectFactory() = default;
    virtual bool IsSessionFile(const std::string& fileName) const = 0;
    virtual std::unique_ptr<TConvertSession> LoadSession(const std::string& fileName) = 0;
    virtual std::unique_ptr<TSessionExecutor> NewExecutor(const std::string& fileName) = 0;
    virtual std::unique_ptr<TOutputer> NewOutputer(const std::string& fileName,
                                                   const std::string& logFileName) = 0;
};

class TConvertSessionObjectFactory : public TSessionObjectFactory {
  public:
    ~TConvertSessionObjectFactory() override;

    // True when the extension equals one of the table's exactly (case matters).
    bool IsSessionFile(const std::string& fileName) const override;
    // The kind from the file's own type keys, else from its extension; the caller owns the
    // session. Raises "Cannot open file ..." for a file that does not exist and "Unknown session
    // file kind: " + the name for a file that names no kind either way.
    std::unique_ptr<TConvertSession> LoadSession(const std::string& fileName) override;
    // A TConvertSessionExecutor (the file name is not used).
    std::unique_ptr<TSessionExecutor> NewExecutor(const std::string& fileName) override;
    // A TLogConvertOutputer writing to the log file.
    std::unique_ptr<TOutputer> NewOutputer(const std::string& fileName,
                                           const std::string& logFileName) override;

    // The class name for an item type and role.
    std::string GetSourceTypeClass(const std::string& itemType, const std::string& role) const;
    std::string GetDestTypeClass(const std::string& itemType, const std::string& role) const;
    // An unknown type gives an empty record.
    TSessionFileSetting GetFileSetting(const std::string& convertType) const;
    // Extensions compared without regard to case; empty when absent.
    std::string GetConvertTypeByExt(const std::string& extension) const;
    static bool IsFileType(const std::string& itemType);
    // "tables", "collections" or "files".
    static std::string GetItemWord(const std::string& itemType);
    static std::string QualifiedName(const std::string& name);
    static std::string OriginName(const std::string& name) { return name + "_Origin"; }

    // A session of the kind, with its file settings.
    std::unique_ptr<TConvertSession> NewSession(std::unique_ptr<TConvertTypeOptions> typeOptions);
    // The type keys of the file's own section ("Load", "Unload", "Import", "Export" or
    // "Convert", the first the file holds); false unless the source and target types are given.
    bool ReadTypeOptionsFromFile(const std::string& fileName, TConvertTypeOptions& options) const;

    // Makers by item type.
    std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& itemType) const;
    std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(
        const std::string& itemType) const;
    std::unique_ptr<TDestOptions> NewDestOptions(const std::string& itemType) const;
    std::unique_ptr<TDataConvertModel> NewFileExportOptions(const std::string& itemType) const;
    std::unique_ptr<TDestSetContainOptions> NewDestSetContainOptions(
        const std::string& itemType) const;

    // Makers by convert type; a type of none of the three shapes raises
    // "TConvertSessionObjectFactory.<operation> Error ConvertTypeOptions: " + its description.
    std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& types);
    std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& types);
    std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& types);

    virtual std::unique_ptr<TMongoCollectionItemMapSourceColumnOptions>
    NewItemMapSourceColumnOptions(const std::string& sourceType,
                                  std::vector<TItemMapItem>& items) = 0;
    virtual std::unique_ptr<TTableItemMapDestColumnOptions> NewItemMapDestColumnOptions(
        const std::string& destType, std::vector<TItemMapItem>& items) = 0;

    // The class name of the window of a wizard step; raises "Error ItemType/DlgType: " + item
    // type + "/" + dialog type for a pair without one.
    virtual std::string WizardDlgClassName(const std::string& itemType,
                                           const std::string& dlgType) const;

    const std::vector<std::pair<std::string, std::string>>& ExtTable() const { return FExtTable; }

  protected:
    // Fills the tables; the product's constructor calls it.
    void Initialize();
    virtual void FillExtTable() = 0;
    virtual void FillFileSettings() = 0;
    virtual void FillFormClasses() = 0;
    virtual void FillClassTables() = 0;

    std::vector<std::pair<std::string, std::string>> FExtTable;  // ".uld" = convert type
    std::map<std::string, TSessionFileSetting> FFileSettings;
    std::map<std::string, std::string> FFormClasses;
    std::map<std::string, TNameValueList> FSourceClassTables;  // role -> item type = class
    std::map<std::string, TNameValueList> FDestClassTables;

  private:
    [[noreturn]] static void RaiseShapeError(const std::string& operation,
                                             const TConvertTypeOptions& types);
};

// The factory of this product's four session kinds.
class TBrevandSessionObjectFactory : public TConvertSessionObjectFactory {
  public:
    TBrevandSessionObjectFactory();

    std::unique_ptr<TMongoCollectionItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(
        const std::string& sourceType, std::vector<TItemMapItem>& items) override;
    std::unique_ptr<TTableItemMapDestColumnOptions> NewItemMapDestColumnOptions(
        const std::string& destType, std::vector<TItemMapItem>& items) override;
    std::string WizardDlgClassName(const std::string& itemType,
                                   const std::string& dlgType) const override;

  protected:
    void FillExtTable() override;
    void FillFileSettings() override;
    void FillFormClasses() override {}
    void FillClassTables() override;
};

// Enters the session's option classes and the conversion item in the class registry, and the SQLite
// classes of the target and table libraries in theirs. Called once at start-up (and by the
// factory); safe to call again.
void RegisterSessionClasses();

}  // namespace quarnel
