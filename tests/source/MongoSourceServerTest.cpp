// The MongoDB source against the real test server: logons, catalogue, query texts and the
// document reader over collections the tests seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <numeric>
#include <regex>
#include <set>

#include "log/Log.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "source/MongoConnection.h"
#include "source/MongoLogon.h"
#include "source/MongoLogonFormLogic.h"
#include "source/MongoObjectFactory.h"
#include "source/MongoReader.h"
#include "source/MongoUtil.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "util/DateTime.h"
#include "util/Registry.h"

namespace quarnel {
namespace {

// Each test process gets its own database name from its process id: pid 4321 gives "source_4321".
// SetUp seeds this database and TearDown drops it, so parallel runs never share collections.
std::string Db() {
    return "source_" + std::to_string(::getpid());
}

// Builds a document with a single field. In MongoDB the first field of a command document names
// the command, so Cmd("insert", ...) is an insert command. The same helper also builds plain
// one-field documents, as for "mixed".
IBSONDocumentPtr Cmd(std::string_view name, const Variant& value) {
    auto d = NewDocument();
    d->Set_Item(name, value);
    return d;
}

// Sends the documents in inserts of at most 250 each. The 500 documents of "many" go out as two
// commands, [0,250) and [250,500). An empty list sends no command at all.
void Insert(TMongoWire& wire, const std::string& collection, std::vector<Variant> docs) {
    for (std::size_t from = 0; from < docs.size(); from += 250) {
        // Clamps the last batch to the end of the list: for 3 documents, to = min(3, 250) = 3.
        const std::size_t to = std::min(docs.size(), from + 250);
        auto insert = Cmd("insert", Variant(collection));
        insert->Set_Item("documents",
                         Variant::Array(varDocument, std::vector<Variant>(docs.begin() + from,
                                                                          docs.begin() + to)));
        const auto answer = wire.RunCommand(insert);
        // The server reports failed documents in the answer's writeErrors array, not as a failed
        // command. Without this check a rejected document would go unnoticed until some count came
        // out wrong.
        if (answer->Find("writeErrors")) throw std::runtime_error(BsonToJson(answer));
    }
}

// Wraps the parsed JSON document as a Variant, so a JSON literal can be an element of an Insert
// list or a nested field value.
Variant Json(const std::string& json) {
    return Variant(JsonToBson(json));
}

// SetUp connects connection_ to the plain test server and seeds the database. Reader builds
// unopened readers over that connection, and TearDown drops the database through a connection of
// its own.
class MongoSourceServerTest : public ::testing::Test {
  protected:
    // Every test runs in a process of its own, with a database of its own.
    static void Seed(TMongoWire& w) {
        // Dropping first means leftovers from an earlier process with the same pid cannot change
        // counts such as the 13 collection names.
        w.RunCommand(Cmd("dropDatabase", Variant(std::int32_t(1))));
        // "empty" has no documents, so it exists only because it is created explicitly. Catalogue
        // and EmptyCollection depend on it.
        w.RunCommand(Cmd("create", Variant("empty")));
        // The 500 documents carry i = 0..499 and name = "n" + i. ExpectedCounts and
        // OpenFirstAndGotoIndex check rows by these values.
        std::vector<Variant> many;
        for (int i = 0; i < 500; ++i) {
            auto d = NewDocument();
            d->Set_Item("i", Variant(std::int32_t(i)));
            d->Set_Item("name", Variant("n" + std::to_string(i)));
            many.push_back(Variant(d));
        }
        Insert(w, "many", many);
        // The fields are stored in the order name, age, city. ColumnOrderAndMongoId checks that
        // the reader does not keep this order.
        Insert(w, "people", {Json(R"({"name":"Ann","age":31,"city":"Oslo"})")});
        // The documents have different fields: the second lacks b and adds c, and the third stores
        // b as null ahead of a. This gives the cases for LaterRowsLackOrAddFields and
        // NamedColumnsReadLaterFields.
        Insert(w, "uneven",
               {Json(R"({"a":1,"b":"x"})"), Json(R"({"a":2,"c":"new"})"),
                Json(R"({"b":null,"a":3})")});
        auto shapes = NewDocument();
        shapes->Set_Item("dbl", Variant(1.5));
        // The magnitude is 2^53 + 1, which a double cannot hold exactly. CellRenderings expects it
        // back digit for digit, so it must stay a 64-bit integer all the way through.
        shapes->Set_Item("big", Variant(std::int64_t(-9007199254740993LL)));
        shapes->Set_Item("when", Variant::DateTime(EncodeDateTime(2020, 5, 6, 13, 45, 7, 123)));
        shapes->Set_Item("flag", Variant(false));
        shapes->Set_Item("nested", Json(R"({"x":1,"y":{"z":"deep"}})"));
        shapes->Set_Item("strs", Variant::ArrayOf({Variant("a"), Variant("b")}));
        // An array with a null element; CellRenderings expects it rendered as "[1,#NULL]".
        shapes->Set_Item("withnull", Variant::ArrayOf({Variant(std::int32_t(1)), Variant::Null()}));
        shapes->Set_Item("bools", Variant::ArrayOf({Variant(true), Variant(false)}));
        shapes->Set_Item("docs", Variant::ArrayOf({Json(R"({"k":1})"), Json(R"({"k":"v"})")}));
        // An empty array; CellRenderings expects "[]".
        shapes->Set_Item("none", Variant::ArrayOf({}));
        // No nested arrays: this server refuses to store them (covered in memory instead).
        shapes->Set_Item(
            "dates",
            Variant::ArrayOf({Variant::DateTime(EncodeDateTime(2021, 2, 3, 16, 5, 9, 7))}));
        shapes->Set_Item("nul", Variant::Null());
        Insert(w, "shapes", {Variant(shapes)});
        // The array mixes an integer with a document. UnrenderableValueIsLoggedAndRaised expects
        // the reader to refuse to render it.
        Insert(
            w, "mixed",
            {Variant(Cmd("m", Variant::ArrayOf({Variant(std::int32_t(1)), Json(R"({"a":1})")})))});
        // Seven more empty collections bring the total to 13 names, well past the listing batch
        // size of 2 set in Catalogue.
        for (int i = 0; i < 7; ++i)
            w.RunCommand(Cmd("create", Variant("coll" + std::to_string(i))));
    }

