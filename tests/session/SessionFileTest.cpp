// Session files: the worked-example form, round trips of the four kinds, the reading rules for
// missing, older and malformed keys, and what a save keeps and backs up.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "FakeSessionServices.h"
#include "session/ConvertSessionObjectFactory.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/MyIniFile.h"
#include "util/PrivateFile.h"
#include "util/Registry.h"

namespace quarnel {
namespace {

using test::FakeSessionServices;
using test::ReadFileBytes;
using test::ScopedSessionServices;
using test::TempDir;
using test::WriteFileBytes;

// Ends every line, the last included, with CRLF, so {"a", "b"} becomes "a\r\nb\r\n"; the save
// tests compare against this byte for byte.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// The file holds column positions starting at 1 (1|2|3), which load as "0", "1", "2", and
// LoadType=1 loads as Replace; DestFields entries are field;type;;, separated by |.
const std::vector<std::string> kWorkedExample = {
    "[Convert]",
    "ConvertType=MongoCollectionToTable",
    "SourceType=MongoCollection",
    "DestType=Table",
    "SourceStoreType=",
    "Columns=1|2|3",
    "SelectedColumnNames=_id|name|age",
    "MapColumns=1",
    "SourceCollection=customers",
    "IncludeMongoID=1",
    "DestSchema=",
    "DestTable=customers",
    "LoadType=1",
    "SaveToSqlFile=",
    "SqlToSqlEncoding=",
    "DestFields=_id;TEXT;;|name;TEXT;;|age;INTEGER;;",
    "LoadRowsType=All",
    "LoadRows=0",
    "SkipRows=0",
    "ErrorsToAllow=50",
    "LogFile=C:\\data\\customers.log",
};

class SessionFileTest : public ::testing::Test {
  protected:
    // dir_ is declared first, so its path exists when env_ points XDG_CONFIG_HOME at it and store_
    // opens registry.ini inside it.
    SessionFileTest()
        : env_("XDG_CONFIG_HOME", dir_.path().string()),
          scoped_(services_),
          store_(dir_.file("registry.ini")) {
        // Two customer rows, which the worked-example load reports as two sample rows.
        services_.collections["customers"] = {{"_id", "name", "age"},
                                              {{"1", "Ann", "31"}, {"2", "Bob", "42"}}};
        services_.collections["orders"] = {{"_id", "total"}, {{"1", "9.5"}}};
        services_.collections["sales/2020"] = {{"_id", "sum"}, {{"1", "3"}}};
        services_.collections["my coll"] = {{"_id"}, {{"1"}}};
        services_.tables["customers"] = {{{"_id", "TEXT"}, {"name", "TEXT"}, {"age", "INTEGER"}}};
        services_.tables["orders"] = {{{"_id", "TEXT"}, {"total", "REAL"}}};
    }

    // Points the session at store_, so the recent-file entries a load writes can be read back from
    // the temporary registry.ini.
    std::unique_ptr<TConvertSession> NewSession(const std::string& convertType) {
        auto s = factory_.NewSession(std::make_unique<TConvertTypeOptions>(convertType));
        s->SetRegistryStore(&store_);
        return s;
    }

    // A session file written by hand; loaded with this test's registry store.
    std::unique_ptr<TConvertSession> Load(const std::string& name, const std::string& text) {
        const std::string file = dir_.file(name);
        WriteFileBytes(file, text);
        return LoadFile(file);
    }
    // The kind comes from the file's own type keys when ReadTypeOptionsFromFile finds them;
    // otherwise it comes from the file extension (.uld, .ulq, .uls, .ula).
    std::unique_ptr<TConvertSession> LoadFile(const std::string& file) {
        TConvertTypeOptions types;
        auto session = factory_.ReadTypeOptionsFromFile(file, types)
                           ? NewSession(types.ConvertType)
                           : NewSession(factory_.GetConvertTypeByExt(
                                 std::filesystem::path(file).extension().string()));
        session->LoadFromFile(file);
        return session;
    }

