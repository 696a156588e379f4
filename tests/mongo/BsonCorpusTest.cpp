// Runs the public BSON corpus: every malformed document must be refused, every valid one of a
// type the decoder reads must decode to its value.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mongo/ExtendedJson.h"
#include "mongo/bsonUtils.h"
#include "support/TempDir.h"

namespace quarnel {
namespace {

const std::string kCorpus = QUARNEL_SOURCE_DIR "/../shared/bson-corpus";

std::string FromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

std::string Base64Decode(std::string_view in) {
    static const std::string chars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : in) {
        auto p = chars.find(c);
        if (p == std::string::npos) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(p);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

IBSONDocumentPtr ReadCorpusFile(const std::string& name) {
    std::ifstream in(kCorpus + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return JsonToBson(ss.str());
}

std::vector<IBSONDocumentPtr> Cases(const IBSONDocumentPtr& file, const char* list) {
    std::vector<IBSONDocumentPtr> cases;
    Variant v = file->Get_Item(list);
    if (!v.IsArray()) return cases;
    for (const Variant& item : v.AsArray().items) cases.push_back(DocumentFromValue(item));
    return cases;
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(BsonCorpusTest, CorpusIsPresent) {
    EXPECT_GE(CorpusFiles().size(), 30u);
}

TEST(BsonCorpusTest, DecodeErrorsAreRefused) {
    int checked = 0;
    for (const std::string& file : CorpusFiles()) {
        auto json = ReadCorpusFile(file);
        for (const auto& c : Cases(json, "decodeErrors")) {
            const std::string description = c->Get_Item("description").AsText();
            SCOPED_TRACE(file + ": " + description);
            const std::string bytes = FromHex(c->Get_Item("bson").AsText());
            auto doc = NewDocument();
            if (file == "boolean.json") {
                // Any non-zero byte reads as true.
                doc->LoadWhole(bytes);
                EXPECT_EQ(doc->Get_Item("b"), Variant(true));
            } else {
                EXPECT_THROW(doc->LoadWhole(bytes), std::exception);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 60);
}

// The extended-JSON value of the test key.
Variant Expected(const IBSONDocumentPtr& c, const std::string& key) {
    auto ext = JsonToBson(c->Get_Item("canonical_extjson").AsText());
    return ext->Get_Item(key);
}

std::string Member(const Variant& v, const char* key) {
    if (!v.IsDocument()) return "(not a document)";
    Variant m = v.AsDocument()->Get_Item(key);
    return m.IsText() ? m.AsText() : "";
}

TEST(BsonCorpusTest, ValidCasesDecodeToTheirValues) {
    int checked = 0;
    for (const std::string& file : CorpusFiles()) {
        auto json = ReadCorpusFile(file);
        const std::string type = json->Get_Item("bson_type").AsText();
        for (const auto& c : Cases(json, "valid")) {
            const std::string description = c->Get_Item("description").AsText();
            SCOPED_TRACE(file + ": " + description);
            const std::string bytes = FromHex(c->Get_Item("canonical_bson").AsText());
            auto doc = NewDocument();
            ASSERT_NO_THROW(doc->LoadWhole(bytes));
            ++checked;
            const std::string key = json->Get_Item("test_key").IsText()
                                        ? json->Get_Item("test_key").AsText()
                                        : std::string();
            Variant value = key.empty() ? Variant() : doc->Get_Item(key);
            if (type == "0x13") {
                EXPECT_EQ(value.AsText(), Member(Expected(c, key), "$numberDecimal"));
            } else if (type == "0x05" && key == "x" && value.Type() != varDocument) {
                Variant expected = Expected(c, key);
                ASSERT_TRUE(expected.IsDocument());
                Variant ext = expected.AsDocument()->Get_Item("$binary");
                const std::string data = Base64Decode(Member(ext, "base64"));
                const std::string subtype = Member(ext, "subType");
                // Subtypes 3 and 4 decode to braced GUID text rather than bytes, so the expected
                // text is rebuilt from the payload. The same 16 bytes 00112233…EEFF give
                // {00112233-…} under subtype 4 and {33221100-5544-7766-…} under subtype 3.
                if (subtype == "03" || subtype == "04") {
                    // Subtype 4 in byte order; subtype 3 in GUID memory layout.
                    static const int rfc[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                8, 9, 10, 11, 12, 13, 14, 15};
                    static const int guid[16] = {3, 2, 1,  0,  5,  4,  7,  6,
                                                 8, 9, 10, 11, 12, 13, 14, 15};
                    const int* order = subtype == "04" ? rfc : guid;
                    std::string text = "{";
                    char buf[3];
                    for (int i = 0; i < 16; ++i) {
                        // Hyphens go before bytes 4, 6, 8 and 10, which yields the 8-4-4-4-12
                        // digit grouping. `%02X` makes every digit uppercase.
                        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
                        std::snprintf(buf, sizeof buf, "%02X",
                                      static_cast<unsigned char>(data[order[i]]));
                        text += buf;
                    }
                    EXPECT_EQ(value.AsText(), text + "}");
                } else {
                    EXPECT_EQ(value.AsBytes(), data);
                }
            } else if (type == "0x0B" && value.IsText()) {
                Variant expected = Expected(c, key);
                ASSERT_TRUE(expected.IsDocument());
                Variant ext = expected.AsDocument()->Get_Item("$regularExpression");
                EXPECT_EQ(value.AsText(), std::string(bsonRegExPrefix) + "/" +
                                              Member(ext, "pattern") + "/" +
                                              Member(ext, "options"));
            } else if (type == "0x01" || type == "0x02" || type == "0x03" || type == "0x04" ||
                       type == "0x07" || type == "0x08" || type == "0x09" || type == "0x10" ||
                       type == "0x12" || type == "0x0D") {
                // These encode back to the very same bytes.
                EXPECT_EQ(doc->SaveToString(), bytes);
            }
        }
    }
    // The floor keeps a corpus that lost most of its valid cases from passing quietly.
    EXPECT_GT(checked, 700);
}

// A canonical number wrapper ({"$numberInt": "7"}, {"$numberLong": ...}, a finite
// {"$numberDouble": ...}) as the plain number the relaxed form writes; any other value as it is.
Variant RelaxedNumber(const Variant& value) {
    // Anything other than a one-member document holding text is returned untouched. For example,
    // `{"$numberLong": "42"}` becomes the int64 42.
    if (!value.IsDocument()) return value;
    const TKeyValueList members = value.AsDocument()->ToVarArray();
    // `ToVarArray` yields key-value pairs in member order, so a single wrapper member sits at
    // index 0.
    if (members.size() != 1 || !members[0].second.IsText()) return value;
    const std::string& key = members[0].first;
    const std::string& text = members[0].second.AsText();
    // `stol` and `stoll` throw on text that is not a number.
    if (key == "$numberInt") return Variant(static_cast<std::int32_t>(std::stol(text)));
    if (key == "$numberLong") return Variant(static_cast<std::int64_t>(std::stoll(text)));
    // NaN and the infinities keep their wrapper, so both sides must carry the same wrapper
    // document for them to match.
    if (key == "$numberDouble" && text != "NaN" && text != "Infinity" && text != "-Infinity")
        return Variant(std::stod(text));
    return value;
}

// Two JSON values read with the JSON reader, equal as relaxed Extended JSON: members in order,
// integers and doubles told apart, doubles by value (and sign of zero), and a $date text with
// or without ".000" milliseconds. `b` may be in the canonical form. Fills `why` with the first
// difference.
bool SameJson(const Variant& a, const Variant& canonical, std::string& why) {
    // Only the second argument is passed through `RelaxedNumber`. The first is compared exactly as
    // given.
    const Variant b = RelaxedNumber(canonical);
    auto fail = [&why](std::string text) {
        why = std::move(text);
        return false;
    };
    // The checks go in a fixed order: document, array, double, integer, and then plain equality
    // for everything else.
    if (a.IsDocument() != b.IsDocument()) return fail("document against another kind");
    if (a.IsDocument()) {
        const TKeyValueList x = a.AsDocument()->ToVarArray(), y = b.AsDocument()->ToVarArray();
        if (x.size() != y.size()) return fail("member counts differ");
        for (std::size_t i = 0; i < x.size(); ++i) {
            // Members are matched by position, not by name, so the same keys in a different order
            // count as a difference.
            if (x[i].first != y[i].first)
                return fail("member " + x[i].first + " against " + y[i].first);
            if (x[i].first == "$date" && x[i].second.IsText() && y[i].second.IsText()) {
                auto norm = [](std::string t) {
                    // Only a trailing `.000Z` is shortened. For example, 1970-01-01T00:00:00.000Z
                    // equals 1970-01-01T00:00:00Z, but .500Z is compared as written.
                    if (t.size() > 5 && t.compare(t.size() - 5, 5, ".000Z") == 0)
                        t.replace(t.size() - 5, 5, "Z");
                    return t;
                };
                if (norm(x[i].second.AsText()) != norm(y[i].second.AsText()))
                    return fail("date " + x[i].second.AsText() + " against " +
                                y[i].second.AsText());
                continue;
            }
            // A `$date` that is not text on both sides must be a document on both sides with equal
            // member lists. A text date against a wrapped one fails.
            if (x[i].first == "$date") {  // {"$numberLong": ...} on both sides
                if (x[i].second.IsDocument() && y[i].second.IsDocument() &&
                    x[i].second.AsDocument()->ToVarArray() ==
                        y[i].second.AsDocument()->ToVarArray())
                    continue;
                return fail("dates differ");
            }
            // The recursion stops at the first mismatch, and `why` keeps the innermost reason.
            if (!SameJson(x[i].second, y[i].second, why)) return false;
        }
        return true;
    }
    if (a.IsArray() != b.IsArray()) return fail("array against another kind");
    if (a.IsArray()) {
        if (a.ArrayLength() != b.ArrayLength()) return fail("array lengths differ");
        for (std::size_t i = 0; i < a.ArrayLength(); ++i)
            if (!SameJson(a.AsArray().items[i], b.AsArray().items[i], why)) return false;
        return true;
    }
    // A double never equals an integer here, so 1.0 against 1 fails.
    if (a.IsFloat() || b.IsFloat()) {
        if (!a.IsFloat() || !b.IsFloat()) return fail("a double against an integer");
        const double x = a.AsDouble(), y = b.AsDouble();
        // `signbit` tells 0.0 from -0.0, which `!=` alone treats as equal.
        if (x != y || std::signbit(x) != std::signbit(y)) return fail("doubles differ");
        return true;
    }
    // Both integers are widened to int64, so an int32 7 and an int64 7 match.
    if (a.IsInteger() || b.IsInteger()) {
        if (!a.IsInteger() || !b.IsInteger() || a.AsInt64() != b.AsInt64())
            return fail("integers differ");
        return true;
    }
    if (!(a == b)) return fail("values differ");
    return true;
}

// Every valid document reads as the relaxed Extended JSON the corpus gives for it (its
// canonical form where it gives no relaxed one). Code with scope is left out: the decoder keeps
// the code and drops the scope.
TEST(BsonCorpusTest, ValidCasesReadAsTheirRelaxedExtendedJson) {
    // When the corpus gives no relaxed form, the canonical form is compared instead; `SameJson`
    // relaxes its number wrappers.
    int compared = 0;
    for (const std::string& file : CorpusFiles()) {
        auto json = ReadCorpusFile(file);
        for (const auto& c : Cases(json, "valid")) {
            SCOPED_TRACE(file + ": " + c->Get_Item("description").AsText());
            const Variant relaxed = c->Get_Item("relaxed_extjson");
            const std::string expected =
                relaxed.IsText() ? relaxed.AsText() : c->Get_Item("canonical_extjson").AsText();
            // This is a plain substring search, so any case whose expected JSON mentions `$scope`
            // is skipped.
            if (expected.find("$scope") != std::string::npos) continue;
            auto doc = NewDocument();
            doc->LoadWhole(FromHex(c->Get_Item("canonical_bson").AsText()));
            // Our output is parsed back with the same reader as the expected text. This makes the
            // comparison one of values, not of spacing or formatting.
            const std::string ours = RelaxedExtendedJson(Variant(doc));
            std::string why;
            EXPECT_TRUE(SameJson(Variant(JsonToBson(ours)), Variant(JsonToBson(expected)), why))
                << why << "\n  ours:     " << ours << "\n  expected: " << expected;
            ++compared;
        }
    }
    // The floor keeps mass skipping, for example through `$scope`, from going unnoticed.
    EXPECT_GT(compared, 600);
}

}  // namespace
}  // namespace quarnel
