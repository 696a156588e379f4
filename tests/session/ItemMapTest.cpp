// Per-item set-up of the three item maps through the session's ConfigOne, and the source
// options' sample and reader.
#include <gtest/gtest.h>

#include "FakeSessionServices.h"
#include "log/Log.h"
#include "session/ConvertSessionObjectFactory.h"

namespace quarnel {
namespace {

// Records what the session hands to the executor's item.
class RecordingItem : public IConvertItem {
  public:
    // Static because the session builds its executor item through the registered factory, so the
    // test never holds the instance; the count sums Assign calls over every RecordingItem and is
    // reset in the fixture constructor.
    static inline int assigned = 0;
    static inline bool lastMulti = false;
    // Kept as an address so a test can compare it with &s->SourceOptions(); equal addresses show
    // that Assign received the session's own source options object.
    static inline TSourceOptions* lastSource = nullptr;
    std::string ClassName() const override { return "TConvertItem"; }
    void Assign(bool multi, TConvertTypeOptions&, TSourceOptions& source, TDestOptions&,
                TConvertRowsSelectOptions&, TConvertMiscOptions&) override {
        ++assigned;
        lastMulti = multi;
        lastSource = &source;
    }
};

class ItemMapTest : public ::testing::Test {
  protected:
    // services_ is declared before scoped_, so it is fully built when scoped_ receives it;
    // swapping the two declarations would hand scoped_ an object not yet constructed.
    ItemMapTest() : scoped_(services_) {
        // Each entry is column names followed by rows, so c1 has 2 columns, c2 has 3, and c3 has 1
        // with no rows; these are the column counts ManyToOne expects for each item.
        services_.collections["c1"] = {{"_id", "n"}, {{"1", "x"}}};
        services_.collections["c2"] = {{"_id", "n", "extra"}, {{"1", "x", "e"}}};
        services_.collections["c3"] = {{"_id"}, {}};
        // The slash in the name and the sample values (whole numbers and a date-time) are what the
        // many-to-many test turns into the table sales_2020 with typed fields.
        services_.collections["sales/2020"] = {{"_id", "sum", "day"},
                                               {{"1", "3", "2020-01-02 10:00:00"}}};
        services_.tables["target"] = {{{"_id", "TEXT"}, {"n", "TEXT"}}};
        // Makes the session create a RecordingItem wherever it asks for kConvertItemClassName; the
        // destructor unregisters it so that no later test gets this item.
        TRttiUtil::RegisterType(kConvertItemClassName,
                                [] { return std::make_unique<RecordingItem>(); });
        // The counter is static, so without this reset it would carry Assign calls over from an
        // earlier test.
        RecordingItem::assigned = 0;
    }
    ~ItemMapTest() override { TRttiUtil::Unregister(kConvertItemClassName); }

    std::unique_ptr<TConvertSession> NewSession(const std::string& type,
                                                std::vector<std::string> collections) {
        auto s = factory_.NewSession(std::make_unique<TConvertTypeOptions>(type));
        s->MruListKey.clear();
        // Both casts are on references, so a session of another kind throws std::bad_cast here
        // instead of returning null; the moved list becomes the chosen collections and sets
        // ItemCount.
        dynamic_cast<TMongoCollectionsChoiceOptions&>(
            dynamic_cast<TNItemSourceSetOptions&>(s->SourceSetOptions()).ChoiceOptions())
            .SourceItemsOptions()
            .SelectedItems = std::move(collections);
        return s;
    }