    TempDir dir_;
    test::ScopedEnv env_;
    FakeSessionServices services_;
    ScopedSessionServices scoped_;
    TRegistryStore store_;
    TBrevandSessionObjectFactory factory_;
};

TEST_F(SessionFileTest, WorkedExampleLoadsEveryOption) {
    auto s = Load("customers.uld", Lines(kWorkedExample));
    ASSERT_EQ(s->ConvertTypeOptions().ConvertType, "MongoCollectionToTable");
    auto& src = dynamic_cast<TMongoCollectionSourceOptions&>(s->SourceOptions());
    // The positions 1|2|3 read from the file are shifted down by one.
    EXPECT_EQ(src.Columns, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(src.SelectedColumnNames, (std::vector<std::string>{"_id", "name", "age"}));
    EXPECT_TRUE(src.MapColumns);
    EXPECT_EQ(src.SourceCollection, "customers");
    EXPECT_TRUE(src.IncludeMongoID);
    // The load read a fresh sample through the reader.
    EXPECT_EQ(src.SourceColumns, (std::vector<std::string>{"_id", "name", "age"}));
    EXPECT_EQ(src.SampleRows.size(), 2u);
    // The sample was read as a table-kind source with the query customers.find() and the _id field
    // included.
    EXPECT_EQ(services_.lastSettings,
              (TMongoReaderSettings{TSourceKind::Table, "customers.find()", true}));

    auto& dest = dynamic_cast<TTableDestOptions&>(s->DestOptions());
    EXPECT_EQ(dest.TableOptions().DestTable, "customers");
    // The numeric LoadType 1 becomes the name Replace.
    EXPECT_EQ(dest.TableOptions().LoadType, "Replace");
    EXPECT_EQ(dest.DestFieldNames, (std::vector<std::string>{"_id", "name", "age"}));
    EXPECT_EQ(dest.TargetStruct().FieldDBTypes.Values("age"), "INTEGER");
    EXPECT_EQ(s->RowsSelectOptions().LoadRowsType, "All");
    EXPECT_EQ(s->MiscOptions().ErrorsToAllow, 50);
    EXPECT_EQ(s->MiscOptions().LogFile, "C:\\data\\customers.log");
    // A session that has just been loaded counts as unchanged.
    EXPECT_FALSE(s->IsChanged());
    EXPECT_EQ(s->GetDescription(), "From : customers\r\nTo : DB: /data/shop.db, Table: customers");
    // The load records the file's full path under the value 1 of this key in store_.
    EXPECT_EQ(store_.ReadString("Software\\Ostrane\\Quarnel\\CollectionToTableSessions", "1"),
              dir_.file("customers.uld"));
}

TEST_F(SessionFileTest, NewSessionIsWrittenInTheWorkedExampleForm) {
    auto s = NewSession("MongoCollectionToTable");
    auto& src = dynamic_cast<TMongoCollectionSourceOptions&>(s->SourceOptions());
    src.SourceCollection = "customers";
    src.IncludeMongoID = true;
    src.MapColumns = true;
    // Written to the file as 1|2|3.
    src.Columns = {"0", "1", "2"};
    src.SelectedColumnNames = {"_id", "name", "age"};
    auto& dest = dynamic_cast<TTableDestOptions&>(s->DestOptions());
    dest.TableOptions().DestTable = "customers";
    dest.TableOptions().LoadType = "Replace";
    dest.AfterLoad();  // the types of the fields come from the target
    // The entry parts are field name, date format and null text, all empty here, matching the
    // empty parts of DestFields.
    for (const char* f : {"_id", "name", "age"}) dest.AddDestItem({f, "", "", false}, true);
    s->RowsSelectOptions().LoadRowsType = "All";
    s->MiscOptions().ErrorsToAllow = 50;
    s->MiscOptions().LogFile = "C:\\data\\customers.log";

    const std::string file = dir_.file("new.uld");
    EXPECT_TRUE(s->IsChanged());
    s->SaveToFile(file);
    // Byte-for-byte equal to the worked example, including key order and CRLF endings.
    EXPECT_EQ(ReadFileBytes(file), Lines(kWorkedExample));
    // No file existed before the save, so there was nothing to back up.
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
    // A save clears the changed flag, and any later edit sets it again.
    EXPECT_FALSE(s->IsChanged());
    s->MiscOptions().ErrorsToAllow = 51;
    EXPECT_TRUE(s->IsChanged());
}

TEST_F(SessionFileTest, EachKindRoundTripsThroughItsFile) {
    {
        auto s = NewSession("MongoQueryToTable");
        auto& q = dynamic_cast<TMongoQuerySourceOptions&>(s->SourceOptions());
        // A query over two lines, with a CRLF in the middle.
        q.Query = "db.orders.find({\"total\": {\"$gt\": 5}})\r\n  .sort({\"_id\": 1})";
        auto& dest = dynamic_cast<TTableDestOptions&>(s->DestOptions());
        dest.TableOptions().DestTable = "orders";
        dest.TableOptions().LoadType = "Upsert";
        dest.TableOptions().UpdateKey = "_id";
        dest.AddDestItem({"_id", "", "null", false}, true);
        dest.AddDestItem({"total", "auto detect", "", false}, true);
        const std::string file = dir_.file("orders.ulq");
        s->SaveToFile(file);
        // The query is kept on one line.
        EXPECT_NE(ReadFileBytes(file).find(
                      "Query=db.orders.find({\"total\": {\"$gt\": 5}}){<br>}  .sort"),
                  std::string::npos);
        auto back = LoadFile(file);
        EXPECT_TRUE(back->IsEqual(*s));
        EXPECT_EQ(dynamic_cast<TMongoQuerySourceOptions&>(back->SourceOptions()).Query, q.Query);
        // The source name is the collection named in the query, db.orders.
        EXPECT_EQ(back->SourceOptions().SourceName, "orders");
        // The third part of an entry is its null text and the second is its date format, each read
        // back per field.
        EXPECT_EQ(back->DestOptions().NullIfs.Values("_id"), "null");
        EXPECT_EQ(back->DestOptions().DateFormats.Values("total"), "auto detect");
    }
    {
        auto s = NewSession("MongoCollectionSetToTable");
        auto& choice = dynamic_cast<TMongoCollectionsChoiceOptions&>(
            dynamic_cast<TNItemSourceSetOptions&>(s->SourceSetOptions()).ChoiceOptions());
        choice.SourceItemsOptions().SelectedItems = {"customers", "my coll"};
        s->SourceSetOptions().SelectItem(0);  // as the wizard shows the first collection
        auto& table = dynamic_cast<TTableDestOptions&>(s->DestOptions()).TableOptions();
        table.DestTable = "customers";
        table.LoadType = "Append";
        const std::string file = dir_.file("similar.uls");
        s->SaveToFile(file);
        auto back = LoadFile(file);
        EXPECT_TRUE(back->IsEqual(*s));
        EXPECT_EQ(back->ItemCount(), 2);
        EXPECT_EQ(back->SourceSetOptions().GetSourceInfo(), "shop");
    }
    {
        auto s = NewSession("MongoCollectionSetToTableSet");
        auto& choice = dynamic_cast<TMongoCollectionsChoiceOptions&>(
            dynamic_cast<TNItemSourceSetOptions&>(s->SourceSetOptions()).ChoiceOptions());
        choice.SourceItemsOptions().SelectedItems = {"customers", "sales/2020"};
        auto& map = dynamic_cast<TNToNItemMapOptions&>(s->ItemMapOptions());
        s->SourceSetOptions().SelectItem(0);
        // kToBeCreated is written as "To Be Created" in TableMaps, as the check below shows.
        map.Items = {{true, "customers", "customers"}, {true, "sales/2020", kToBeCreated}};
        map.DestColumnOptions().FieldsMaps.SetValue("customers", "-1;_id;_id;;0|-1;name;name;;0");
        auto& contain = dynamic_cast<TSchemaContainOptions&>(
            dynamic_cast<TNItemDestSetOptions&>(s->DestSetOptions()).ContainOptions());
        contain.BatchOptions().LoadType = "Append";
        const std::string file = dir_.file("all.ula");
        s->SaveToFile(file);
        auto back = LoadFile(file);
        EXPECT_TRUE(back->IsEqual(*s));
        EXPECT_EQ(back->ItemCount(), 2);
        // Keys of the many-to-many kind, in file order.
        TMyIniFile ini(file);
        // The section is read back in file order, which is the order the many-to-many kind writes
        // its keys.
        EXPECT_EQ(
            ini.ReadSection("Convert"),
            (std::vector<std::string>{"ConvertType",         "SourceType",    "DestType",
                                      "SourceStoreType",     "SelectedItems", "Columns",
                                      "SelectedColumnNames", "MapColumns",    "SourceCollection",
                                      "IncludeMongoID",      "DestSchema",    "LoadType",
                                      "Collections",         "TableMaps",     "FieldsMaps",
                                      "LoadRowsType",        "LoadRows",      "SkipRows",
                                      "ErrorsToAllow",       "LogFile"}));
        // Each checked entry starts with -1, followed by collection and table separated by
        // semicolons.
        EXPECT_EQ(ini.ReadString("Convert", "TableMaps"),
                  "-1;customers;customers|-1;sales/2020;To Be Created");
    }
}

// Two sessions are equal exactly when their files would hold the same keys: a change the file
// keeps is a difference, a change it does not keep (or keeps in the same form) is none. The
// database types of the target's columns are written but never read back, so they are no
// difference either.
TEST_F(SessionFileTest, SessionsCompareByWhatTheirFilesHold) {
    const auto table = [](TConvertSession& s) -> TTableDestOptions& {
        return dynamic_cast<TTableDestOptions&>(s.DestOptions());
    };
    struct Case {
        const char* what;
        std::function<void(TConvertSession&)> change;
        bool differs;
    };
    const Case cases[] = {
        {"collection",
         [](TConvertSession& s) {
             dynamic_cast<TMongoCollectionSourceOptions&>(s.SourceOptions()).SourceCollection =
                 "orders";
         },
         true},
        {"include _id",
         [](TConvertSession& s) {
             dynamic_cast<TMongoCollectionSourceOptions&>(s.SourceOptions()).IncludeMongoID = false;
         },
         true},
        {"column choice", [](TConvertSession& s) { s.SourceOptions().Columns.pop_back(); }, true},
        {"sample size", [](TConvertSession& s) { s.SourceOptions().SampleSize = 10; }, true},
        {"table", [&](TConvertSession& s) { table(s).TableOptions().DestTable = "orders"; }, true},
        {"load type", [&](TConvertSession& s) { table(s).TableOptions().LoadType = "Append"; },
         true},
        {"sql file", [&](TConvertSession& s) { table(s).TableOptions().SaveToSqlFile = "a.sql"; },
         true},
        {"date format", [&](TConvertSession& s) { table(s).DateFormats.SetValue("age", "yyyy"); },
         true},
        {"null text", [&](TConvertSession& s) { table(s).NullIfs.SetValue("name", "-"); }, true},
        {"rows", [](TConvertSession& s) { s.RowsSelectOptions().LoadRowsType = "Part"; }, true},
        {"skip", [](TConvertSession& s) { s.RowsSelectOptions().SkipRows = 1; }, true},
        {"log file", [](TConvertSession& s) { s.MiscOptions().LogFile.clear(); }, true},
        // Not written for "Replace".
        {"update key", [&](TConvertSession& s) { table(s).TableOptions().UpdateKey = "_id"; },
         false},
        // Written for the chosen fields only.
        {"format of no chosen field",
         [&](TConvertSession& s) { table(s).DateFormats.SetValue("other", "yyyy"); }, false},
        {"column type",
         [&](TConvertSession& s) { table(s).TargetStruct().FieldDBTypes.SetValue("age", "TEXT"); },
         false},
    };
    // Loaded once; each case loads a fresh copy from the same file, so the changes never add up.
    const auto original = Load("customers.uld", Lines(kWorkedExample));
    for (const Case& c : cases) {
        auto changed = LoadFile(dir_.file("customers.uld"));
        // Confirms that the copy starts out equal, so any difference comes from the change alone.
        ASSERT_TRUE(changed->IsEqual(*original));
        c.change(*changed);
        // Checked both ways, so IsEqual must give the same answer whichever session it is called
        // on.
        EXPECT_EQ(changed->IsEqual(*original), !c.differs) << c.what;
        EXPECT_EQ(original->IsEqual(*changed), !c.differs) << c.what;
    }
}

// The second save backs up the file as the first save left it, so .bak holds LoadType=2 (Update)
// and not the original.
TEST_F(SessionFileTest, SaveBacksUpTheOldFileAndKeepsKeysItDoesNotWrite) {
    const std::string file = dir_.file("customers.uld");
    const std::string old = Lines(kWorkedExample) +
                            Lines({"[SourceDB]", "Host=db.local", "[TargetDB]", "Database=/x.db"});
    WriteFileBytes(file, old);
    auto s = LoadFile(file);
    auto& table = dynamic_cast<TTableDestOptions&>(s->DestOptions()).TableOptions();
    table.LoadType = "Update";
    table.UpdateKey = "_id";
    s->SaveToFile(file);
    table.LoadType = "Append";
    s->SaveToFile(file);

    EXPECT_NE(ReadFileBytes(file + ".bak").find("LoadType=2"), std::string::npos);
    TMyIniFile ini(file);
    // Sections the session does not write are carried over from the old file.
    EXPECT_EQ(ini.ReadString("SourceDB", "Host"), "db.local");
    EXPECT_EQ(ini.ReadString("TargetDB", "Database"), "/x.db");
    // Append is written as 0.
    EXPECT_EQ(ini.ReadString("Convert", "LoadType"), "0");
    // A stale key of the earlier save stays in the file.
    EXPECT_EQ(ini.ReadString("Convert", "UpdateKey"), "_id");
}

TEST_F(SessionFileTest, ASessionHoldingAPasswordAndItsBackupAreReadableByTheOwnerOnly) {
    const std::string file = dir_.file("customers.uld");
    // The password line belongs to the SourceDB section, which the save carries over unchanged.
    WriteFileBytes(file, Lines(kWorkedExample) + Lines({"[SourceDB]", "Password=0A1B2C3D"}));
    // Written by an older version, open to everyone.
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    auto s = LoadFile(file);
    s->SaveToFile(file);
    // Both the new file and its backup end up with owner read and write only, whatever mode the
    // old file had.
    EXPECT_EQ(FileMode(file), 0600);
    EXPECT_EQ(FileMode(file + ".bak"), 0600);
    EXPECT_NE(ReadFileBytes(file + ".bak").find("Password=0A1B2C3D"), std::string::npos);
}

// Older key names (Schema, Table, Fields) and # as the separator in field entries are still read.
TEST_F(SessionFileTest, OlderKeysAndSeparatorsAreRead) {
    auto s = Load("old.uld", Lines({"[Convert]", "ConvertType=MongoCollectionToTable",
                                    "SourceType=MongoCollection", "DestType=Table",
                                    "SourceCollection=customers", "Schema=main", "Table=customers",
                                    "Fields=_id#TEXT#yyyy-mm-dd#x|name#TEXT#N/A|age#INTEGER##"}));
    auto& dest = dynamic_cast<TTableDestOptions&>(s->DestOptions());
    EXPECT_EQ(dest.SchemaOptions().DestSchema, "main");
    EXPECT_EQ(dest.TableOptions().DestTable, "customers");
    // Without a load type the rows are added: nothing is emptied.
    EXPECT_EQ(dest.TableOptions().LoadType, "Append");
    EXPECT_EQ(dest.TargetStruct().LoadType, TLoadType::Append);
    EXPECT_EQ(dest.DestFieldNames, (std::vector<std::string>{"_id", "name", "age"}));
    // Only _id has a date format; age has empty parts and gets neither a date format nor a null
    // text.
    EXPECT_EQ(dest.DateFormats.Lines(), (std::vector<std::string>{"_id=yyyy-mm-dd"}));
    // Three parts: the third is the null text, and no format is carried over.
    EXPECT_EQ(dest.NullIfs.Lines(), (std::vector<std::string>{"_id=x", "name=N/A"}));
    // A missing ErrorsToAllow reads as 50.
    EXPECT_EQ(s->MiscOptions().ErrorsToAllow, 50);

    const std::string file = dir_.file("old.uld");
    s->SaveToFile(file);
    // Saving writes the current key name with the numeric form of Append.
    EXPECT_EQ(TMyIniFile(file).ReadString("Convert", "LoadType"), "0");
}

// The one-table kind takes only numbers 0 to 3 for LoadType, and the many-table kind takes only
// names; each rejects the other form.
TEST_F(SessionFileTest, MalformedValuesStopTheLoadWithTheirErrors) {
    const std::vector<std::string> oneTable = {
        "[Convert]",      "ConvertType=MongoCollectionToTable", "SourceType=MongoCollection",
        "DestType=Table", "SourceCollection=customers",         "DestTable=customers"};
    const std::vector<std::string> manyTables = {
        "[Convert]", "ConvertType=MongoCollectionSetToTableSet", "SourceType=MongoCollectionSet",
        "DestType=TableSet", "SelectedItems=customers"};
    struct Case {
        const std::vector<std::string>* head;
        std::string line;
        std::string message;
    };
    const std::string loadTypes = ": use 0 (Append), 1 (Replace), 2 (Update) or 3 (Upsert).";
    for (const Case& c : {
             // An entry needs four semicolon-separated parts, and a trailing | leaves an empty
             // entry; both fail to parse.
             Case{&oneTable, "DestFields=_id;TEXT",
                  "TTableDestOptions.LoadFromFile, Parse Fields Error."},
             Case{&oneTable, "DestFields=_id;TEXT;;|",
                  "TTableDestOptions.LoadFromFile, Parse Fields Error."},
             Case{&oneTable, "Columns=1|x", "'x' is not a valid integer value"},
             // A load type that is none of the four never falls back to one that deletes.
             Case{&oneTable, "LoadType=7", "Unknown LoadType 7" + loadTypes},
             Case{&oneTable, "LoadType=-1", "Unknown LoadType -1" + loadTypes},
             Case{&oneTable, "LoadType=Replace", "Unknown LoadType Replace" + loadTypes},
             Case{&manyTables, "LoadType=Sideways",
                  "Unknown LoadType Sideways: use Append, Replace, Update or Upsert."},
             Case{&manyTables, "LoadType=2",
                  "Unknown LoadType 2: use Append, Replace, Update or Upsert."},
             // Row windows cannot count backwards.
             Case{&oneTable, "SkipRows=-1",
                  "Invalid SkipRows (-1): the number of rows to skip cannot be negative."},
             Case{&manyTables, "LoadRows=-5",
                  "Invalid LoadRows (-5): the number of rows to load cannot be negative."},
         }) {
        auto lines = *c.head;
        lines.push_back(c.line);
        try {
            // The extension only follows the kind; the file's ConvertType key decides it.
            Load(c.head == &oneTable ? "bad.uld" : "bad.ula", Lines(lines));
            ADD_FAILURE() << c.line;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.line;
        }
    }
}

// A missing or empty LoadType gives Append for both kinds; a many-table file also accepts a
// lower-case name and reads the number 0 as Replace.
TEST_F(SessionFileTest, MissingOrEmptyLoadTypesAddRowsWithoutEmptying) {
    struct Case {
        std::string file;
        std::vector<std::string> lines;
        std::string loadType;  // as the options hold it after loading
    };
    const std::vector<std::string> oneTable = {
        "[Convert]",      "ConvertType=MongoCollectionToTable", "SourceType=MongoCollection",
        "DestType=Table", "SourceCollection=customers",         "DestTable=customers"};
    const std::vector<std::string> manyTables = {"[Convert]",
                                                 "ConvertType=MongoCollectionSetToTableSet",
                                                 "SourceType=MongoCollectionSet",
                                                 "DestType=TableSet",
                                                 "SelectedItems=customers",
                                                 "TableMaps=-1;customers;customers",
                                                 "FieldsMaps=customers=-1;name;name;;0"};
    auto with = [](std::vector<std::string> lines, const std::string& line) {
        lines.push_back(line);
        return lines;
    };
    for (const Case& c : {
             Case{"missing.uld", oneTable, "Append"},
             Case{"empty.uld", with(oneTable, "LoadType="), "Append"},
             Case{"missing.ula", manyTables, "Append"},
             Case{"empty.ula", with(manyTables, "LoadType="), "Append"},
             Case{"lower.ula", with(manyTables, "LoadType=upsert"), "Upsert"},
             Case{"older.ula", with(manyTables, "LoadType=0"), "Replace"},
         }) {
        SCOPED_TRACE(c.file);
        auto s = Load(c.file, Lines(c.lines));
        // The run's target structure carries the load type the writer acts on.
        s->ConfigOne(0);
        EXPECT_EQ(
            ToText(dynamic_cast<TTableDestOptions&>(s->DestOptions()).TargetStruct().LoadType),
            c.loadType);
    }
}

// Names are separated by commas and may be quoted to hold spaces; without SelectedItems, the keys
// Tables, Collections and the checked entries of TableMaps are tried.
TEST_F(SessionFileTest, SelectedItemsReadsQuotedNamesAndFallbackKeys) {
    const std::vector<std::string> head = {"[Convert]", "ConvertType=MongoCollectionSetToTable",
                                           "SourceType=MongoCollectionSet", "DestType=Table",
                                           "DestTable=customers"};
    struct Case {
        std::string line;
        std::vector<std::string> items;
    };
    for (const Case& c : {Case{"SelectedItems=customers, \"my coll\"", {"customers", "my coll"}},
                          Case{"SelectedItems=\"my coll\"", {"my coll"}},
                          Case{"Tables=orders,customers", {"orders", "customers"}},
                          Case{"Collections=orders", {"orders"}},
                          Case{"TableMaps=-1#orders#To Be Created|0#customers#x", {"orders"}}}) {
        auto lines = head;
        lines.push_back(c.line);
        auto s = Load("set.uls", Lines(lines));
        auto& choice = dynamic_cast<TMongoCollectionsChoiceOptions&>(
            dynamic_cast<TNItemSourceSetOptions&>(s->SourceSetOptions()).ChoiceOptions());
        EXPECT_EQ(choice.SourceItemsOptions().SelectedItems, c.items) << c.line;
        // The first collection was sampled.
        EXPECT_EQ(dynamic_cast<TMongoCollectionSourceOptions&>(s->SourceOptions()).SourceCollection,
                  c.items[0]);
    }
}

// Without a MapColumns key, a many-to-many file ignores its Columns and takes every column; adding
// the key, even as 0, keeps the choice, with file position 2 read as "1".
TEST_F(SessionFileTest, ManyToManyWithoutColumnChoiceTakesAllColumns) {
    const std::vector<std::string> lines = {"[Convert]",
                                            "ConvertType=MongoCollectionSetToTableSet",
                                            "SourceType=MongoCollectionSet",
                                            "DestType=TableSet",
                                            "SelectedItems=customers",
                                            "Columns=2",
                                            "SelectedColumnNames=name",
                                            "LoadType=0",
                                            "TableMaps=-1;customers;customers"};
    auto s = Load("all.ula", Lines(lines));
    EXPECT_TRUE(s->SourceOptions().Columns.empty());
    // The numeric 0 in this many-table file loads as the name Replace.
    EXPECT_EQ(dynamic_cast<TSchemaContainOptions&>(
                  dynamic_cast<TNItemDestSetOptions&>(s->DestSetOptions()).ContainOptions())
                  .BatchOptions()
                  .LoadType,
              "Replace");

    auto withChoice = lines;
    withChoice.push_back("MapColumns=0");
    auto t = Load("all2.ula", Lines(withChoice));
    EXPECT_EQ(t->SourceOptions().Columns, (std::vector<std::string>{"1"}));
}

// Arrays as child tables: the key is written only when set; a collection written into a table of
// its own then reads its _id and, without a sample size, scans the first ten documents for the
// arrays; other conversion kinds take no child tables.
TEST_F(SessionFileTest, ArrayTablesRoundTripAndApplyToCollectionsWithTablesOfTheirOwn) {
    // Only conversions that write a collection into a table of its own take child tables, and only
    // they give a default sample size of 10; the others give 0.
    for (const auto& [type, applies] :
         std::vector<std::pair<std::string, bool>>{{"MongoCollectionToTable", true},
                                                   {"MongoCollectionSetToTableSet", true},
                                                   {"MongoCollectionSetToTable", false},
                                                   {"MongoQueryToTable", false}}) {
        auto s = NewSession(type);
        s->SourceOptions().ArrayTables = true;
        EXPECT_EQ(s->SourceOptions().ArrayTablesApply(), applies) << type;
        EXPECT_EQ(s->SourceOptions().DiscoverySettings().SampleSize, applies ? 10 : 0) << type;
    }
    auto s = NewSession("MongoCollectionToTable");
    auto& src = dynamic_cast<TMongoCollectionSourceOptions&>(s->SourceOptions());
    src.SourceCollection = "customers";
    src.ArrayTables = true;
    const std::string file = dir_.file("arrays.uld");
    s->SaveToFile(file);
    // Set, so it is written as 1.
    EXPECT_EQ(TMyIniFile(file).ReadString("Convert", "ArrayTables"), "1");
    services_.discoveries.clear();
    auto back = LoadFile(file);
    EXPECT_TRUE(back->SourceOptions().ArrayTables);
    ASSERT_EQ(services_.discoveries.size(), 1u);
    // One discovery on load, with the default size of 10 documents and no random sample.
    EXPECT_EQ(services_.discoveries[0], (TDiscoverySettings{10, false}));
    // The _id field is read even though IncludeMongoID was never set on the saved session.
    EXPECT_TRUE(services_.lastSettings.IncludeMongoID);
    back->SourceOptions().ArrayTables = false;
    EXPECT_FALSE(back->SourceSetOptions().IsEqual(s->SourceSetOptions()));
    back->SaveToFile(file);
    // Cleared, so the key is left out of the file, not written as 0.
    EXPECT_FALSE(TMyIniFile(file).ValueExists("Convert", "ArrayTables"));
}

// The field options are written only when set, read back (also by a many-to-many file without
// a column choice), drive the discovery of the sample, and leave the file when reset.
TEST_F(SessionFileTest, FieldOptionsRoundTripAndLeaveNoKeysAtTheirDefaults) {
    auto s = NewSession("MongoCollectionToTable");
    auto& src = dynamic_cast<TMongoCollectionSourceOptions&>(s->SourceOptions());
    src.SourceCollection = "customers";
    src.SampleSize = 500;
    src.RandomSample = true;
    src.DocumentOrder = true;
    src.TypedJson = true;
    src.FlattenDepth = 2;
    const std::string file = dir_.file("customers.uld");
    s->SaveToFile(file);
    TMyIniFile ini(file);
    // Each non-default value is written, with true as 1.
    EXPECT_EQ(ini.ReadString("Convert", "SampleSize"), "500");
    EXPECT_EQ(ini.ReadString("Convert", "RandomSample"), "1");
    EXPECT_EQ(ini.ReadString("Convert", "DocumentOrder"), "1");
    EXPECT_EQ(ini.ReadString("Convert", "TypedJson"), "1");
    EXPECT_EQ(ini.ReadString("Convert", "FlattenDepth"), "2");

    auto back = LoadFile(file);
    EXPECT_TRUE(back->SourceSetOptions().IsEqual(s->SourceSetOptions()));
    EXPECT_EQ(back->SourceOptions().SampleSize, 500);
    EXPECT_TRUE(back->SourceOptions().RandomSample);
    EXPECT_TRUE(back->SourceOptions().DocumentOrder);
    ASSERT_EQ(services_.discoveries.size(), 1u);
    // The discovery on load used the saved size and random sampling.
    EXPECT_EQ(services_.discoveries[0], (TDiscoverySettings{500, true}));
    EXPECT_TRUE(services_.lastSettings.DocumentOrder);
    EXPECT_TRUE(services_.lastSettings.TypedJson);
    EXPECT_EQ(services_.lastSettings.FlattenDepth, 2);
    ASSERT_NE(back->SourceOptions().Discovery, nullptr);
    // Discovery found the two customer documents.
    EXPECT_EQ(back->SourceOptions().Discovery->Root.Count, 2);

    back->SourceOptions().SampleSize = 0;
    back->SourceOptions().RandomSample = false;
    back->SourceOptions().DocumentOrder = false;
    back->SourceOptions().TypedJson = false;
    back->SourceOptions().FlattenDepth = 0;
    // Resetting the options makes the source sets differ, since the file would no longer hold
    // these keys.
    EXPECT_FALSE(back->SourceSetOptions().IsEqual(s->SourceSetOptions()));
    back->SaveToFile(file);
    TMyIniFile again(file);
    for (const char* key :
         {"SampleSize", "RandomSample", "DocumentOrder", "TypedJson", "FlattenDepth"})
        EXPECT_FALSE(again.ValueExists("Convert", key)) << key;
    services_.discoveries.clear();
    auto plain = LoadFile(file);
    // With every option at its default, no discovery runs and Discovery stays null.
    EXPECT_TRUE(services_.discoveries.empty());
    EXPECT_EQ(plain->SourceOptions().Discovery, nullptr);

    // A whole-collection scan, read by a many-to-many file that has no column choice.
    auto all = Load("all.ula", Lines({"[Convert]", "ConvertType=MongoCollectionSetToTableSet",
                                      "SourceType=MongoCollectionSet", "DestType=TableSet",
                                      "SelectedItems=customers", "SampleSize=-1", "LoadType=0",
                                      "TableMaps=-1;customers;customers"}));
    // -1 loads as -1 and is passed to the discovery as-is.
    EXPECT_EQ(all->SourceOptions().SampleSize, -1);
    ASSERT_EQ(services_.discoveries.size(), 1u);
    EXPECT_EQ(services_.discoveries[0], (TDiscoverySettings{-1, false}));
    // Below -1 means every document too.
    auto low = Load("low.uld", Lines({"[Convert]", "ConvertType=MongoCollectionToTable",
                                      "SourceType=MongoCollection", "DestType=Table",
                                      "SourceCollection=customers", "SampleSize=-7"}));
    // Any size below -1 is read as -1.
    EXPECT_EQ(low->SourceOptions().SampleSize, -1);
}

TEST_F(SessionFileTest, ManyItemsWithNoCollectionFailsBeforeSampling) {
    try {
        Load("none.uls", Lines({"[Convert]", "ConvertType=MongoCollectionSetToTable",
                                "SourceType=MongoCollectionSet", "DestType=Table"}));
        ADD_FAILURE();
    } catch (const std::exception& e) {
        // The empty selection is indexed at 0 and throws before services_ is asked to make any
        // reader.
        EXPECT_EQ(std::string(e.what()), "List index out of bounds (0)");
    }
    EXPECT_EQ(services_.readersMade, 0);
}

TEST_F(SessionFileTest, LoadingWithoutConnectionsSaysSo) {
    // Removes the registered services, so loading cannot open a connection and stops with the
    // fixed message.
    SetSessionServices(nullptr);
    try {
        Load("customers.uld", Lines(kWorkedExample));
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), kNoSessionServicesMessage);
    }
}

TEST_F(SessionFileTest, FactoryRecognisesTheKindFromSectionOrExtension) {
    // No recognisable section: the kind comes from the extension.
    const std::string file = dir_.file("x.ulq");
    // The [Other] section is ignored, and [Convert] has no type keys, so the .ulq extension
    // chooses the query kind; the source name comes from db.orders.
    WriteFileBytes(file, Lines({"[Other]", "Query=db.orders.find()", "[Convert]",
                                "Query=db.orders.find()", "DestTable=orders"}));
    auto s = factory_.LoadSession(file);
    EXPECT_EQ(s->ConvertTypeOptions().ConvertType, "MongoQueryToTable");
    EXPECT_EQ(s->SourceOptions().SourceName, "orders");
    EXPECT_EQ(s->FileFilter, "Query To Table Session(*.ulq)|*.ulq");

    // The file's own type keys win over its extension.
    const std::string named = dir_.file("y.ulq");
    // A worked example saved under a .ulq name still loads as MongoCollectionToTable.
    WriteFileBytes(named, Lines(kWorkedExample));
    EXPECT_EQ(factory_.LoadSession(named)->ConvertTypeOptions().ConvertType,
              "MongoCollectionToTable");

    // A file that does not exist throws std::runtime_error.
    EXPECT_THROW(factory_.LoadSession(dir_.file("missing.uld")), std::runtime_error);
    const std::string unknown = dir_.file("notes.txt");
    // Neither type keys nor a known extension, so the kind cannot be told and the error names the
    // file.
    WriteFileBytes(unknown, "[Convert]\r\nDestTable=x\r\n");
    try {
        factory_.LoadSession(unknown);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unknown session file kind: " + unknown);
    }
}

}  // namespace
}  // namespace quarnel
