// Child tables of arrays: which fields get one and with which columns, and the rows written for a
// document under each load type, into a real SQLite database.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "mongo/bsonUtils.h"
#include "session/ChildTables.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

namespace quarnel::test {
namespace {

using Lines = std::vector<std::string>;

TFieldShape ShapeOf(const Lines& docs) {
    TShapeCollector shapes;
    for (const std::string& json : docs)
        EXPECT_TRUE(shapes.AddDocument(JsonToBson(json)->SaveToString()));
    return shapes.TakeRoot();
}

// "table(path): name TYPE, ..."
Lines PlanTexts(const std::vector<TChildTablePlan>& plans) {
    Lines texts;
    for (const TChildTablePlan& plan : plans) {
        std::string text = plan.Table + "(" + plan.Path + "):";
        for (const TChildColumn& column : plan.Columns)
            text += " " + column.Name + " " + column.Type;
        texts.push_back(text);
    }
    return texts;
}

TEST(ChildTablesTest, DeclaredTypesHaveSqliteAffinities) {
    const std::vector<std::pair<std::string, TColumnAffinity>> cases = {
        {"INTEGER", TColumnAffinity::Integer},
        {"bigint", TColumnAffinity::Integer},
        {"varchar(255)", TColumnAffinity::Text},
        {"TEXT", TColumnAffinity::Text},
        {"clob", TColumnAffinity::Text},
        {"", TColumnAffinity::Blob},
        {"blob", TColumnAffinity::Blob},
        {"REAL", TColumnAffinity::Real},
        {"double", TColumnAffinity::Real},
        {"float", TColumnAffinity::Real},
        {"NUMERIC", TColumnAffinity::Numeric},
        {"timestamp", TColumnAffinity::Numeric},
        // "INT" wins over the rest, as in SQLite ("point" holds "int").
        {"point", TColumnAffinity::Integer},
    };
    for (const auto& [declared, affinity] : cases)
        EXPECT_EQ(AffinityOfDeclaredType(declared), affinity) << declared;
}

TEST(ChildTablesTest, PlansFollowTheArraysTheShapeHolds) {
    struct Case {
        Lines docs;
        int depth;
        Lines plans;
    };
    const std::vector<Case> cases = {
        // Documents' fields in the order first seen; no value column without other elements.
        {{R"({"lines": [{"sku": "a", "qty": 1}, {"sku": "b", "qty": 2, "price": 1.5}]})",
          R"({"lines": [{"qty": 3, "note": "n"}]})"},
         0,
         {"o_lines(lines): _parent_id TEXT _position INTEGER sku TEXT qty INTEGER price REAL "
          "note TEXT"}},
        // Values: typed by their kinds; an array of whole and fractional numbers is NUMERIC.
        {{R"({"tags": ["x", "y"], "n": [1, 2.5], "e": []})"},
         0,
         {"o_tags(tags): _parent_id TEXT _position INTEGER value TEXT",
          "o_n(n): _parent_id TEXT _position INTEGER value NUMERIC",
          "o_e(e): _parent_id TEXT _position INTEGER value TEXT"}},
        // Mixed elements: a value column beside the documents' fields; embedded documents of an
        // element stay values at depth 0 and are split at depth 1.
        {{R"({"m": [5, {"a": {"b": 1}}, null]})"},
         0,
         {"o_m(m): _parent_id TEXT _position INTEGER value INTEGER a TEXT"}},
        {{R"({"m": [{"a": {"b": 1}}]})"},
         1,
         {"o_m(m): _parent_id TEXT _position INTEGER a_b INTEGER"}},
        // Arrays inside split documents are named by their paths; binary data is no array and a
        // field that is an array in one document and text in another still gets its table.
        {{R"({"c": {"tags": ["a"]}, "bin": {"$binary": {"base64": "AQI=", "subType": "00"}}})",
          R"({"c": {"tags": "none"}})"},
         1,
         {"o_c_tags(c.tags): _parent_id TEXT _position INTEGER value TEXT"}},
        {{R"({"c": {"tags": ["a"]}})"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.docs));
        EXPECT_EQ(PlanTexts(PlanChildTables(ShapeOf(c.docs), c.depth, "o")), c.plans);
    }
}

class ChildTableWriterTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open(dir.file("t.db").c_str(), &db), SQLITE_OK); }
    void TearDown() override { sqlite3_close(db); }

    void Exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
    }
    Lines Rows(const std::string& sql) {
        Lines rows;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const auto* text = sqlite3_column_text(s, c);
                row += (c ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text))
                                              : std::string("<null>"));
            }
            rows.push_back(row);
        }
        sqlite3_finalize(s);
        return rows;
    }
    std::unique_ptr<TChildTableWriter> Writer(const Lines& sample, TLoadType load, int depth = 0) {
        auto writer =
            std::make_unique<TChildTableWriter>(db, PlanChildTables(ShapeOf(sample), depth, "o"),
                                                load, depth, false, RegionalSettings{}, "orders");
        writer->Open();
        return writer;
    }
    // Counts and prepares the document and has its parent row "written" with `changed` rows.
    static void Write(TChildTableWriter& writer, const std::string& json, int changed = 1) {
        const IBSONDocumentPtr document = JsonToBson(json);
        writer.CountUnmapped(*document);
        writer.Prepare(*document);
        writer.RowWritten(changed);
    }

    TempDir dir;
    sqlite3* db = nullptr;
};