    test::FakeSessionServices services_;
    test::ScopedSessionServices scoped_;
    TBrevandSessionObjectFactory factory_;
};

// Three collections go into one table, so every item is a multi item, and only the first and the
// last of the three are flagged as such.
TEST_F(ItemMapTest, ManyToOneMarksFirstAndLastItemsOfTheSharedTarget) {
    auto s = NewSession("MongoCollectionSetToTable", {"c1", "c2", "c3"});
    ASSERT_EQ(s->ItemCount(), 3);
    struct Expect {
        bool first, last;
        const char* collection;
        std::size_t columns;
    };
    const Expect expected[] = {
        {true, false, "c1", 2}, {false, false, "c2", 3}, {false, true, "c3", 1}};
    // ConfigOne runs in index order, and each call re-samples its collection and assigns the item
    // once.
    for (int i = 0; i < 3; ++i) {
        s->ConfigOne(i);
        const TDestOptions& dest = s->DestOptions();
        EXPECT_TRUE(dest.MultiItem);
        EXPECT_EQ(dest.FirstItem, expected[i].first) << i;
        EXPECT_EQ(dest.LastItem, expected[i].last) << i;
        EXPECT_EQ(s->SourceOptions().SourceName, expected[i].collection);
        // Each collection is sampled afresh, with its own columns.
        EXPECT_EQ(s->SourceOptions().SourceColumns.size(), expected[i].columns);
    }
    // One Assign per ConfigOne call, three in all.
    EXPECT_EQ(RecordingItem::assigned, 3);
    EXPECT_TRUE(RecordingItem::lastMulti);
    EXPECT_EQ(RecordingItem::lastSource, &s->SourceOptions());
    // The empty collection has no sample row.
    EXPECT_TRUE(s->SourceOptions().SampleRows.empty());
}

// Only entries whose flag is true count as items, so the unchecked c2 entry is skipped and index 1
// refers to sales/2020.
TEST_F(ItemMapTest, ManyToManyCreatesMissingTablesAndUsesStoredMapsForExistingOnes) {
    auto s = NewSession("MongoCollectionSetToTableSet", {"c1", "sales/2020", "c2"});
    auto& map = dynamic_cast<TNToNItemMapOptions&>(s->ItemMapOptions());
    map.Items = {
        {true, "c1", "target"}, {false, "c2", "target"}, {true, "sales/2020", "to be created"}};
    map.DestColumnOptions().FieldsMaps.SetValue("c1", "-1;_id;_id;;0|-1;n;n;;0");
    // The stored map names a column that the new table will not have; it is expected to be
    // overwritten when the table is created.
    map.DestColumnOptions().FieldsMaps.SetValue("sales/2020", "-1;_id;stale;;0");
    // Two of the three map entries are checked.
    ASSERT_EQ(s->ItemCount(), 2);

    s->ConfigOne(0);
    EXPECT_EQ(s->DestOptions().TargetTable(), "target");
    // Positions 0 and 1 are _id and n in c1, taken from the stored map for c1.
    EXPECT_EQ(s->SourceOptions().Columns, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(s->DestOptions().DestFieldNames, (std::vector<std::string>{"_id", "n"}));
    // target already exists, so configuring item 0 creates nothing.
    EXPECT_TRUE(services_.createdTables.empty());

    s->ConfigOne(1);
    // The slash in sales/2020 becomes an underscore in the created table's name.
    EXPECT_EQ(services_.createdTables, (std::vector<std::string>{"sales_2020"}));
    EXPECT_EQ(s->DestOptions().TargetTable(), "sales_2020");
    // Types come from the single sample row: "1" and "3" give INTEGER, and "2020-01-02 10:00:00"
    // gives DATETIME.
    EXPECT_EQ(services_.tables["sales_2020"].fields,
              (std::vector<std::pair<std::string, std::string>>{
                  {"_id", "INTEGER"}, {"sum", "INTEGER"}, {"day", "DATETIME"}}));
    EXPECT_EQ(s->DestOptions().DestFieldNames, (std::vector<std::string>{"_id", "sum", "day"}));
    // The new table's map replaces the stored one.
    EXPECT_EQ(map.DestColumnOptions().FieldsMaps.Values("sales/2020"),
              "-1;_id;_id;auto detect;0|-1;sum;sum;auto detect;0|-1;day;day;auto detect;0");

    // Exactly one deferred run is expected to be recorded by services_ after item 1 is converted.
    s->AfterConvertOne(1);
    EXPECT_EQ(services_.deferredRuns, 1);

    // A later run finds the table made earlier and maps it the same way, though the session
    // file never stored the map.
    map.DestColumnOptions().FieldsMaps.Remove("sales/2020");
    // sales_2020 now exists in services_.tables, so this call maps the existing table from its
    // fields and does not create it again; createdTables keeps its single entry.
    s->ConfigOne(1);
    EXPECT_EQ(services_.createdTables.size(), 1u);
    EXPECT_EQ(s->DestOptions().TargetTable(), "sales_2020");
    EXPECT_EQ(s->DestOptions().DestFieldNames, (std::vector<std::string>{"_id", "sum", "day"}));
}

// c1 maps to the existing table target but has no stored field map, c9 is not among the chosen c1
// and c2, and index 2 lies past the two checked entries.
TEST_F(ItemMapTest, ManyToManyErrors) {
    auto s = NewSession("MongoCollectionSetToTableSet", {"c1", "c2"});
    auto& map = dynamic_cast<TNToNItemMapOptions&>(s->ItemMapOptions());
    map.Items = {{true, "c1", "target"}, {true, "c9", "target"}};
    struct Case {
        int index;
        std::string message;
    };
    for (const Case& c : {Case{0, "No field map is stored for the collection c1."},
                          Case{1,
                               "The collection c9 of the table map is not among the chosen "
                               "collections."},
                          Case{2, "TNToNItemMapOptions.GetOriginIndex(2)"}}) {
        // Reaching ADD_FAILURE means ConfigOne did not throw; the streamed index shows which case
        // was affected.
        try {
            s->ConfigOne(c.index);
            ADD_FAILURE() << c.index;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(ItemMapTest, FailedTableCreationFailsTheItemWithItsReason) {
    // Collects everything written to the global log, so the test can check that the failure was
    // logged as well as thrown.
    TMemoryLogAppender log;
    TLog::Global().AddAppender(&log);
    // Makes table creation by services_ fail with the reason "cannot create new_t", which the
    // session wraps in its own message.
    services_.failCreate = true;
    auto s = NewSession("MongoCollectionSetToTableSet", {"c1"});
    auto& map = dynamic_cast<TNToNItemMapOptions&>(s->ItemMapOptions());
    // The target name new/t is turned into new_t, as the expected message shows.
    map.Items = {{true, "c1", "new/t"}};
    const std::string reason =
        "Can not create the table new_t for the collection c1: cannot create new_t";
    try {
        s->ConfigOne(0);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // The executor reports the message in the run's own log.
        EXPECT_EQ(std::string(e.what()), reason);
    }
    // The global log was given log's address, so the appender is removed before the check and
    // before log is destroyed at the end of the test.
    TLog::Global().RemoveAppender(&log);
    EXPECT_NE(log.GetText().find("[error]\t" + reason), std::string::npos);

    // A collection without documents has no columns to make a table of.
    services_.failCreate = false;
    // No column names and no rows.
    services_.collections["none"] = {{}, {}};
    auto empty = NewSession("MongoCollectionSetToTableSet", {"none"});
    dynamic_cast<TNToNItemMapOptions&>(empty->ItemMapOptions()).Items = {
        {true, "none", kToBeCreated}};
    try {
        empty->ConfigOne(0);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Can not create the table none for the collection none: the collection has no "
                  "document to take the columns from.");
    }
    // Neither attempt recorded a table: the first creation failed, and the second stopped before
    // asking for one.
    EXPECT_TRUE(services_.createdTables.empty());
}

// 25 rows are sampled down to 10, and the reader keeps only the chosen columns, in the order they
// were chosen.
TEST_F(ItemMapTest, SourceSampleIsCappedAndTheReaderFiltersChosenColumns) {
    test::FakeCollection big{{"a", "b", "c"}, {}};
    for (int i = 0; i < 25; ++i) big.rows.push_back({std::to_string(i), "b", "c"});
    services_.collections["big"] = big;
    TMongoCollectionSourceOptions source;
    source.SourceCollection = "big";
    // Positions are zero-based and paired with the names, so "2" is c and "0" is a.
    source.Columns = {"2", "0"};
    source.SelectedColumnNames = {"c", "a"};
    source.PrepareConvert();
    EXPECT_EQ(source.SampleRows.size(), 10u);
    EXPECT_EQ(source.SourceColumns, (std::vector<std::string>{"a", "b", "c"}));
    TDataReader& reader = source.DataReader();
    // A chosen subset gets a reader of its own that wraps Reader(), exposing 2 of the 3 columns.
    EXPECT_NE(&reader, source.Reader());
    EXPECT_EQ(reader.ColumnCount(), 2);

    // A choice by name stands whatever positions it was saved with; a name the source lacks
    // reads empty.
    source.Columns = {"7", "0"};
    source.SelectedColumnNames = {"c", "gone"};
    source.PrepareConvert();
    // The saved positions stay as they were; only the reader's columns are taken from the names.
    EXPECT_EQ(source.Columns, (std::vector<std::string>{"7", "0"}));
    TDataReader& byName = source.DataReader();
    EXPECT_EQ(source.ReaderColumns(), (std::vector<std::string>{"2", "-1"}));
    byName.Open();
    // The first row holds the value "c" in column c, and the -1 column reads as an empty string.
    EXPECT_EQ(byName.ColumnValue(0), "c");
    EXPECT_EQ(byName.ColumnValue(1), "");
    byName.Close();

    // A choice of positions only is dropped when the source no longer has one of them.
    source.Columns = {"7"};
    source.SelectedColumnNames.clear();
    source.PrepareConvert();
    EXPECT_EQ(source.Columns, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(&source.DataReader(), source.Reader());
}

}  // namespace
}  // namespace quarnel
