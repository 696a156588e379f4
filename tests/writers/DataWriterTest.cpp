/*
 * Tests the SQLite table writer that the fixture's Writer call creates for a table, a load type
 * and an optional update key. Each test creates tables with Exec, calls BeforeWork, feeds rows
 * through WriteRows (which returns one error text per failed row), then calls AfterWork and reads
 * the table back with Rows. The tests pin the load types Append, Update, Upsert and Replace, the
 * transaction the writer holds between BeforeWork and AfterWork, the commits it makes along the
 * way, and how failures and row counts are reported.
 */
#include "writers/DataWriter.h"

#include <gtest/gtest.h>

#include "WriterTestHelper.h"
#include "util/RegionalSettings.h"

namespace quarnel {
namespace {

class DataWriterTest : public ::testing::Test, protected test::WriterFixture {
  protected:
    // Every test runs under the ISO regional settings, which the expected texts below are written
    // for.
    void SetUp() override { SetRegionalSettings(RegionalSettings::Iso()); }
};

TEST_F(DataWriterTest, FactoryMakesTheSqliteWriterBoundToTheConnection) {
    Exec("create table t (a text)");
    auto& w = Writer("t");
    EXPECT_EQ(w.ClassName(), "TSqliteWriter");
    EXPECT_EQ(w.GetDescription(), "To Table: [t]");
    // The log text joins the class name and the description with a CRLF and one space of indent.
    EXPECT_EQ(DataWriterLogText(w), "DataWriter class TSqliteWriter\r\n Desc: To Table: [t]");
    EXPECT_FALSE(w.IsBatchMode());
    EXPECT_FALSE(w.NeedInitBySourceTableStruct());
    EXPECT_EQ(w.Query().Connection(), &factory.GetConnection());
}

TEST_F(DataWriterTest, WriteModes) {
    Exec("create table t (id integer primary key, name text, qty integer)");
    Exec("insert into t values (1, 'old', 5), (2, 'two', 6)");

    auto& append = Writer("t", "Append");
    append.BeforeWork();
    EXPECT_TRUE(WriteRows({{"3", "three", "7"}}).empty());
    append.AfterWork();
    EXPECT_EQ(Rows("select count(*) from t"), std::vector<std::string>{"3"});

    // The key is given as ID for the column id and still matches it.
    auto& update = Writer("t", "Update", "ID");
    update.BeforeWork();
    // Row 99 matches no row, so it changes nothing and is not reported as an error.
    EXPECT_TRUE(WriteRows({{"1", "new", "9"}, {"99", "nobody", "0"}}).empty());
    update.AfterWork();
    EXPECT_EQ(Rows("select * from t order by id"),
              (std::vector<std::string>{"1|new|9", "2|two|6", "3|three|7"}));

    auto& upsert = Writer("t", "Upsert", "id");
    upsert.BeforeWork();
    // Row 2 exists and is overwritten; row 4 does not exist and is inserted.
    EXPECT_TRUE(WriteRows({{"2", "TWO", "1"}, {"4", "four", "2"}}).empty());
    upsert.AfterWork();
    EXPECT_EQ(Rows("select * from t order by id"),
              (std::vector<std::string>{"1|new|9", "2|TWO|1", "3|three|7", "4|four|2"}));

    auto& replace = Writer("t", "Replace");
    replace.BeforeWork();
    // Replace has already emptied the table in BeforeWork, so with no rows written the table stays
    // empty after AfterWork.
    EXPECT_EQ(Rows("select count(*) from t"), std::vector<std::string>{"0"});
    replace.AfterWork();
    EXPECT_EQ(Rows("select count(*) from t"), std::vector<std::string>{"0"});
}

// An update whose only column is its key changes nothing and fails no row.
TEST_F(DataWriterTest, UpdateOfTheKeyAloneChangesNothing) {
    Exec("create table k (id integer primary key)");
    Exec("insert into k values (1), (2)");
    auto& update = Writer("k", "Update", "id");
    update.BeforeWork();
    EXPECT_TRUE(WriteRows({{"1"}, {"99"}}).empty());
    update.AfterWork();
    EXPECT_EQ(Rows("select id from k order by id"), (std::vector<std::string>{"1", "2"}));
}

// Columns whose parameter names differ only in case each get their own value.
TEST_F(DataWriterTest, ColumnsWhoseNamesDifferInCaseAndPunctuationKeepTheirValues) {
    // The pairs [X Y] and [x-y], and [a.b] and [A_B], differ only in case and punctuation; the row
    // coming back as 1|2|3|4 shows that no value landed in another's column.
    Exec("create table t ([X Y] text, [x-y] text, [a.b] text, [A_B] text)");
    auto& w = Writer("t");
    w.BeforeWork();
    EXPECT_TRUE(WriteRows({{"1", "2", "3", "4"}}).empty());
    w.AfterWork();
    EXPECT_EQ(Rows("select * from t"), std::vector<std::string>{"1|2|3|4"});
}

// The rows of a committed state, as another connection to the file sees them.
std::vector<std::string> CommittedRows(const std::string& file, const std::string& sql) {
    // A second connection of its own sees only what the writer's connection has committed.
    TSqlConnection other;
    other.Database = file;
    other.Connect();
    TSqlQuery q(&other);
    q.SetSQL(sql);
    q.Open();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) rows.push_back(q.AsString(0));
    return rows;
}

TEST_F(DataWriterTest, ReplaceKeepsTheOldRowsUntilTheNewOnesAreCommitted) {
    const std::string file = factory.GetConnection().Database;
    struct Case {
        std::string create;
        std::vector<std::string> fields;
    };
    // Statements the table cannot take: a field it no longer has, also beside a large-object
    // column (which leaves the statement unprepared until its first row).
    for (const Case& c : {Case{"create table t (id integer, name text)", {"id", "gone"}},
                          Case{"create table t (id integer, data blob)", {"id", "data", "gone"}}}) {
        SCOPED_TRACE(c.create);
        Exec("drop table if exists t");
        Exec(c.create);
        Exec("insert into t (id) values (1), (2)");
        auto& w = Writer("t", "Replace");
        // The field list is replaced after the writer is made, so the statement names a column the
        // table does not have.
        table.SetFieldNames(c.fields);
        try {
            w.BeforeWork();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("gone"), std::string::npos) << e.what();
        }
        // After the failure no transaction stays open, and the other connection still reads the
        // old rows 1 and 2, so Replace has deleted nothing for good.
        EXPECT_FALSE(factory.GetConnection().InTransaction());
        EXPECT_EQ(CommittedRows(file, "select id from t order by id"),
                  (std::vector<std::string>{"1", "2"}));
    }