// Each element is a row with the parent's _id, its position and its fields or value; fields no
// column takes and values without a value column are counted, not written.
TEST_F(ChildTableWriterTest, ElementsBecomeRowsOfTheirParent) {
    auto writer =
        Writer({R"({"_id": 1, "lines": [{"sku": "a", "qty": 1, "w": 0.5}]})"}, TLoadType::Append);
    EXPECT_EQ(writer->TablesText(), "o_lines (lines)");
    EXPECT_EQ(Rows("select name, type from pragma_table_info('o_lines')"),
              (Lines{"_parent_id|TEXT", "_position|INTEGER", "sku|TEXT", "qty|INTEGER", "w|REAL"}));
    Write(*writer, R"({"_id": 1, "lines": [{"sku": "a", "qty": 1, "w": 0.5}, {"qty": 2}]})");
    Write(*writer, R"({"_id": "k2", "lines": [null, {"sku": 7, "qty": 3, "x": 1}, 9]})");
    Write(*writer, R"({"_id": 3, "lines": []})");
    Write(*writer, R"({"_id": 4, "lines": "none"})");
    Write(*writer, R"({"_id": 5})");
    EXPECT_EQ(Rows("select _parent_id, _position, sku, qty, w, typeof(qty) from o_lines "
                   "order by rowid"),
              (Lines{"1|0|a|1|0.5|integer", "1|1|<null>|2|<null>|integer",
                     "k2|0|<null>|<null>|<null>|null", "k2|1|7|3|<null>|integer",
                     "k2|2|<null>|<null>|<null>|null"}));
    EXPECT_EQ(writer->UnmappedReports(),
              Lines{"2 documents of orders.lines carry fields that no column takes, not "
                    "converted: value (1), x (1)"});
}

