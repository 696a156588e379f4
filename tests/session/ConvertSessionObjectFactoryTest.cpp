// The class registry and the session object factory: kinds, class tables, makers and their
// error texts.
#include <gtest/gtest.h>

#include "log/Log.h"
#include "session/ConvertSessionObjectFactory.h"
#include "support/ErrorOf.h"

namespace quarnel {
namespace {

using test::ErrorOf;

TEST(RttiUtilTest, MakesRegisteredClassesAndNamesUnknownOnes) {
    RegisterSessionClasses();
    // QualifiedName turns the bare class name into the unit-dotted key the registry uses. This is
    // the same form the cast case below spells out in full.
    auto made = TRttiUtil::CreateInstance<TSourceOptions>(
        TRttiUtil::QualifiedName("MongoQuerySourceOptions"), "TSourceOptions");
    EXPECT_EQ(made->ClassName(), "TMongoQuerySourceOptions");

    // A memory appender is attached around the failing lookup so the test can see that the error
    // is written to the global log as an "[error]" line as well as thrown. It is removed before
    // its text is read, so later log output does not land in it.
    TMemoryLogAppender log;
    TLog::Global().AddAppender(&log);
    EXPECT_EQ(ErrorOf([] { TRttiUtil::CreateInstance("UNoSuch.TNoSuch"); }),
              "Can not find class type: UNoSuch.TNoSuch");
    TLog::Global().RemoveAppender(&log);
    EXPECT_NE(log.GetText().find("[error]\tCan not find class type: UNoSuch.TNoSuch"),
              std::string::npos);

    // The class exists, but its real type is not a TDestOptions, so the requested cast fails. The
    // message names the static type TObject, the wanted type and the real type.
    EXPECT_EQ(ErrorOf([] {
                  TRttiUtil::CreateInstance<TDestOptions>(
                      "UMongoQuerySourceOptions.TMongoQuerySourceOptions", "TDestOptions");
              }),
              "Cast Error: TObject to TDestOptions, Real type: TMongoQuerySourceOptions");
}

// IsSessionFile matches the extension by exact case, so ".ULD" is refused. GetConvertTypeByExt
// accepts ".ULD" and gives an empty kind for an unknown extension.
TEST(ConvertSessionObjectFactoryTest, KindsByExtension) {
    TBrevandSessionObjectFactory f;
    EXPECT_TRUE(f.IsSessionFile("/x/a.uld"));
    EXPECT_FALSE(f.IsSessionFile("/x/a.ULD"));
    EXPECT_FALSE(f.IsSessionFile("/x/a.txt"));
    EXPECT_EQ(f.GetConvertTypeByExt(".ULD"), "MongoCollectionToTable");
    EXPECT_EQ(f.GetConvertTypeByExt(".ula"), "MongoCollectionSetToTableSet");
    EXPECT_EQ(f.GetConvertTypeByExt(".xyz"), "");

    // An unknown convert type yields a setting whose RegKey is empty rather than an error, as the
    // "Nothing" case below checks.
    const TSessionFileSetting s = f.GetFileSetting("MongoCollectionSetToTable");
    EXPECT_EQ(s.RegKey, "SimilarCollectionsToTableSessions");
    EXPECT_EQ(s.Filter, "Similar Collections To 1 Table Convert Session(*.uls)|*.uls");
    EXPECT_EQ(s.DefaultExt, "uls");
    EXPECT_EQ(s.SectionName, "Convert");
    EXPECT_EQ(f.GetFileSetting("Nothing").RegKey, "");

    // The session's MRU key is a registry path ending in the kind's sessions key. Its default
    // extension carries no dot, unlike the argument to GetConvertTypeByExt.
    auto session = f.NewSession(std::make_unique<TConvertTypeOptions>("MongoCollectionToTable"));
    EXPECT_EQ(session->MruListKey, "Software\\Ostrane\\Quarnel\\CollectionToTableSessions");
    EXPECT_EQ(session->DefaultExt, "uld");
    EXPECT_EQ(session->SectionName, "Convert");
    // This passes for a session that is not blank or for one holding exactly one item.
    EXPECT_TRUE(session->IsBlank() == false || session->ItemCount() == 1);
}

// Each of the four kinds builds six models, with ConvertTypeOptions first. The N-sided kinds
// switch to the N-item set and map classes, while every kind writes to TTableDestOptions.
TEST(ConvertSessionObjectFactoryTest, ShapesOfTheFourKinds) {
    TBrevandSessionObjectFactory f;
    struct Case {
        const char* type;
        const char* sourceSet;
        const char* destSet;
        const char* itemMap;
        const char* source;
    };
    for (const Case& c :
         {Case{"MongoCollectionToTable", "T1ItemSourceSetOptions", "T1ItemDestSetOptions",
               "T1To1ItemMapOptions", "TMongoCollectionSourceOptions"},
          Case{"MongoQueryToTable", "T1ItemSourceSetOptions", "T1ItemDestSetOptions",
               "T1To1ItemMapOptions", "TMongoQuerySourceOptions"},
          Case{"MongoCollectionSetToTable", "TNItemSourceSetOptions", "T1ItemDestSetOptions",
               "TNTo1ItemMapOptions", "TMongoCollectionSourceOptions"},
          Case{"MongoCollectionSetToTableSet", "TNItemSourceSetOptions", "TNItemDestSetOptions",
               "TNToNItemMapOptions", "TMongoCollectionSourceOptions"}}) {
        auto s = f.NewSession(std::make_unique<TConvertTypeOptions>(c.type));
        ASSERT_EQ(s->Models().size(), 6u);
        EXPECT_EQ(s->Models()[0], &s->ConvertTypeOptions());
        EXPECT_EQ(s->SourceSetOptions().ClassName(), c.sourceSet) << c.type;
        EXPECT_EQ(s->DestSetOptions().ClassName(), c.destSet) << c.type;
        EXPECT_EQ(s->ItemMapOptions().ClassName(), c.itemMap) << c.type;
        EXPECT_EQ(s->SourceOptions().ClassName(), c.source) << c.type;
        EXPECT_EQ(s->DestOptions().ClassName(), "TTableDestOptions");
    }
    // Only the N-to-N kind is checked for SetTypeNToN on its source options.
    auto ns = f.NewSession(std::make_unique<TConvertTypeOptions>("MongoCollectionSetToTableSet"));
    EXPECT_EQ(ns->SourceOptions().SetType, "SetTypeNToN");

    // A name outside the four kinds fails in NewSourceSetOptions. The message shows the source and
    // dest types split from the name, and an empty SourceStoreType.
    TConvertTypeOptions odd("MongoCollectionToTableSet");
    EXPECT_EQ(ErrorOf([&] { f.NewSourceSetOptions(odd); }),
              "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: "
              "ConvertType: MongoCollectionToTableSet, SourceType: MongoCollection, DestType: "
              "TableSet, SourceStoreType: ");
}

TEST(ConvertSessionObjectFactoryTest, ClassTableLookupsAndTheirErrors) {
    TBrevandSessionObjectFactory f;
    // Source type lookup ignores case, since "mongoquery" finds the MongoQuery entry.
    EXPECT_EQ(f.GetSourceTypeClass("mongoquery", "SourceOptions"), "MongoQuerySourceOptions");
    EXPECT_EQ(f.GetDestTypeClass("Table", "DestSetContainOptions"), "SchemaContainOptions");
    // Two failures are told apart by their messages: "Result Empty" for a known class type whose
    // class is empty, and "TryGetValue False" for a class type key that is not there.
    EXPECT_EQ(ErrorOf([&] { f.GetSourceTypeClass("MongoQuery", "SourceSetChoiceOptions"); }),
              "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error "
              "SourceType/ClassType: MongoQuery/SourceSetChoiceOptions");
    EXPECT_EQ(ErrorOf([&] { f.GetSourceTypeClass("MongoQuery", "Nope"); }),
              "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error "
              "SourceType/ClassType: MongoQuery/Nope");
    // NewFileExportOptions reaches GetDestTypeClass with the class type FileExportOptions, so the
    // error names that lookup rather than its own.
    EXPECT_EQ(ErrorOf([&] { f.NewFileExportOptions("Table"); }),
              "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error "
              "DestType/ClassType: Table/FileExportOptions");
    EXPECT_EQ(ErrorOf([&] { f.GetDestTypeClass("Csv", "DestOptions"); }),
              "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error "
              "DestType/ClassType: Csv/DestOptions");
}

TEST(ConvertSessionObjectFactoryTest, WordsNamesAndWizardWindows) {
    TBrevandSessionObjectFactory f;
    // Set types give "tables" or "collections", and "Table" falls back to "files".
    EXPECT_EQ(TConvertSessionObjectFactory::GetItemWord("TableSet"), "tables");
    EXPECT_EQ(TConvertSessionObjectFactory::GetItemWord("MongoCollectionSet"), "collections");
    EXPECT_EQ(TConvertSessionObjectFactory::GetItemWord("Table"), "files");
    EXPECT_TRUE(TConvertSessionObjectFactory::IsFileType("Csv"));
    EXPECT_FALSE(TConvertSessionObjectFactory::IsFileType("Table"));
    // QualifiedName prefixes U for the unit and T for the type, so "X" becomes "UX.TX".
    EXPECT_EQ(TConvertSessionObjectFactory::QualifiedName("X"), "UX.TX");
    EXPECT_EQ(TConvertSessionObjectFactory::OriginName("X"), "X_Origin");

    struct Case {
        const char* item;
        const char* dlg;
        const char* window;
    };
    // Each pair of item type and wizard step gives one dialog class. Summary and Convert steps
    // pick a different dialog for Table and TableSet.
    for (const Case& c :
         {Case{"MongoCollection", "Source", "TOpenMongoCollectionDlg"},
          Case{"MongoQuery", "Source", "TOpenMongoQueryDlg"},
          Case{"MongoCollectionSet", "SourceSet", "TSourceMongoCollectionListDlg"},
          Case{"Table", "Dest", "TSetTableDlg"},
          Case{"TableSet", "DestSet", "TSelectDestDBSchemaDlg"},
          Case{"Table", "Summary", "TPreviewSummaryDlg"},
          Case{"TableSet", "Summary", "TSimpleSummaryDlg"},
          Case{"TableSet", "Convert", "TOutputAllDlg"}, Case{"Table", "Convert", "TOutputDlg"}})
        EXPECT_EQ(f.WizardDlgClassName(c.item, c.dlg), c.window) << c.item << "/" << c.dlg;
    // A pair with no dialog, such as a Table used as a source, throws an error naming both keys.
    EXPECT_EQ(ErrorOf([&] { f.WizardDlgClassName("Table", "Source"); }),
              "Error ItemType/DlgType: Table/Source");
}

}  // namespace
}  // namespace quarnel
