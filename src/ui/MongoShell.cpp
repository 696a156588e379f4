/*
 * Renders BSON documents and values as indented mongo-shell text, and runs the query window's
 * count and find texts against a TMongoWire. Document and Value call each other recursively,
 * adding two spaces of indent per level, and Text picks out ObjectId, regular-expression and code
 * strings by their prefixes. A count text becomes a "count" command whose "n" is read back. A find
 * text is read through a TMongoWireQuery one page at a time, and the text's own .limit(n) caps the
 * pages.
 */
#include "ui/MongoShell.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "crypto/Base64.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "source/MongoUtil.h"
#include "util/DateTime.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

constexpr std::string_view kObjectIdText = "ObjectID(\"";

// Starts a new line indented by two spaces per level; depth 3 gives a newline and six spaces.
void Indent(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void Quoted(std::string& out, std::string_view text) {
    out += '"';
    AppendJsonEscaped(out, text);
    out += '"';
}

// Pads with zeros on the left up to width and never truncates: Digits(7, 2) gives "07" and
// Digits(123, 2) gives "123".
std::string Digits(int value, int width) {
    std::string s = std::to_string(value);
    return std::string(s.size() < static_cast<std::size_t>(width) ? width - s.size() : 0, '0') + s;
}

void Value(std::string& out, const Variant& v, int depth);

// A null pointer prints null. An empty document prints {} on one line, because the closing indent
// is added only after at least one element. Otherwise each element goes on its own line one level
// deeper, with its comma before the line break.
void Document(std::string& out, const IBSONDocumentPtr& doc, int depth) {
    if (!doc) {
        out += "null";
        return;
    }
    bool any = false;
    out += '{';
    doc->ForEachElement([&](std::string_view key, const Variant& value) {
        if (any) out += ',';
        any = true;
        Indent(out, depth + 1);
        Quoted(out, key);
        out += ": ";
        Value(out, value, depth + 1);
    });
    if (any) Indent(out, depth);
    out += '}';
}

void Text(std::string& out, const std::string& text) {
    std::string_view sv(text);
    // An ObjectId arrives as the text ObjectID("<24 hex digits>").
    if (sv.size() == 36 && sv.starts_with(kObjectIdText) && sv.ends_with("\")")) {
        out += "ObjectId(\"";
        out += sv.substr(kObjectIdText.size(), 24);
        out += "\")";
        return;
    }
    // The text after the regular-expression prefix is printed unquoted, and a leading slash is
    // added only when it has none.
    if (sv.starts_with(bsonRegExPrefix)) {
        std::string_view rest = sv.substr(bsonRegExPrefix.size());
        if (!rest.starts_with('/')) out += '/';
        out += rest;
        return;
    }
    if (sv.starts_with(bsonJavaScriptCodePrefix)) {
        out += "Code(";
        Quoted(out, sv.substr(bsonJavaScriptCodePrefix.size()));
        out += ')';
        return;
    }
    Quoted(out, sv);
}

// The switch handles the listed types. Other types fall through to the kind tests below, and
// anything none of them match is printed by VariantToJson.
void Value(std::string& out, const Variant& v, int depth) {
    switch (v.Type()) {
        case varEmpty:
            out += "undefined";
            return;
        case varNull:
            out += "null";
            return;
        case varBoolean:
            out += v.AsBool() ? "true" : "false";
            return;
        case varText:
            Text(out, v.AsText());
            return;
        case varDocument:
            Document(out, v.AsDocument(), depth);
            return;
        // Written as year-MM-ddTHH:mm:ss.fffZ inside ISODate(""). AppendYear writes the year, and
        // every other field is zero-padded to two digits, or three for the milliseconds.
        case varDate: {
            const TDateTimeFields f = DecodeDateTime(v.AsDateTime());
            out += "ISODate(\"";
            AppendYear(out, f.year);
            out += "-" + Digits(f.month, 2) + "-" + Digits(f.day, 2) + "T" + Digits(f.hour, 2) +
                   ":" + Digits(f.minute, 2) + ":" + Digits(f.second, 2) + "." +
                   Digits(f.millisecond, 3) + "Z\")";
            return;
        }
        // Only this type keeps the NumberLong wrapper; other integer kinds are printed as bare
        // numbers below.
        case varInt64:
            out += "NumberLong(" + std::to_string(v.AsInt64()) + ")";
            return;
        default:
            break;
    }
    if (v.IsInteger()) {
        out += std::to_string(v.AsInt64());
        return;
    }
    if (v.IsFloat()) {
        const double d = v.AsDouble();
        // JSON has no number form for NaN or the infinities, so the shell's names for them are
        // written.
        out += std::isnan(d)   ? "NaN"
               : std::isinf(d) ? (d > 0 ? "Infinity" : "-Infinity")
                               : FloatToStrGeneral(d, '.');
        return;
    }
    if (v.IsBytes()) {
        out += "BinData(0, \"" + Base64Encode(v.AsBytes()) + "\")";
        return;
    }
    if (v.IsArray()) {
        const VariantArray& a = v.AsArray();
        // Like an empty document, an empty array stays on one line.
        if (a.items.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (std::size_t i = 0; i < a.items.size(); ++i) {
            if (i) out += ',';
            Indent(out, depth + 1);
            Value(out, a.items[i], depth + 1);
        }
        Indent(out, depth);
        out += ']';
        return;
    }
    out += VariantToJson(v);
}

// The text between the parentheses that follow `at` (the opening one at or after `at`), with
// nested parentheses and quoted texts skipped; empty when there are none.
std::string Arguments(const std::string& text, std::size_t at) {
    // Example: for db.c.count({a:"("}) the parenthesis inside the quoted text is skipped, so the
    // result is {a:"("}. A backslash inside quotes skips the next character. If there is no
    // closing parenthesis, everything after the opening one is returned, trimmed.
    const std::size_t open = text.find('(', at);
    if (open == std::string::npos) return {};
    int depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return Trim(text.substr(open + 1, i - open - 1));
    }
    return Trim(text.substr(open + 1));
}

}  // namespace