    // A statement that fits: the old rows go with the commit of the new ones.
    Exec("drop table t");
    Exec("create table t (id integer, name text)");
    Exec("insert into t values (1, 'old'), (2, 'old')");
    auto& w = Writer("t", "Replace");
    w.BeforeWork();
    // The writer's own connection already sees the table empty while another connection still sees
    // both old rows, because the delete waits uncommitted in the writer's transaction.
    EXPECT_EQ(Rows("select count(*) from t"), std::vector<std::string>{"0"});
    EXPECT_EQ(CommittedRows(file, "select count(*) from t"), std::vector<std::string>{"2"});
    EXPECT_TRUE(WriteRows({{"7", "new"}}).empty());
    w.AfterWork();
    EXPECT_EQ(CommittedRows(file, "select id || name from t"), std::vector<std::string>{"7new"});
}

TEST_F(DataWriterTest, UpdateWithAKeyThatIsNoColumnWritesNothing) {
    Exec("create table t (id integer, name text); insert into t values (1, 'keep')");
    auto& w = Writer("t", "Update", "nokey");
    try {
        w.BeforeWork();
        FAIL();
    } catch (const std::runtime_error& e) {
        // The key is checked in BeforeWork, before any row is written, so the table keeps its row.
        EXPECT_EQ(std::string(e.what()), "Please check Update Key: nokey");
    }
    EXPECT_EQ(Rows("select * from t"), std::vector<std::string>{"1|keep"});
    EXPECT_FALSE(factory.GetConnection().InTransaction());
}