    // Sets the host, port and database only; connecting is left to the caller.
    static void Plain(TMongoConnection& c) {
        const auto& s = test::GetTestServers().plain;
        c.Host = s.host;
        c.Port = s.port;
        c.Database = Db();
    }

    // Seeding is wrapped in ASSERT_NO_THROW so that a failed seed ends the test before any reader
    // check runs against a half-filled database.
    void SetUp() override {
        Plain(connection_);
        connection_.Connect();
        ASSERT_NO_THROW(Seed(connection_.Wire()));
    }

    // Drops the database through a fresh connection rather than connection_. Any error is reported
    // as a test failure instead of escaping from TearDown.
    void TearDown() override {
        try {
            TMongoConnection c;
            Plain(c);
            c.Connect();
            c.Wire().RunCommand(Cmd("dropDatabase", Variant(std::int32_t(1))));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }

    // The reader comes from the object factory bound to connection_ and is not opened. ISO
    // regional settings fix the number and date texts that the tests compare against.
    std::unique_ptr<TMongoReader> Reader(const std::string& kind, const std::string& text,
                                         bool includeId = false) {
        auto r = TMongoConvertObjectFactory(connection_).CreateReader();
        r->SourceKind = SourceKindFromText(kind);
        r->QueryText = text;
        r->IncludeMongoID = includeId;
        r->SetRegionalSettings(RegionalSettings::Iso());
        return r;
    }

    // Column names in the reader's own order.
    static std::vector<std::string> Columns(TMongoReader& r) {
        std::vector<std::string> names;
        for (int i = 0; i < r.ColumnCount(); ++i) names.push_back(r.ColumnName(i));
        return names;
    }

    // Finds the column by name with a linear search. A missing column records a failure and yields
    // an empty string, so the test keeps going.
    static std::string Cell(TMongoReader& r, const std::string& column) {
        for (int i = 0; i < r.ColumnCount(); ++i)
            if (r.ColumnName(i) == column) return r.ColumnValue(i);
        ADD_FAILURE() << "no column " << column;
        return {};
    }

    // Rows delivered from the current one to the end.
    static int RowsToEnd(TMongoReader& r) {
        // Counts the current row as well: at index 3 of 20 rows it returns 18, one each for
        // indices 3 through 20.
        int rows = 0;
        while (r.HasRecord()) {
            ++rows;
            r.Next();
        }
        return rows;
    }

    // Connected in SetUp; the readers and the direct commands in each test all go through it.
    TMongoConnection connection_;
};

// ---- logon ----------------------------------------------------------------------------

TEST_F(MongoSourceServerTest, LogonFromIniSectionWithHostAndPort) {
    test::TempDir dir;
    const std::string file = dir.file("s.ulq");
    const auto& s = test::GetTestServers().plain;
    // The section gives only Host and Port, with CRLF line endings; the database is left to its
    // default.
    test::WriteFileBytes(
        file, "[SourceDB]\r\nHost=" + s.host + "\r\nPort=" + std::to_string(s.port) + "\r\n");
    TMongoLogon logon;
    EXPECT_TRUE(logon.LogonFromIni(file, "SourceDB"));
    // Without a Database key the logon uses "test", and the connection text takes the form
    // "@host:port:database".
    EXPECT_EQ(logon.GetLogonOption().Database, "test");
    EXPECT_EQ(logon.GetConnectionText(), "@" + s.host + ":" + std::to_string(s.port) + ":test");
    EXPECT_TRUE(logon.IsConnected());
    logon.Disconnect();
    EXPECT_FALSE(logon.IsConnected());
}

// Errors from parsing the arguments come back exactly as thrown, while a connect error gets a
// prefix naming the database.
TEST_F(MongoSourceServerTest, LogonFromCmdLineArgumentErrorsComeUnchanged) {
    const auto& s = test::GetTestServers().plain;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The first case gives no Port at all, and the message quotes an empty text. So a missing Port
    // is parsed the same way as "Port=".
    const Case cases[] = {
        {{"Host=" + s.host, "Database=x"}, "'' is not a valid integer value"},
        {{"Host=" + s.host, "Port=abc"}, "'abc' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        TMongoLogon logon;
        try {
            logon.LogonFromCmdLine(c.args);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A logon that failed on its arguments is left unconnected.
        EXPECT_FALSE(logon.IsConnected());
    }
    // A connect error carries the prefix.
    TMongoLogon refused;
    try {
        // Port 1 is expected to refuse the connection. Only the prefix is compared, because the
        // rest of the message comes from the system.
        refused.LogonFromCmdLine({"Host=127.0.0.1", "Port=1", "Database=x"});
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        const std::string prefix = "Can not via cmd login database x. ";
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
        EXPECT_GT(std::string(e.what()).size(), prefix.size());
    }
    TMongoLogon logon;
    EXPECT_TRUE(logon.LogonFromCmdLine(
        {"Host=" + s.host, "Port=" + std::to_string(s.port), "Database=" + Db()}));
    EXPECT_EQ(logon.GetConnection().Database, Db());
}

TEST_F(MongoSourceServerTest, LogonWithCredentials) {
    // The test is skipped when no authenticating test server is available.
    QUARNEL_SKIP_WITHOUT_AUTH_SERVER();
    const auto& s = test::GetTestServers();
    const std::string port = std::to_string(s.auth.port);
    // The entries are in a fixed order; entry 4 is the Password, and it is replaced further down.
    const std::vector<std::string> good{"Host=" + s.auth.host,    "Port=" + port,
                                        "Database=" + Db(),       "Username=" + s.user,
                                        "Password=" + s.password, "AuthDatabase=" + s.authDatabase};
    TMongoLogon logon;
    ASSERT_TRUE(logon.LogonFromCmdLine(good));
    TMongoDictionary dictionary(logon.GetConnection());
    EXPECT_NO_THROW(dictionary.GetCollectionNames());
    logon.Disconnect();  // with logout
    EXPECT_FALSE(logon.IsConnected());

    // A user name without a password: no authentication, so the server refuses the commands.
    TMongoLogon noPassword;
    // A user name without a password still logs on. The failure only shows when a command needs
    // the rights, as EMongoCommandError.
    ASSERT_TRUE(noPassword.LogonFromCmdLine(
        {"Host=" + s.auth.host, "Port=" + port, "Database=" + Db(), "Username=" + s.user}));
    EXPECT_THROW(TMongoDictionary(noPassword.GetConnection()).GetCollectionNames(),
                 EMongoCommandError);

    std::vector<std::string> wrong = good;
    // Only the password changes, so the failure below is purely an authentication failure.
    wrong[4] = "Password=" + s.password + "x";
    TMongoLogon bad;
    try {
        bad.LogonFromCmdLine(wrong);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // The message has two parts: the logon's "via cmd" prefix naming the database, then the
        // wire layer's own text naming the user and the server.
        EXPECT_EQ(std::string(e.what()), "Can not via cmd login database " + Db() +
                                             ". MongoWire: failed to authenticate as \"" + s.user +
                                             "\" on " + s.auth.text());
    }
    EXPECT_FALSE(bad.IsConnected());
    // A failed authentication leaves no wire behind.
    EXPECT_EQ(bad.GetConnection().WireOrNull(), nullptr);

    test::TempDir dir;
    const std::string file = dir.file("s.uld");
    // The failed logon's options are written to an ini section, and the logon from that ini fails
    // the same way. Only the prefix differs, saying "via ini".
    bad.GetLogonOption().SaveToIni(file, "SourceDB");
    TMongoLogon fromIni;
    try {
        fromIni.LogonFromIni(file, "SourceDB");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Can not via ini login database " + Db() +
                                             ". MongoWire: failed to authenticate as \"" + s.user +
                                             "\" on " + s.auth.text());
    }
}

TEST_F(MongoSourceServerTest, CommandsAndVersion) {
    // The version comes back as JSON text containing a "version" field. RunCommand takes a command
    // as JSON text and returns the server's answer as JSON text.
    EXPECT_NE(connection_.GetServerVersion().find("\"version\""), std::string::npos);
    EXPECT_NE(connection_.RunCommand("{ ping: 1 }").find("\"ok\""), std::string::npos);
    EXPECT_THROW(connection_.RunCommand("{ noSuchCommand: 1 }"), EMongoCommandError);
}

// ---- catalogue ------------------------------------------------------------------------

TEST_F(MongoSourceServerTest, Catalogue) {
    TMongoDictionary dictionary(connection_);
    const auto databases = dictionary.GetDatabaseNames();
    EXPECT_NE(std::find(databases.begin(), databases.end(), Db()), databases.end());
    EXPECT_EQ(dictionary.GetDatabaseName(), Db());

    // With 13 collections and batches of 2, the names arrive over several batches. The set-size
    // check below proves that no name is repeated across batches.
    dictionary.ListCollectionsBatchSize = 2;
    const auto names = dictionary.GetCollectionNames();
    const std::set<std::string> got(names.begin(), names.end());
    EXPECT_EQ(got.size(), names.size());
    for (const char* c : {"empty", "many", "people", "uneven", "shapes", "mixed", "coll0", "coll6"})
        EXPECT_EQ(got.count(c), 1u) << c;
    // The count is 13: the 6 collections named in the seed plus coll0 to coll6.
    EXPECT_EQ(names.size(), 13u);
}

// ---- query texts ----------------------------------------------------------------------

TEST_F(MongoSourceServerTest, RunQueryTextCountAndLimit) {
    // The count argument replaces the query's own limit: limit(3) with count 10 yields 10. A count
    // of 0 keeps the text's limit or reads everything, and a count above the matches yields the
    // matches, so 100 gives 25.
    struct Case {
        std::string text;
        int count;
        int expected;
    };
    const Case cases[] = {
        {"db.many.find().limit(3)", 0, 3},
        {"db.many.find().limit(3)", 10, 10},
        {"db.many.find({i:{$lt:25}})", 0, 25},
        {"db.many.find({i:{$lt:25}}, {name:1})", 100, 25},
        {"many.find({i:{$in:[4,5]}}).sort({i:-1})", 0, 2},
    };
    for (const Case& c : cases) {
        // The list starts with a stale entry and must end with exactly the expected entries, so
        // RunQueryText clears it first.
        std::vector<std::string> list{"old"};
        EXPECT_EQ(RunQueryText(connection_.Wire(), c.text, list, c.count), c.expected) << c.text;
        ASSERT_EQ(list.size(), static_cast<std::size_t>(c.expected)) << c.text;
        // Every entry is pretty-printed JSON starting with "{\n".
        EXPECT_EQ(list.front().rfind("{\n", 0), 0u) << list.front();
    }
    std::vector<std::string> list;
    // With the projection {name:1, _id:0} only name is left, shown with two-space indentation.
    RunQueryText(connection_.Wire(), "db.many.find({i:7},{name:1, _id:0})", list, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], "{\n  \"name\": \"n7\"\n}");
}

TEST_F(MongoSourceServerTest, EvalShowsTheServersAnswer) {
    std::vector<std::string> list;
    // count() is not run as a find: the call returns 0 and puts one entry in the list.
    EXPECT_EQ(RunQueryText(connection_.Wire(), "db.many.count()", list, 0), 0);
    ASSERT_EQ(list.size(), 1u);
    // This server has no "eval": its error text is what comes back.
    EXPECT_NE(list[0].find("eval"), std::string::npos) << list[0];
    EXPECT_NE(list[0].find("\"ok\""), std::string::npos) << list[0];
}

// ---- reader ---------------------------------------------------------------------------

TEST_F(MongoSourceServerTest, EmptyCollection) {
    auto r = Reader("Table", "empty.find()");
    r->Open();
    // An empty collection yields no columns and a RecordCount of 0. Even so, the reader stands at
    // index 1 with HasRecord true until the first Next moves it to index 2.
    EXPECT_EQ(r->ColumnCount(), 0);
    EXPECT_EQ(r->RecordCount(), 0);
    EXPECT_EQ(r->CurrentIndex(), 1);
    EXPECT_TRUE(r->HasRecord());
    r->Next();
    EXPECT_FALSE(r->HasRecord());
    EXPECT_EQ(r->CurrentIndex(), 2);
    r->Close();
}

TEST_F(MongoSourceServerTest, ExpectedCounts) {
    struct Case {
        std::string kind;
        std::string text;
        int recordCount;
        int rows;
    };
    // RecordCount is the total for a Table and the limit when the text has one. Without a limit it
    // is exact up to 110 matches and -1 from 111 on. A limit caps only RecordCount: limit(200)
    // still delivers all 500 rows.
    const Case cases[] = {
        {"Table", "many.find()", 500, 500},
        {"Query", "db.many.find()", -1, 500},
        {"Query", "db.many.find().limit(200)", 200, 500},
        {"Query", "db.many.find({i:{$lt:40}}).limit(10)", 10, 40},
        {"Query", "db.many.find({i:{$lt:40}})", 40, 40},
        {"Query", "db.many.find({i:{$lt:111}})", -1, 111},
        {"Query", "db.many.find({i:{$lt:112}})", -1, 112},
        {"Query", "db.many.find({i:{$lt:110}})", 110, 110},
        {"Query", "db.many.find({i:{$lt:0}})", 0, 0},
    };
    for (const Case& c : cases) {
        auto r = Reader(c.kind, c.text);
        r->Open();
        EXPECT_EQ(r->RecordCount(), c.recordCount) << c.text;
        std::set<std::string> seen;
        int rows = 0;
        // The c.rows > 0 guard keeps Cell from being asked for "i" on an empty result, where
        // HasRecord can still be true before the first Next.
        while (r->HasRecord() && c.rows > 0) {
            // Collecting the distinct i values proves that no row was delivered twice across
            // batches.
            seen.insert(Cell(*r, "i"));
            ++rows;
            r->Next();
            // Stops a reader that never runs out, so a fault there cannot hang the test.
            if (rows > 1000) break;
        }
        EXPECT_EQ(rows, c.rows) << c.text;
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.rows)) << c.text;
        r->Close();
    }
}

TEST_F(MongoSourceServerTest, BadLimitFailsOpen) {
    auto r = Reader("Query", "db.many.find().limit(x)");
    try {
        r->Open();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // The limit is parsed at Open, with the same integer message that the logon's Port parse
        // gives.
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
}

TEST_F(MongoSourceServerTest, OpenFirstAndGotoIndex) {
    auto r = Reader("Query", "db.many.find({i:{$lt:20}})");
    // OpenFirst(5) reports 5 records and already knows the columns of the first documents.
    r->OpenFirst(5);
    EXPECT_EQ(r->RecordCount(), 5);
    EXPECT_EQ(Columns(*r), (std::vector<std::string>{"i", "name"}));
    r->Close();

    r->Open();
    EXPECT_EQ(Cell(*r, "i"), "0");
    // Indices start at 1, so index 15 holds i = 14.
    r->GotoIndex(15);
    EXPECT_EQ(r->CurrentIndex(), 15);
    EXPECT_EQ(Cell(*r, "i"), "14");
    r->GotoIndex(3);  // backwards: the query starts again
    EXPECT_EQ(r->CurrentIndex(), 3);
    EXPECT_EQ(Cell(*r, "i"), "2");
    // Index 0 does not move the reader; it stays at 3, and 18 rows remain.
    r->GotoIndex(0);
    EXPECT_EQ(r->CurrentIndex(), 3);
    EXPECT_EQ(RowsToEnd(*r), 18);
}

TEST_F(MongoSourceServerTest, ColumnOrderAndMongoId) {
    auto r = Reader("Table", "people.find()");
    r->Open();
    // The columns are not in stored order (name, age, city) but come out as age, name, city.
    EXPECT_EQ(Columns(*r), (std::vector<std::string>{"age", "name", "city"}));
    EXPECT_EQ(Cell(*r, "age"), "31");
    EXPECT_EQ(Cell(*r, "city"), "Oslo");
    EXPECT_THROW(r->ColumnName(3), std::out_of_range);

    auto withId = Reader("Table", "people.find()", true);
    withId->Open();
    std::vector<std::string> expected{"_id", "name", "age", "city"};
    // With _id included, the expected order is whatever SortMongoColumnNames gives for the four
    // names, so the reader is held to that function.
    SortMongoColumnNames(expected);
    EXPECT_EQ(Columns(*withId), expected);
    // An _id renders as ObjectID("...") with 24 lowercase hex digits.
    EXPECT_TRUE(
        std::regex_match(Cell(*withId, "_id"), std::regex("ObjectID\\(\"[0-9a-f]{24}\"\\)")))
        << Cell(*withId, "_id");
}

TEST_F(MongoSourceServerTest, LaterRowsLackOrAddFields) {
    auto r = Reader("Query", "db.uneven.find()");
    r->Open();
    // The columns come from the first document alone, as b before a. The second document's c does
    // not become a column.
    EXPECT_EQ(Columns(*r), (std::vector<std::string>{"b", "a"}));
    std::vector<std::vector<std::string>> rows;
    while (r->HasRecord()) {
        rows.push_back({r->ColumnValue(0), r->ColumnValue(1)});
        r->Next();
    }
    // A missing field (row 2) and a stored null (row 3) both read as "null".
    EXPECT_EQ(rows,
              (std::vector<std::vector<std::string>>{{"x", "1"}, {"null", "2"}, {"null", "3"}}));
}

// A field only later documents have is read by name once asked for; it stays a column through
// a new Open until cleared. "_id" is not read without IncludeMongoID.
TEST_F(MongoSourceServerTest, NamedColumnsReadLaterFields) {
    auto r = Reader("Table", "uneven.find()");
    r->OpenFirst(10);
    // AddNamedColumn returns the column's index: the new "c" is appended as 2, an existing name
    // gives its own index, and "_id" gives -1 when IncludeMongoID is off.
    EXPECT_EQ(r->AddNamedColumn("c"), 2);
    EXPECT_EQ(r->AddNamedColumn("a"), 1) << "a column it has already";
    EXPECT_EQ(r->AddNamedColumn("_id"), -1);
    r->Close();
    r->Open();
    ASSERT_EQ(Columns(*r), (std::vector<std::string>{"b", "a", "c"}));
    std::vector<std::string> cells;
    while (r->HasRecord()) {
        cells.push_back(r->ColumnValue(2));
        r->Next();
    }
    // Only the second document has c; the other two rows read "null".
    EXPECT_EQ(cells, (std::vector<std::string>{"null", "new", "null"}));
    r->ClearNamedColumns();
    r->Open();
    EXPECT_EQ(Columns(*r), (std::vector<std::string>{"b", "a"}));
}

TEST_F(MongoSourceServerTest, CellRenderings) {
    auto r = Reader("Query", "db.shapes.find()");
    r->Open();
    ASSERT_EQ(r->RecordCount(), 1);
    // Top-level values and array elements render differently. A top-level date uses "T" but a date
    // in an array uses a space, a top-level false is "false" but array booleans are True/False,
    // and a null element is "#NULL".
    const std::pair<const char*, const char*> cells[] = {
        {"dbl", "1.5"},
        {"big", "-9007199254740993"},
        {"when", "2020-05-06T13:45:07.123"},
        {"flag", "false"},
        {"nested", R"({"x":1,"y":{"z":"deep"}})"},
        {"strs", R"(["a","b"])"},
        {"withnull", "[1,#NULL]"},
        {"bools", "[True,False]"},
        {"docs", R"([{"k":1},{"k":"v"}])"},
        {"none", "[]"},
        {"dates", "[2021-02-03 16:05:09.007]"},
    };
    for (const auto& [column, text] : cells) EXPECT_EQ(Cell(*r, column), text) << column;

    // The decimal separator changes how the double is shown ("1,5") but leaves the ISO date text
    // unchanged.
    RegionalSettings comma = RegionalSettings::Iso();
    comma.decimalSeparator = ',';
    r->SetRegionalSettings(comma);
    EXPECT_EQ(Cell(*r, "dbl"), "1,5");
    EXPECT_EQ(Cell(*r, "when"), "2020-05-06T13:45:07.123");
}

TEST_F(MongoSourceServerTest, StoredNullReadsNull) {
    // Our encoder leaves top-level nulls out, so another client stores one.
    const auto& servers = test::GetTestServers();
    const auto& s = servers.plain;
    // Stores the document through pymongo, run by the test servers' Python, with directConnection
    // to the plain server and this process's database.
    const std::string command = servers.Python() + " -c \"import pymongo; pymongo.MongoClient('" +
                                s.host + "', " + std::to_string(s.port) +
                                ", directConnection=True)['" + Db() +
                                "'].nulls.insert_one({'a': 1, 'n': None})\"";
    // std::system returns 0 only when the Python command succeeded, so the document is known to be
    // stored before the reader opens.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto r = Reader("Table", "nulls.find()");
    r->Open();
    ASSERT_EQ(Columns(*r), (std::vector<std::string>{"n", "a"}));
    // The stored null comes first as column "n" and reads "null".
    EXPECT_EQ(r->ColumnValue(0), "null");
    EXPECT_EQ(r->ColumnValue(1), "1");
}

TEST_F(MongoSourceServerTest, UnrenderableValueIsLoggedAndRaised) {
    // The appender collects everything logged while it is registered, and its text is read before
    // it is removed.
    TMemoryLogAppender sink;
    TLog::Global().AddAppender(&sink);
    auto r = Reader("Query", "db.mixed.find()");
    r->Open();
    ASSERT_EQ(Columns(*r), std::vector<std::string>{"m"});
    // The array that mixes an integer with a document cannot be rendered, so ColumnValue throws.
    EXPECT_THROW(r->ColumnValue(0), std::runtime_error);
    const std::string log = sink.GetText();
    TLog::Global().RemoveAppender(&sink);
    // The log entry names the method, the column index and name, the value's type code and the
    // current document as pretty-printed JSON.
    EXPECT_NE(log.find("TMongoReader.ColumnValue(0) m"), std::string::npos) << log;
    EXPECT_NE(log.find("VarType: 8204"), std::string::npos) << log;
    EXPECT_NE(log.find("CurrentDoc: {\n"), std::string::npos) << log;
}

// ---- logon window logic -----------------------------------------------------------------

TEST_F(MongoSourceServerTest, LogonWindowConnectAndDatabaseList) {
    test::TempDir dir;
    // The registry is a temporary ini file, so the saved server list starts empty and is shared
    // only with the second logon below.
    TRegistryStore store(dir.file("registry.ini"));
    TMongoLogon logon;
    logon.GetLogonOption().SetRegistryStore(&store);
    TMongoLogonFormLogic& logic = logon.GetLogonForm();
    // Before anything is saved, the window suggests "localhost".
    EXPECT_EQ(logic.ShowSettings().Host, "localhost");

    const auto& s = test::GetTestServers().plain;
    TMongoLogonFields f;
    f.Host = s.host;
    f.Port = std::to_string(s.port);
    f.Database = Db();
    ASSERT_TRUE(logic.Connect(f));
    // In the default mode a successful connect reports "Connected." and asks the window to close.
    EXPECT_EQ(logic.Status, "Connected.");
    EXPECT_TRUE(logic.StatusIsSuccess);
    EXPECT_TRUE(logic.ShouldClose());
    const std::string entry = "@" + s.host + ":" + std::to_string(s.port) + ":" + Db();
    // The connect saves "@host:port:database" as the only entry in the server list and as the last
    // server under "Dest".
    EXPECT_EQ(logon.GetLogonOption().LoadServerList(), std::vector<std::string>{entry});
    EXPECT_EQ(logon.GetLogonOption().GetLastServer("Dest"), entry);

    // In config mode the same connect reports "Successful!" and keeps the window open.
    logic.Mode = TMongoFormUseMode::fumConfig;
    ASSERT_TRUE(logic.Connect(f));
    EXPECT_EQ(logic.Status, "Successful!");
    EXPECT_FALSE(logic.ShouldClose());

    int selected = -1;
    // The call returns all the database names and sets selected to the index of the fields'
    // database.
    const auto names = logic.DatabaseList(f, selected);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(names[selected], Db());
    // Read through "admin", then closed.
    EXPECT_EQ(logon.GetConnection().Database, "admin");
    EXPECT_EQ(logon.GetConnection().WireOrNull(), nullptr);

    // Same database text: the list is not read again (the bad host is never tried).
    TMongoLogonFields same = f;
    same.Host = "127.0.0.1";
    same.Port = "1";
    EXPECT_EQ(logic.DatabaseList(same, selected), names);
    // A different database text makes the list be read again. The bad host is tried this time, so
    // the call throws.
    same.Database = "no such database";
    EXPECT_THROW(logic.DatabaseList(same, selected), std::exception);

    // A fresh window selects the entry just saved.
    TMongoLogon again;
    again.GetLogonOption().SetRegistryStore(&store);
    // The new logon reads the same store and preselects the database that was saved.
    EXPECT_EQ(again.GetLogonForm().ShowSettings().Database, Db());
}

}  // namespace
}  // namespace quarnel
