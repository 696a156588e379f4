// Cell rendering and column order of the document reader, on documents built in memory.
#include "source/MongoReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "mongo/FakeMongoServer.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "source/MongoConnection.h"
#include "support/TempDir.h"
#include "util/DateTime.h"

namespace quarnel {
namespace {

RegionalSettings CommaSettings() {
    RegionalSettings s = RegionalSettings::Iso();
    s.decimalSeparator = ',';
    s.timeSeparator = '.';
    s.dateSeparator = '.';
    s.shortDateFormat = "dd/mm/yyyy";
    s.longTimeFormat = "h:nn:ss AMPM";
    return s;
}

// Renders with ISO settings unless a test passes others, so most cases compare one text per
// settings object.
std::string Render(const Variant& v, const RegionalSettings& s = RegionalSettings::Iso()) {
    return RenderMongoValue(&v, s);
}

// These expectations pin the hash: it starts at 0, and for each UTF-16 code unit it becomes the
// previous hash times 129, plus the unit, plus 0x9E370001. For "a" that is 0*129 + 'a' +
// 0x9E370001, and "ab" reuses that value as the previous hash.
TEST(MongoColumnOrder, HashOverUtf16CodeUnits) {
    EXPECT_EQ(MongoColumnHash(""), 0u);
    EXPECT_EQ(MongoColumnHash("a"), 0x9E370001u + 'a');
    EXPECT_EQ(MongoColumnHash("ab"), (0x9E370001u + 'a') * 129u + 'b' + 0x9E370001u);
    // One code unit for U+00E9 (two UTF-8 bytes), two for U+1F600 (four UTF-8 bytes).
    EXPECT_EQ(MongoColumnHash("\xC3\xA9"), 0x9E370001u + 0xE9u);
    // A character outside the BMP is hashed as its two surrogates in turn: first the high unit
    // 0xD83D as a one-unit hash, then times 129 plus the low unit 0xDE00 plus the constant.
    const std::uint32_t high = 0x9E370001u + 0xD83Du;
    EXPECT_EQ(MongoColumnHash("\xF0\x9F\x98\x80"), high * 129u + 0xDE00u + 0x9E370001u);
}

TEST(MongoColumnOrder, LargestHashFirst) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // Single letters hash to the constant plus their code unit, so "c" > "b" > "a" and the sort
    // puts "c" first. The third case has no fixed order and only checks that the hashes never
    // increase.
    const Case cases[] = {
        {{"name", "age", "city"}, {"age", "name", "city"}},
        {{"a", "b", "c"}, {"c", "b", "a"}},
        {{"_id", "name", "age"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names = c.names;
        SortMongoColumnNames(names);
        // An empty expected list means only the ordering rule is checked, not exact names.
        if (c.expected.empty()) {
            // Any order, as long as it follows the hashes.
            for (std::size_t i = 1; i < names.size(); ++i)
                EXPECT_GE(MongoColumnHash(names[i - 1]), MongoColumnHash(names[i]));
        } else {
            EXPECT_EQ(names, c.expected);
        }
    }
}

TEST(MongoColumnOrder, EqualHashesByCodeUnits) {
    // 'b' * 129 + 'A' equals 'a' * 129 + U+00C2, so both names share one hash.
    const std::string a = "a\xC3\x82";
    // Guards the premise of the test: if the hash ever changed, the tie below would not exist and
    // the expectation would be meaningless.
    ASSERT_EQ(MongoColumnHash("bA"), MongoColumnHash(a));
    std::vector<std::string> names{"bA", "zz", a};
    SortMongoColumnNames(names);
    // Which side "zz" falls on depends only on its hash against the shared one. Either way the
    // tied pair keeps the order shown, with the name starting 'a' ahead of the one starting 'b',
    // because ties compare code units.
    const bool zzFirst = MongoColumnHash("zz") > MongoColumnHash(a);
    const std::vector<std::string> expected =
        zzFirst ? std::vector<std::string>{"zz", a, "bA"} : std::vector<std::string>{a, "bA", "zz"};
    EXPECT_EQ(names, expected);
}

TEST(RenderMongoValue, Scalars) {
    // Milliseconds are included so the renderer's three-digit fraction is exercised.
    const double date = EncodeDateTime(2020, 5, 6, 13, 45, 7, 123);
    const RegionalSettings iso = RegionalSettings::Iso();
    const RegionalSettings comma = CommaSettings();
    struct Case {
        Variant value;
        std::string iso;
        std::string comma;
    };
    // Both settings share most texts. Only doubles take the regional decimal separator, and dates
    // take the regional time separator while keeping the dashed year-month-day order. The int64 is
    // 2^53+1, which a double cannot hold, so its exact digits show it is not rendered through a
    // double. 0.1+0.2 is expected as "0.3", so doubles are rounded rather than printed in full.
    const Case cases[] = {
        {Variant::Null(), "null", "null"},
        {Variant(), "", ""},
        {Variant(std::int32_t(-5)), "-5", "-5"},
        {Variant(std::int64_t(9007199254740993LL)), "9007199254740993", "9007199254740993"},
        {Variant(1.5), "1.5", "1,5"},
        {Variant(0.1 + 0.2), "0.3", "0,3"},
        {Variant(-2.0), "-2", "-2"},
        {Variant::DateTime(date), "2020-05-06T13:45:07.123", "2020-05-06T13.45.07.123"},
        {Variant::DateTime(EncodeDateTime(1969, 12, 31, 23, 59, 59, 1)), "1969-12-31T23:59:59.001",
         "1969-12-31T23.59.59.001"},
        {Variant(true), "true", "true"},
        {Variant(false), "false", "false"},
        {Variant("ObjectID(\"5f1d7e3a9b1e8a0012345678\")"),
         "ObjectID(\"5f1d7e3a9b1e8a0012345678\")", "ObjectID(\"5f1d7e3a9b1e8a0012345678\")"},
        {Variant("say \"hi\""), "say \"hi\"", "say \"hi\""},
        // Years outside 1 to 9999 keep their year, in the extended form.
        {Variant::DateTime(UnixMillisToDateTime(DaysFromCivil(-1, 3, 1) * kMillisPerDay)),
         "-0001-03-01T00:00:00.000", "-0001-03-01T00.00.00.000"},
        {Variant::DateTime(UnixMillisToDateTime(253402300800000)), "+10000-01-01T00:00:00.000",
         "+10000-01-01T00.00.00.000"},
    };
    for (const Case& c : cases) {
        // The variant type is added to a failure message, because several cases render to the same
        // text.
        EXPECT_EQ(Render(c.value, iso), c.iso) << VarTypeHex(c.value.Type());
        EXPECT_EQ(Render(c.value, comma), c.comma) << VarTypeHex(c.value.Type());
    }
    // A null pointer renders like an explicit null value.
    EXPECT_EQ(RenderMongoValue(nullptr, iso), "null");
}

TEST(RenderMongoValue, DocumentsAsJson) {
    const auto doc = JsonToBson(R"({"a":1,"b":{"c":"x"},"d":[1,2]})");
    // A document renders exactly as BsonToJson gives it, so the two stay in step.
    EXPECT_EQ(Render(Variant(doc)), BsonToJson(doc));
    const auto far = NewDocument();
    far->Set_Item("at", Variant::DateTime(UnixMillisToDateTime(253402300800000)));
    // Inside a document, a date past year 9999 uses the same extended-year text as a top-level
    // date, written as a JSON string.
    EXPECT_EQ(Render(Variant(far)), R"({"at":"+10000-01-01T00:00:00.000"})");

    const auto d1 = JsonToBson(R"({"x":1})");
    const auto d2 = JsonToBson(R"({"y":"z"})");
    // An array whose elements are all documents is joined into a JSON array of each document's own
    // JSON.
    const Variant docs = Variant::ArrayOf({Variant(d1), Variant(d2)});
    ASSERT_EQ(docs.Type(), 8205);
    EXPECT_EQ(Render(docs), "[" + BsonToJson(d1) + "," + BsonToJson(d2) + "]");
}

TEST(RenderMongoValue, ArrayTexts) {
    const double date = EncodeDateTime(2021, 2, 3, 16, 5, 9, 7);
    struct Case {
        Variant value;
        std::string iso;
        std::string comma;
    };
    // Arrays of scalars use a different text from top-level values. Booleans are capitalised, null
    // and empty appear as #NULL and #EMPTY, and strings are quoted without escaping inner quotes.
    // Doubles use the regional separator, so "[1,5,-3]" is expected as is. Dates use the regional
    // short date and long time. Bytes render as unsigned numbers.
    const Case cases[] = {
        {Variant::ArrayOf({Variant("a"), Variant("b")}), R"(["a","b"])", R"(["a","b"])"},
        {Variant::ArrayOf({Variant(std::int32_t(1)), Variant::Null()}), "[1,#NULL]", "[1,#NULL]"},
        {Variant::ArrayOf({Variant(true), Variant(false)}), "[True,False]", "[True,False]"},
        {Variant::ArrayOf({}), "[]", "[]"},
        {Variant::ArrayOf({Variant(1.5), Variant(std::int64_t(-3))}), "[1.5,-3]", "[1,5,-3]"},
        {Variant::ArrayOf({Variant(), Variant("q\"")}), "[#EMPTY,\"q\"\"]", "[#EMPTY,\"q\"\"]"},
        {Variant::ArrayOf({Variant::ArrayOf({Variant(std::int32_t(1)), Variant(std::int32_t(2))}),
                           Variant::ArrayOf({})}),
         "[[1,2],[]]", "[[1,2],[]]"},
        {Variant::ArrayOf({Variant::DateTime(date)}), "[2021-02-03 16:05:09.007]",
         "[03.02.2021 4.05.09 PM.007]"},
        {Variant::Bytes(std::string("\x01\x02\xff", 3)), "[1,2,255]", "[1,2,255]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Render(c.value), c.iso);
        EXPECT_EQ(Render(c.value, CommaSettings()), c.comma);
    }
}

// Mixing a document with a scalar in one array is rejected with an exception rather than rendered.
TEST(RenderMongoValue, DocumentInMixedArrayFails) {
    const Variant mixed =
        Variant::ArrayOf({Variant(std::int32_t(1)), Variant(JsonToBson(R"({"a":1})"))});
    EXPECT_THROW(Render(mixed), std::exception);
}

// ---- documents that cannot be decoded, from the scripted server --------------------------

// The encoded document with the first occurrence of `from` replaced by `to`.
std::string Patched(const IBSONDocumentPtr& doc, std::string_view from, std::string_view to) {
    // Works on the saved bytes, so a replacement of the same length keeps every length prefix in
    // the document correct.
    std::string b = doc->SaveToString();
    b.replace(b.find(from), from.size(), to);
    return b;
}

// A legacy server holding documents given as bytes, served in batches of `batch` from cursor 77;
// every command is answered with their number.
class RawLegacyCollection {
  public:
    // Documents are kept as raw bytes so that deliberately broken encodings reach the reader
    // unchanged.
    RawLegacyCollection(std::vector<std::string> docs, int batch)
        : docs_(std::move(docs)), batch_(batch) {}
    // The handshake is answered first. A 2004 message on db.$cmd gets the count, any other 2004
    // restarts the read from the first document, and a 2005 continues from where the last batch
    // stopped.
    void operator()(test::FakeConnection& c, const test::FakeMessage& m) {
        if (test::AnswerLegacyHandshake(c, m)) return;
        if (m.opCode == 2004 && m.collection == "db.$cmd") {
            const auto n = static_cast<std::int32_t>(docs_.size());
            c.Reply(m, {test::Doc({"count", n, "n", n, "ok", 1.0})});
            return;
        }
        if (m.opCode == 2004) next_ = 0;
        if (m.opCode != 2004 && m.opCode != 2005) return;
        // Once every document is sent the remainder is zero, so a further request gets an empty
        // batch rather than running past the end.
        const std::size_t n = std::min<std::size_t>(batch_, docs_.size() - next_);
        std::vector<std::string> slice(docs_.begin() + next_, docs_.begin() + next_ + n);
        next_ += n;
        // Cursor 77 tells the reader more batches follow; 0 marks the last batch, so the reader
        // must not ask again.
        c.Send(test::OpReplyRawBytes(m.requestId, slice, next_ < docs_.size() ? 77 : 0));
    }

  private:
    std::vector<std::string> docs_;
    std::size_t batch_;
    std::size_t next_ = 0;
};

// The reader is created only after Connect, on the already connected connection it keeps a
// reference to.
struct ScriptedReader {
    ScriptedReader(const test::FakeMongoServer& server, const std::string& sourceKind) {
        connection.Host = "127.0.0.1";
        connection.Port = server.Port();
        connection.Database = "db";
        connection.Connect();
        reader = std::make_unique<TMongoReader>(connection);
        reader->SourceKind = SourceKindFromText(sourceKind);
        // A query names its database prefix while a table names only the collection, matching the
        // two source kinds.
        reader->QueryText = sourceKind == "Query" ? "db.items.find()" : "items.find()";
    }
    TMongoConnection connection;
    std::unique_ptr<TMongoReader> reader;
};

// Invalid UTF-8 in a text, and a UUID of the wrong length (subtype 0 patched to 4).
std::string BadText(const char* key) {
    // The replacement has the same length as the marker, so the document stays well framed and
    // only its text content is undecodable.
    return Patched(test::Doc({key, "abXd"}), "abXd",
                   "ab\xFF"
                   "d");
}
std::string BadUuid(std::int32_t k) {
    // Only one byte changes, so the binary field keeps its declared length of five and the outer
    // framing still holds.
    return Patched(test::Doc({"k", k, "u", Variant::Bytes("12345")}),
                   std::string("u\0\x05\0\0\0\0", 7), std::string("u\0\x05\0\0\0\x04", 7));
}
std::string Good(std::int32_t k) {
    return test::Doc({"k", k})->SaveToString();
}

TEST(MongoReaderUndecodable, EachSuchDocumentIsOneRowThatCannotBeRead) {
    // A query reads its first batch ahead; a whole collection its first readable document, the
    // others from the cursor one by one.
    for (const char* kind : {"Query", "Table"}) {
        SCOPED_TRACE(kind);
        // Seven documents in batches of three mix undecodable ones among good ones, including one
        // as the very first document and one crossing a batch boundary.
        test::FakeMongoServer server(RawLegacyCollection(
            {BadText("k"), Good(2), BadUuid(3), Good(4), Good(5), BadText("k"), Good(7)}, 3));
        ScriptedReader s(server, kind);
        TMongoReader& r = *s.reader;
        r.Open();
        // The first document that can be read gives the columns.
        ASSERT_EQ(r.ColumnCount(), 1);
        std::vector<std::string> rows;
        // The index bound stops the loop if the reader never runs out of records.
        for (int index = 1; r.HasRecord() && index <= 10; ++index) {
            EXPECT_EQ(r.CurrentIndex(), index);
            // An undecodable document still counts as a row with its own index; the error is
            // reported per row, not for the whole read.
            const std::string error = r.RowError();
            if (error.empty()) {
                rows.push_back(r.ColumnValue(0) +
                               (r.ValueKind(0) == TValueKind::Integer ? " (integer)" : ""));
            } else {
                rows.push_back("! " + error);
                EXPECT_EQ(r.ValueKind(0), TValueKind::Unknown);
                try {
                    // Reading a cell of a bad row must throw the same message that RowError gave.
                    r.ColumnValue(0);
                    ADD_FAILURE() << "no error at row " << index;
                } catch (const std::exception& e) {
                    EXPECT_EQ(e.what(), error);
                }
            }
            r.Next();
        }
        EXPECT_EQ(rows, (std::vector<std::string>{
                            "! Invalid UTF-8 in BSON text at offset 00000004", "2 (integer)",
                            "! Unexpected UUID length (5) at offset 0000000B", "4 (integer)",
                            "5 (integer)", "! Invalid UTF-8 in BSON text at offset 00000004",
                            "7 (integer)"}));
    }
}

// A column's value and its kind are those of the current document, whichever was read before.
TEST(MongoReaderValues, KindFollowsEachDocument) {
    // The fourth document lacks "k", so its cell is expected as "null". The others change the
    // value's type from row to row, checking that no kind is carried over from an earlier
    // document.
    const std::vector<std::string> docs = {
        test::Doc({"k", 1})->SaveToString(),   test::Doc({"k", "x"})->SaveToString(),
        test::Doc({"k", 2.5})->SaveToString(), test::Doc({"j", 1})->SaveToString(),
        test::Doc({"k", 3})->SaveToString(),   test::Doc({"k", "y"})->SaveToString()};
    for (const char* kind : {"Query", "Table"}) {
        // Runs with and without read-ahead, so buffered batches and batches read on demand give
        // the same rows.
        for (int readAhead : {0, 2}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(readAhead));
            // Batches of two put documents of different types both inside one batch and across
            // batch boundaries.
            test::FakeMongoServer server(RawLegacyCollection(docs, 2));
            ScriptedReader s(server, kind);
            TMongoReader& r = *s.reader;
            r.ReadAheadBatches = readAhead;
            r.Open();
            ASSERT_GE(r.ColumnCount(), 1);
            ASSERT_EQ(r.ColumnName(0), "k");
            std::vector<std::string> rows;
            for (int index = 1; r.HasRecord() && index <= 10; ++index) {
                const std::string value = r.ColumnValue(0);
                const TValueKind k = r.ValueKind(0);
                rows.push_back(value + (k == TValueKind::Integer ? " integer"
                                        : k == TValueKind::Float ? " float"
                                                                 : ""));
                r.Next();
            }
            EXPECT_EQ(rows, (std::vector<std::string>{"1 integer", "x", "2.5 float", "null",
                                                      "3 integer", "y"}));
        }
    }
}

TEST(MongoReaderUndecodable, AStreamThatCannotGoOnEndsThePassWithoutACurrentRow) {
    // The third document's length frames nothing: the rest of its answer cannot be found.
    test::FakeMongoServer server(
        RawLegacyCollection({Good(1), Good(2), std::string("\xFF\xFF\xFF\x7F\x00", 5)}, 1));
    ScriptedReader s(server, "Table");
    TMongoReader& r = *s.reader;
    // No reconnecting: the scripted server would only garble its answer again.
    r.ReconnectDelaysMs.clear();
    r.Open();
    r.Next();
    ASSERT_EQ(r.ColumnValue(0), "2");
    // The failure surfaces on the Next that reaches the third document. Afterwards there is no
    // current row, the index still advances to 3, and the wire error becomes the row error.
    EXPECT_THROW(r.Next(), EMongoException);
    EXPECT_FALSE(r.HasRecord());
    EXPECT_EQ(r.CurrentIndex(), 3);
    EXPECT_EQ(r.RowError(), "MongoWire: invalid response");
    EXPECT_THROW(r.ColumnValue(0), std::runtime_error);
}

// Documents are redirected to a temporary folder, so the bad-file path is predictable and the
// folder it creates can be checked.
TEST(MongoReaderTexts, SourceInfoAndBadFileName) {
    test::TempDir dir;
    ::setenv("XDG_DOCUMENTS_DIR", dir.path().c_str(), 1);
    TMongoConnection connection;
    TMongoReader r(connection);
    r.SourceKind = TSourceKind::Table;
    r.QueryText = "orders.find()";
    // For a table the collection name is the text before ".find".
    EXPECT_EQ(r.SourceInfo(), "Form Mongo Collection: orders");
    EXPECT_EQ(r.BadFileName(), dir.path().string() + "/Quarnel/orders_bad.csv");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Quarnel"));
    r.SourceKind = TSourceKind::Query;
    r.QueryText = "db.orders.find({a:1})";
    EXPECT_EQ(r.SourceInfo(), "From Mongo Query: db.orders.find({a:1})");
    // For a query the whole prefix before ".find", including "db.", forms the file name.
    EXPECT_EQ(r.BadFileName(), dir.path().string() + "/Quarnel/db.orders_bad.csv");
    // The name stays inside the folder.
    r.QueryText = "db.../../x.find()";
    // Path separators in the name become underscores, so the dots and slashes cannot lead out of
    // the folder.
    EXPECT_EQ(r.BadFileName(), dir.path().string() + "/Quarnel/db..._.._x_bad.csv");
    ::unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
}  // namespace quarnel