TEST_F(DataWriterTest, BeforeWorkNeedsColumns) {
    // Built without the fixture, with a table struct that has no field names, so BeforeWork has no
    // columns to write.
    TSqliteWriter w;
    w.SetConnection(&factory.GetConnection());
    TDBTableStruct empty(&factory);
    empty.SetDBType("Sqlite");
    w.SetTableStruct(&empty);
    try {
        w.BeforeWork();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FieldNames is not init.");
    }
}

TEST_F(DataWriterTest, AFailingRowDoesNotCountAndTheNextTakesItsIndex) {
    Exec("create table t (id integer primary key, v text)");
    auto& w = Writer("t");
    w.BeforeWork();
    const auto errors =
        WriteRows({{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"1", "dup"}, {"5", "e"}});
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests for a prefix: the error text starts with the insert statement,
    // whose parameter names carry the suffix _0.
    EXPECT_EQ(errors[0].rfind("insert into [t] ([id],[v]) \r\n  values (:p_id_0,:p_v_0) \r\n", 0),
              0u)
        << errors[0];
    // Six rows went in and one failed on the duplicate id 1, so only the five that were stored are
    // counted.
    EXPECT_EQ(w.RowCounter(), 5);
    w.AfterWork();
    EXPECT_EQ(Rows("select count(*) from t"), std::vector<std::string>{"5"});
}

TEST_F(DataWriterTest, CommitsEveryThousandSuccessfulRows) {
    Exec("create table t (id integer primary key, v integer not null)");
    auto& w = Writer("t");
    w.BeforeWork();
    std::vector<std::vector<std::string>> rows;
    // Row 700 sends the text null, which is bound as NULL and breaks the not null constraint, so
    // 2500 rows give 2499 successes.
    for (int i = 0; i < 2500; ++i) rows.push_back({std::to_string(i), i == 700 ? "null" : "1"});
    EXPECT_EQ(WriteRows(rows).size(), 1u);
    // 2000 successful rows are committed; the rest waits in the open transaction.
    {
        TSqlConnection reader;
        reader.Database = factory.GetConnection().Database;
        reader.Connect();
        TSqlQuery q(&reader);
        q.SetSQL("select count(*) from t");
        q.Open();
        // 2499 successes pass the 1000 mark twice, so 2000 rows are visible from this connection.
        EXPECT_EQ(q.AsString(0), "2000");
    }
    EXPECT_TRUE(factory.GetConnection().InTransaction());
    w.AfterWork();
    EXPECT_FALSE(factory.GetConnection().InTransaction());
    EXPECT_EQ(Rows("select count(*) from t"), std::vector<std::string>{"2499"});
}

TEST_F(DataWriterTest, EveryRowFailingStillEndsTheTransaction) {
    Exec("create table t (id integer not null)");
    auto& w = Writer("t");
    w.BeforeWork();
    // Both null and (null) are bound as NULL, so each row breaks not null and no row is written.
    EXPECT_EQ(WriteRows({{"null"}, {"(null)"}}).size(), 2u);
    w.AfterWork();
    EXPECT_FALSE(factory.GetConnection().InTransaction());
}

TEST_F(DataWriterTest, SimilarItemsShareOneRun) {
    Exec("create table t (v text)");
    auto& w = Writer("t");
    w.BeforeWork();
    // The two WriteRows calls continue one run: the counter reaches 3 and the rows keep their
    // order a, b, c.
    WriteRows({{"a"}, {"b"}});
    WriteRows({{"c"}});
    EXPECT_EQ(w.RowCounter(), 3);
    w.AfterWork();
    EXPECT_EQ(Rows("select group_concat(v) from t"), std::vector<std::string>{"a,b,c"});
}

}  // namespace
}  // namespace quarnel