std::string ShellValue(const Variant& value) {
    std::string out;
    Value(out, value, 0);
    return out;
}

std::string ShellJson(const IBSONDocumentPtr& document) {
    std::string out;
    Document(out, document, 0);
    return out;
}

// The match runs on lower-cased text, so .countDocuments( is found. It needs a test of its own
// because it does not contain .count(.
bool IsCountText(const std::string& text) {
    const std::string lower = Lower(text);
    return lower.find(".count(") != std::string::npos ||
           lower.find(".countdocuments(") != std::string::npos;
}

// A find followed by .count() counts instead of listing, so it is excluded here.
bool IsFindText(const std::string& text) {
    return Lower(text).find(".find") != std::string::npos && !IsCountText(text);
}

int64_t RunCountText(TMongoWire& wire, const std::string& text) {
    const std::string lower = Lower(text);
    std::string collection;
    std::string filter;
    // Any .find in the text makes this a find-based count, so the collection and the filter come
    // from the query-text parsers.
    const std::size_t find = lower.find(".find");
    if (find != std::string::npos) {
        // db.c.find({...}).count(): the filter is the find's.
        collection = CollectionFromQueryText(text);
        filter = SplitQueryText(text).queryJson;
    } else {
        // .countDocuments( is looked for first. Example: db.orders.count({x:1}) gives collection
        // orders, with the db. prefix dropped, and filter {x:1}. db.orders.count() gives an empty
        // filter, so no query field is sent.
        std::size_t call = lower.find(".countdocuments(");
        if (call == std::string::npos) call = lower.find(".count(");
        collection = Trim(text.substr(0, call));
        if (collection.rfind("db.", 0) == 0) collection = collection.substr(3);
        filter = Arguments(text, call);
    }
    if (collection.empty())
        throw std::runtime_error("Invalid count text, a collection expected: " + text);
    const IBSONDocumentPtr command = NewDocument();
    command->Set_Item("count", Variant(collection));
    if (!filter.empty()) command->Set_Item("query", Variant(JsonToBson(filter)));
    const IBSONDocumentPtr answer = wire.RunCommand(command);
    const Variant* n = answer->Find("n");
    if (!n)
        throw std::runtime_error("The server's count answer has no \"n\": " + BsonToJson(answer));
    // A count that arrives as a double is truncated to an integer.
    return n->IsInteger() ? n->AsInt64() : static_cast<int64_t>(n->AsDouble());
}

TShellPage RunFindPage(TMongoWire& wire, const std::string& text, int skip, int pageSize) {
    TShellPage page;
    // Example: with .limit(25), skip 20 and pageSize 10, wanted is 5. With skip 30 it is -5, and
    // an empty page returns without a query. With no limit (0 or less), wanted is just pageSize.
    const int limit = LimitFromQueryText(text);
    int wanted = pageSize;
    if (limit > 0) wanted = std::min(pageSize, limit - skip);
    if (wanted <= 0) return page;
    TMongoWireQuery cursor(wire);
    cursor.NumberToSkip = skip;
    QueryFromText(cursor, text);
    // Each Next call refills this one document object, and each document is turned into text
    // before the following call.
    const IBSONDocumentPtr doc = NewDocument();
    while (static_cast<int>(page.Documents.size()) < wanted && cursor.Next(doc))
        page.Documents.push_back(ShellJson(doc));
    // More costs one extra read, made only when the page came back full and the limit, if any, is
    // not yet reached. Example: with limit 25, skip 20 and wanted 5, 25 is not below 25, so More
    // stays false and nothing extra is read.
    if (static_cast<int>(page.Documents.size()) == wanted && (limit <= 0 || skip + wanted < limit))
        page.More = cursor.Next(doc);
    return page;
}

}  // namespace quarnel
