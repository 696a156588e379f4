// Field-map texts, the translator between them and the options, and the many-to-many keys.
#include <gtest/gtest.h>

#include "FakeSessionServices.h"
#include "session/DestOptions.h"
#include "session/FieldsMap.h"
#include "session/SourceOptions.h"

namespace quarnel {
namespace {

// Installs services_ for the life of each test: scoped_ is declared after services_, so it is
// built after it and destroyed before it. Table "t" has A as DATETIME and B and C as TEXT, and the
// source offers a, b and c. The translator works on the fixture's own source and destination
// options.
class FieldsMapTest : public ::testing::Test {
  protected:
    FieldsMapTest() : scoped_(services_) {
        services_.tables["t"] = {{{"A", "DATETIME"}, {"B", "TEXT"}, {"C", "TEXT"}}};
        source_.SourceColumns = {"a", "b", "c"};
        dest_.TableOptions().DestTable = "t";
        dest_.AfterLoad();
        translator_.SourceOptions = &source_;
        translator_.DestOptions = &dest_;
    }

    test::FakeSessionServices services_;
    test::ScopedSessionServices scoped_;
    TMongoCollectionSourceOptions source_;
    TTableDestOptions dest_;
    TFieldsMapStringTranslator translator_;
};

TEST_F(FieldsMapTest, FromTextSelectsIncludedRowsAndKeepsFormatsOfDateFieldsOnly) {
    source_.Columns = {"9"};
    // Rows are "included;source;dest;format;flag" joined by '|'. The old Columns value "9" is
    // replaced by the indexes of the included rows within SourceColumns: a is 0 and c is 2, while
    // b, marked 0, is left out.
    translator_.FromText("-1;a;A;yyyy-mm-dd;0|0;b;;;0|-1;c;C;dd/mm/yyyy;0");
    EXPECT_EQ(source_.Columns, (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(source_.SelectedColumnNames, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(dest_.DestFieldNames, (std::vector<std::string>{"A", "C"}));
    // C is a text field: its format is dropped.
    EXPECT_EQ(dest_.DateFormats.Lines(), (std::vector<std::string>{"A=yyyy-mm-dd"}));
}

TEST_F(FieldsMapTest, ToTextWritesOneRowPerSourceColumn) {
    source_.Columns = {"0", "1", "2"};
    dest_.AddDestItem({"A", "auto detect", "", false}, true);
    dest_.AddDestItem({"B", "", "", false}, true);
    dest_.AddDestItem({"C", "", "", false}, true);
    // One row is written for each entry in Columns; its source name comes from SourceColumns at
    // that index, and its format comes from the matching destination item.
    const std::string text = translator_.ToText();
    EXPECT_EQ(text, "-1;a;A;auto detect;0|-1;b;B;;0|-1;c;C;;0");

    TMongoCollectionSourceOptions other;
    other.SourceColumns = source_.SourceColumns;
    TTableDestOptions otherDest;
    otherDest.TableOptions().DestTable = "t";
    otherDest.AfterLoad();
    TFieldsMapStringTranslator back{&other, &otherDest};
    // Reading the text into fresh options restores the same Columns and field names, and A's "auto
    // detect" format survives as its DateFormats value.
    back.FromText(text);
    EXPECT_EQ(other.Columns, source_.Columns);
    EXPECT_EQ(otherDest.DestFieldNames, dest_.DestFieldNames);
    EXPECT_EQ(otherDest.DateFormats.Values("A"), "auto detect");
}

TEST_F(FieldsMapTest, MalformedRowsFailAndLeaveTheOptionsAlone) {
    source_.Columns = {"1"};
    // The second row has only two parts and throws runtime_error; "yes" is not a recognised flag
    // and throws invalid_argument. In both cases Columns keeps {"1"}.
    EXPECT_THROW(translator_.FromText("-1;a;A|-1;b"), std::runtime_error);
    EXPECT_THROW(translator_.FromText("yes;a;A"), std::invalid_argument);
    EXPECT_EQ(source_.Columns, (std::vector<std::string>{"1"}));
}

TEST(FieldMapTextTest, RowsReadWithDefaultsAndBooleanWords) {
    // The flag words are matched without regard to case. Missing format and flag parts default to
    // "" and false, and a flag of "-1" reads as true.
    const auto rows = FieldMapRowsFromText("TRUE;a;A|false;b;B;fmt|1;c;C;;-1");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (TFieldMapRow{true, "a", "A", "", false}));
    EXPECT_EQ(rows[1], (TFieldMapRow{false, "b", "B", "fmt", false}));
    EXPECT_EQ(rows[2], (TFieldMapRow{true, "c", "C", "", true}));
    EXPECT_TRUE(FieldMapRowsFromText("").empty());
}

TEST(FieldMapTextTest, TableMapsTakeCheckedItemsAndReadOlderHashForm) {
    // Unchecked rows are dropped, and the '#' separator is read like ';'; TableMapsToText always
    // writes ';'.
    EXPECT_EQ(TableMapsFromText("-1#coll1#To Be Created|0#coll2#t2"),
              (std::vector<TItemMapItem>{{true, "coll1", "To Be Created"}}));
    const std::vector<TItemMapItem> items = {{true, "a", "ta"}, {true, "b c", "To Be Created"}};
    EXPECT_EQ(TableMapsToText(items), "-1;a;ta|-1;b c;To Be Created");
    EXPECT_EQ(TableMapsFromText(TableMapsToText(items)), items);
}

TEST(FieldMapTextTest, TableMapsReadChosenCollectionsWhoseNamesHoldSeparators) {
    const std::vector<TItemMapItem> items = {{true, "a;b", "To Be Created"},
                                             {true, "c|d", "t"},
                                             {true, "plain", "To Be Created"},
                                             {true, "x;y|z", "To Be Created"}};
    const std::vector<std::string> chosen = {"plain", "a;b", "c|d", "x;y|z"};
    const std::string text = TableMapsToText(items);
    // Given the chosen names, a row whose name holds ';' or '|', such as "x;y|z", is matched
    // against them instead of being split at every separator.
    EXPECT_EQ(TableMapsFromText(text, chosen), items);
    // Unchecked items and names that are not chosen keep the plain reading.
    EXPECT_EQ(TableMapsFromText("0;a;b;t|-1;a;b;To Be Created", chosen),
              (std::vector<TItemMapItem>{{true, "a;b", "To Be Created"}}));
    // "a;b" is not chosen here, so the row splits plainly into name "a" and table "b", and the
    // trailing part is dropped.
    EXPECT_EQ(TableMapsFromText("-1;a;b;To Be Created", {"a"}),
              (std::vector<TItemMapItem>{{true, "a", "b"}}));
}

TEST(FieldMapTextTest, FieldsMapsRoundTripAsADelimitedList) {
    const std::vector<std::pair<std::string, std::string>> maps = {
        {"orders", "-1;_id;_id;;0|-1;total;total;;0"}, {"my coll", "-1;x;y;;0"}};
    const std::string text = FieldsMapsToText(maps);
    // Entries are written as "name=text" and joined by ','. An entry whose name holds a space is
    // quoted, while '|' and ';' inside a map are left as they are.
    EXPECT_EQ(text, "orders=-1;_id;_id;;0|-1;total;total;;0,\"my coll=-1;x;y;;0\"");
    EXPECT_EQ(FieldsMapsFromText(text), maps);
    EXPECT_EQ(FieldsMapsFromText("a=-1#x#y##0"),
              (std::vector<std::pair<std::string, std::string>>{{"a", "-1;x;y;;0"}}));
    EXPECT_TRUE(FieldsMapsFromText("").empty());
}

TEST(FieldMapTextTest, DefaultDestinationNames) {
    // Outer spaces are trimmed, and each '.', ':', '\\' and '/' becomes '_'.
    EXPECT_EQ(DefaultDestFieldName(" a.b:c\\d/e "), "a_b_c_d_e");
}

TEST(QuerySourceTest, SourceNameAndShortTextOfAQuery) {
    // The name is the text between an optional "db." and the ".find" call. A non-find query or an
    // empty name gives "data".
    EXPECT_EQ(QuerySourceName("db.orders.find({})"), "orders");
    EXPECT_EQ(QuerySourceName("orders.find()"), "orders");
    EXPECT_EQ(QuerySourceName("db.orders.aggregate([])"), "data");
    EXPECT_EQ(QuerySourceName("db..find()"), "data");
    // The collection ends at the find call, not at a ".find" inside its name.
    EXPECT_EQ(QuerySourceName("db.audit.findings.find({})"), "audit.findings");
    const std::string q84(84, 'q');
    EXPECT_EQ(ShortQueryText(q84), q84);
    // A text of up to 84 units is kept whole; a longer one is cut to 80 units followed by " ...".
    const std::string q85(85, 'q');
    EXPECT_EQ(ShortQueryText(q85), std::string(80, 'q') + " ...");
    // Counted in UTF-16 units, so a non-ASCII query is cut between characters.
    const std::string wide = std::string(79, 'q') + "\xC3\xA9\xC3\xA9" + std::string(10, 'q');
    EXPECT_EQ(ShortQueryText(wide), std::string(79, 'q') + "\xC3\xA9 ...");
}

}  // namespace
}  // namespace quarnel