// A value that a numeric column cannot take is refused before anything is written, as is a
// whole number that a floating-point column would round.
TEST_F(ChildTableWriterTest, ValuesANumericColumnCannotTakeAreRefused) {
    auto writer = Writer({R"({"lines": [{"qty": 1, "w": 0.5}]})"}, TLoadType::Append);
    const struct {
        std::string doc;
        std::string error;
    } cases[] = {
        {R"({"lines": [{"qty": 1}, {"qty": "many"}]})",
         "The value many of orders.lines[1] is no number; the column qty of the table o_lines "
         "takes numbers."},
        {R"({"lines": [{"qty": true}]})", "The value true of orders.lines[0] is no number"},
        {R"({"lines": [{"w": 9007199254740993}]})",
         "The whole number 9007199254740993 of orders.lines[0] would lose digits"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(ErrorOf([&] { writer->Prepare(*JsonToBson(c.doc)); }).find(c.error),
                  std::string::npos)
            << c.doc;
    }
    Write(*writer, R"({"lines": [{"qty": 2, "w": 1}]})");
    EXPECT_EQ(Rows("select _parent_id, qty, w from o_lines"), Lines{"<null>|2|1.0"});
    // The elements of a refused document are counted whole, as those of every document read.
    const IBSONDocumentPtr refused =
        JsonToBson(R"({"lines": [{"qty": "many", "x": 1}, {"qty": 1, "x": 2}]})");
    writer->CountUnmapped(*refused);
    EXPECT_NE(ErrorOf([&] { writer->Prepare(*refused); }), "(no error)");
    EXPECT_EQ(writer->UnmappedReports(),
              Lines{"2 documents of orders.lines carry fields that no column takes, not "
                    "converted: x (2)"});
}

// Replace empties the child table; Update and Upsert replace the rows of the parent written,
// and an Update that changed no row writes none.
TEST_F(ChildTableWriterTest, LoadTypesReplaceTheRowsOfTheirParent) {
    const Lines sample = {R"({"_id": 1, "tags": ["a"]})"};
    Writer(sample, TLoadType::Append);
    Exec("insert into o_tags values ('1', 0, 'old'), ('2', 0, 'keep')");
    {
        auto writer = Writer(sample, TLoadType::Upsert);
        Write(*writer, R"({"_id": 1, "tags": ["b", "c"]})");
        Write(*writer, R"({"_id": 3, "tags": ["d"]})");
    }
    EXPECT_EQ(Rows("select _parent_id, _position, value from o_tags order by 1, 2"),
              (Lines{"1|0|b", "1|1|c", "2|0|keep", "3|0|d"}));
    {
        auto writer = Writer(sample, TLoadType::Update);
        Write(*writer, R"({"_id": 2, "tags": []})");
        Write(*writer, R"({"_id": 4, "tags": ["e"]})", 0);
    }
    EXPECT_EQ(Rows("select _parent_id, _position, value from o_tags order by 1, 2"),
              (Lines{"1|0|b", "1|1|c", "3|0|d"}));
    {
        auto writer = Writer(sample, TLoadType::Replace);
        writer->TableEmptied();
        Write(*writer, R"({"_id": 9, "tags": ["z"]})");
    }
    EXPECT_EQ(Rows("select _parent_id, value from o_tags"), Lines{"9|z"});
}

// A table the database has is written by its own column names in any letter case, also for
// fields that the sample lacked (by the name a new table would give them); a field it has no
// column for is counted, and a table without the key columns is refused.
TEST_F(ChildTableWriterTest, AnExistingTableIsWrittenByItsColumns) {
    Exec(
        "create table O_LINES (_PARENT_ID text, _Position int, SKU text, note text, "
        "d_w integer)");
    auto writer =
        Writer({R"({"_id": 1, "lines": [{"sku": "a", "qty": 1}]})"}, TLoadType::Append, 1);
    EXPECT_EQ(writer->TablesText(), "O_LINES (lines)");
    Write(*writer, R"({"_id": 1, "lines": [{"sku": "a", "qty": 1}]})");
    Write(*writer, R"({"_id": 2, "lines": [{"NOTE": "n", "d": {"w": 4}}]})");
    EXPECT_EQ(Rows("select * from o_lines order by rowid"),
              (Lines{"1|0|a|<null>|<null>", "2|0|<null>|n|4"}));
    EXPECT_NE(ErrorOf([&] {
                  writer->Prepare(*JsonToBson(R"({"lines": [{"d": {"w": "x"}}]})"));
              }).find("the column d_w of the table O_LINES takes numbers"),
              std::string::npos);
    EXPECT_EQ(writer->UnmappedReports(),
              Lines{"1 document of orders.lines carries fields that no column takes, not "
                    "converted: qty (1)"});

    // The scan saw documents only, but the table has a value column: the elements that are no
    // documents go there, and an element field of that name too.
    Exec("create table o_parts (_parent_id text, _position int, sku text, Value text)");
    auto parts = Writer({R"({"_id": 1, "parts": [{"sku": "a"}]})"}, TLoadType::Append);
    Write(*parts, R"({"_id": 1, "parts": [{"sku": "a"}, "loose", null, 7]})");
    Write(*parts, R"({"_id": 2, "parts": [{"sku": "b", "value": "v"}, true]})");
    EXPECT_EQ(Rows("select * from o_parts order by rowid"),
              (Lines{"1|0|a|<null>", "1|1|<null>|loose", "1|2|<null>|<null>", "1|3|<null>|7",
                     "2|0|b|v", "2|1|<null>|true"}));
    EXPECT_TRUE(parts->UnmappedReports().empty());

    Exec("create table o_tags (value text)");
    TChildTableWriter refused(db, PlanChildTables(ShapeOf({R"({"tags": [1]})"}), 0, "o"),
                              TLoadType::Append, 0, false, RegionalSettings{}, "orders");
    EXPECT_EQ(ErrorOf([&] { refused.Open(); }),
              "The table o_tags has no column _parent_id for the rows of the arrays orders.tags.");
}

}  // namespace
}  // namespace quarnel::test
