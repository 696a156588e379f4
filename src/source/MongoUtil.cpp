/*
 * Turns shell-like query texts into cursor queries by scanning brackets and quotes by hand.
 * FindCallPosition locates the find call, SplitQueryText cuts the text around it into collection,
 * query JSON and fields JSON, and QueryFromText converts the JSON to BSON and starts the cursor.
 * Table sources whose text ends in ".find()" skip the parse and read the bare name with empty
 * documents. RunQueryText reads find texts through a cursor and sends anything else to EvalText,
 * and FormatJson indents what both produce.
 */
#include "source/MongoUtil.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "log/Log.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "rows/DataReader.h"
#include "util/TextUtil.h"

namespace quarnel {
namespace {

bool IsRegexSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Length of a match of  }\s*,\s*{  starting at `pos`, or 0.
std::size_t SeparatorMatchAt(std::string_view s, std::size_t pos) {
    if (pos >= s.size() || s[pos] != '}') return 0;
    std::size_t i = pos + 1;
    while (i < s.size() && IsRegexSpace(s[i])) ++i;
    if (i >= s.size() || s[i] != ',') return 0;
    ++i;
    while (i < s.size() && IsRegexSpace(s[i])) ++i;
    if (i >= s.size() || s[i] != '{') return 0;
    // The length counts both braces: for s = "}  ,{" at pos 0, i stops at the comma (3), then at
    // the brace (4), giving 4 + 1 - 0 = 5.
    return i + 1 - pos;
}

// The "}, {" that ends the first argument: a match whose closing brace brings the nesting back
// to the top level. A match inside the first argument (between the documents of an array such
// as $or: [{a: 1}, {b: 2}]) would cut the query in two and is skipped.
std::size_t FindArgumentSeparator(std::string_view s, std::size_t& matchLength) {
    // Braces and brackets share one depth. Example: in "{$or: [{a: 1}, {b: 2}]}, {x: 1}" the "}"
    // after a: 1 leaves depth 2 and is skipped, and the query's last "}" brings it to 0 and is
    // returned.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Only the quote that opened a text ends it, and a backslash skips the next character, so
        // brackets and escaped quotes inside are not counted.
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        switch (c) {
            case '"':
            case '\'':
                quote = c;
                break;
            case '{':
            case '[':
                ++depth;
                break;
            case ']':
                --depth;
                break;
            case '}':
                if (--depth == 0) {
                    if (std::size_t len = SeparatorMatchAt(s, i)) {
                        matchLength = len;
                        return i;
                    }
                }
                break;
            default:
                break;
        }
    }
    return std::string_view::npos;
}

}  // namespace

namespace {

// For every position of a text: whether a scan that starts there outside quoted texts meets a
// ")" that closes more than it opened (quoted texts and their backslash escapes skipped). So a
// "(" at `open` is closed again when the scan from open + 1 closes. Built backwards in one pass,
// so that testing every ".find(" of a text stays linear in its length.
class TClosingScan {
  public:
    explicit TClosingScan(std::string_view text) : size_(text.size()) {
        // lowest_[state][p]: the lowest depth, relative to p, that the scan from p in that
        // state reaches (0 when it never goes below its start). States: 0 outside quotes,
        // 1 inside "...", 2 inside '...'.
        for (auto& lowest : lowest_) lowest.assign(size_ + 2, 0);
        // Each entry depends only on later ones, so the table is filled from the end, and a
        // backslash inside quotes reads two places on, hence size_ + 2 entries. Example "(a)": p =
        // 2 gives -1, p = 1 copies it, p = 0 gives min(0, 1 + -1) = 0, and Closes(0) reads
        // lowest_[0][1] = -1.
        for (std::size_t p = size_; p-- > 0;) {
            const char c = text[p];
            for (int state = 1; state <= 2; ++state) {
                const char quote = state == 1 ? '"' : '\'';
                if (c == '\\')
                    lowest_[state][p] = lowest_[state][p + 2];
                else if (c == quote)
                    lowest_[state][p] = lowest_[0][p + 1];
                else
                    lowest_[state][p] = lowest_[state][p + 1];
            }
            // Outside quotes a parenthesis moves the depth by one, kept at most 0 so only a drop
            // below the start counts; a quote hands over to its quoted state from the next
            // character.
            if (c == '"')
                lowest_[0][p] = lowest_[1][p + 1];
            else if (c == '\'')
                lowest_[0][p] = lowest_[2][p + 1];
            else if (c == '(')
                lowest_[0][p] = std::min(0, 1 + lowest_[0][p + 1]);
            else if (c == ')')
                lowest_[0][p] = std::min(0, -1 + lowest_[0][p + 1]);
            else
                lowest_[0][p] = lowest_[0][p + 1];
        }
    }

    bool Closes(std::size_t open) const { return open < size_ && lowest_[0][open + 1] < 0; }

  private:
    std::size_t size_;
    std::vector<int> lowest_[3];
};

}  // namespace

std::size_t FindCallPosition(std::string_view text) {
    static constexpr std::string_view kFind = ".find";
    std::size_t firstCall = std::string_view::npos;
    // The table is built only once a ".find" is followed by "(", and is then shared by every later
    // candidate.
    std::optional<TClosingScan> scan;
    for (std::size_t at = text.find(kFind); at != std::string_view::npos;
         at = text.find(kFind, at + 1)) {
        std::size_t i = at + kFind.size();
        while (i < text.size() && IsControlOrBlank(text[i])) ++i;
        if (i >= text.size() || text[i] != '(') continue;
        // A "(" that is never closed belongs to the collection's name (db.a.find(b.find()).
        if (!scan) scan.emplace(text);
        // Example: in "audit.findings.find({})" the ".find" at 5 is followed by "i" and skipped;
        // the one at 14 has a closed "(" and is returned.
        if (scan->Closes(i)) return at;
        if (firstCall == std::string_view::npos) firstCall = at;
    }
    // With no closed call, the first ".find(" found wins, else the first ".find" of any kind, else
    // npos.
    return firstCall != std::string_view::npos ? firstCall : text.find(kFind);
}

TMongoQueryParts SplitQueryText(const std::string& text) {
    const std::size_t findPos = FindCallPosition(text);
    if (findPos == std::string::npos)
        throw std::runtime_error("Invalid query text, .find( expected: " + text);

    TMongoQueryParts parts;
    parts.collection = CollectionFromQueryText(text);

    std::string args;
    // 5 is the length of ".find"; the arguments start after the first "(" that follows it.
    const std::string afterFind = text.substr(findPos + 5);
    const std::size_t paren = afterFind.find('(');
    if (paren != std::string::npos) {
        args = afterFind.substr(paren + 1);
        // A chained call ends the arguments at its ")." and one trailing ")" left after trimming
        // is dropped too. Example: "db.c.find({a: 1}).limit(5)" gives "{a: 1}".
        const std::size_t call = args.find(").");
        if (call != std::string::npos) {
            args = TrimControlRight(args.substr(0, call));
            if (!args.empty() && args.back() == ')') args.pop_back();
        } else {
            const std::size_t last = args.rfind(')');
            args = last == std::string::npos ? std::string() : args.substr(0, last);
        }
    }

    if (!TrimControl(args).empty()) {
        std::size_t len = 0;
        const std::size_t at = FindArgumentSeparator(args, len);
        // The separator match took the query's closing "}" and the fields' opening "{", so both
        // are put back. Example: "{a: 1}, {b: 1}" gives at 5, len 4, query "{a: 1}", fields "{b:
        // 1}".
        if (at != std::string::npos) {
            parts.queryJson = args.substr(0, at) + "}";
            parts.fieldsJson = "{" + args.substr(at + len);
        } else {
            parts.queryJson = args;
        }
    }
    return parts;
}

std::string CollectionFromQueryText(const std::string& text) {
    const std::size_t findPos = FindCallPosition(text);
    std::string collection =
        TrimControl(findPos == std::string::npos ? std::string_view(text)
                                                 : std::string_view(text).substr(0, findPos));
    // "db." is removed only as a prefix; without a find call the whole trimmed text is the name.
    if (collection.rfind("db.", 0) == 0) collection = collection.substr(3);
    return collection;
}

namespace {

bool IsWholeCollection(TSourceKind sourceKind, const std::string& queryText) {
    const std::string_view suffix = kWholeCollectionSuffix;
    // Only kind Table qualifies, and only with exactly ".find()" at the end; other Table texts are
    // parsed like queries.
    return sourceKind == TSourceKind::Table && queryText.size() >= suffix.size() &&
           queryText.compare(queryText.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string WholeCollectionName(const std::string& queryText) {
    return queryText.substr(0, queryText.size() - std::string_view(kWholeCollectionSuffix).size());
}

}  // namespace

std::string SourceCollectionName(TSourceKind sourceKind, const std::string& queryText) {
    if (IsWholeCollection(sourceKind, queryText)) return WholeCollectionName(queryText);
    return CollectionFromQueryText(queryText);
}

std::string SourceHeadText(TSourceKind sourceKind, const std::string& queryText) {
    if (IsWholeCollection(sourceKind, queryText)) return WholeCollectionName(queryText);
    const std::size_t at = FindCallPosition(queryText);
    return at == std::string::npos ? queryText : queryText.substr(0, at);
}

void QueryFromSource(TMongoWireQuery& cursor, TSourceKind sourceKind,
                     const std::string& queryText) {
    if (!IsWholeCollection(sourceKind, queryText)) {
        QueryFromText(cursor, queryText);
        return;
    }
    TLogger& log = TLog::Global();
    // The same three debug lines as QueryFromText, with empty JSON: empty documents select every
    // document and every field.
    log.Debug("Query: " + queryText);
    log.Debug("QueryJson: ");
    log.Debug("SelectorJson: ");
    cursor.Query(WholeCollectionName(queryText), NewDocument(), 0, NewDocument());
}

int LimitFromQueryText(const std::string& text) {
    const std::string lower = Lower(text);
    const std::size_t at = lower.find(".limit(");
    if (at == std::string::npos) return 0;
    // Lower makes the search case-insensitive and 7 is the length of ".limit(". Example:
    // "x.LIMIT(10)" converts "10"; without a ")" the rest of the text is converted.
    const std::size_t start = at + 7;
    const std::size_t close = lower.find(')', start);
    return StrToInt(
        lower.substr(start, close == std::string::npos ? std::string::npos : close - start));
}

void QueryFromText(TMongoWireQuery& cursor, const std::string& text) {
    const TMongoQueryParts parts = SplitQueryText(text);
    TLogger& log = TLog::Global();
    log.Debug("Query: " + text);
    log.Debug("QueryJson: " + parts.queryJson);
    log.Debug("SelectorJson: " + parts.fieldsJson);
    const IBSONDocumentPtr query =
        parts.queryJson.empty() ? NewDocument() : JsonToBson(parts.queryJson);
    const IBSONDocumentPtr fields =
        parts.fieldsJson.empty() ? NewDocument() : JsonToBson(parts.fieldsJson);
    cursor.Query(parts.collection, query, 0, fields);
}

int RunQueryText(TMongoWire& wire, const std::string& text, std::vector<std::string>& list,
                 int count) {
    list.clear();
    const std::string lower = Lower(text);
    // Texts with ".find" and no ".count(", in any letter case, are read as documents; everything
    // else runs as a server-side script.
    if (lower.find(".find") != std::string::npos && lower.find(".count(") == std::string::npos) {
        const int limit = LimitFromQueryText(text);
        TMongoWireQuery cursor(wire);
        QueryFromText(cursor, text);
        const IBSONDocumentPtr doc = NewDocument();
        int read = 0;
        // A positive count wins over the text's limit; otherwise a positive limit caps the read,
        // and with neither the cursor runs to its end. Example: count 0 with ".limit(3)" reads at
        // most 3.
        while ((count > 0 && read < count) || (count <= 0 && (limit <= 0 || read < limit))) {
            if (!cursor.Next(doc)) break;
            ++read;
            list.push_back(FormatJson(BsonToJson(doc)));
        }
        return read;
    }
    list.push_back(EvalText(wire, text));
    return 0;
}

std::string EvalText(TMongoWire& wire, const std::string& text) {
    const IBSONDocumentPtr command = NewDocument();
    command->Set_Item("eval", Variant(text));
    const IBSONDocumentPtr answer = wire.Get("$cmd", command);
    if (const Variant* retval = answer->Find("retval")) return FormatJson(VariantToJson(*retval));
    return FormatJson(BsonToJson(answer));
}

// Only double quotes open strings here; their text is copied as is, escapes included, while blanks
// outside strings are dropped and replaced by the indentation.
std::string FormatJson(std::string_view json) {
    static constexpr std::string_view kIndent = "  ";
    std::string out;
    out.reserve(json.size() * 2);
    int depth = 0;
    char quote = 0;
    auto newLine = [&]() {
        out += '\n';
        for (int i = 0; i < depth; ++i) out += kIndent;
    };
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (quote) {
            out += c;
            if (c == '\\' && i + 1 < json.size())
                out += json[++i];
            else if (c == quote)
                quote = 0;
            continue;
        }
        // Example: {"a":[1,2],"b":{}} becomes "{", then "  "a": [", each element on its own line
        // at four spaces, "  ],", "  "b": {}" and "}".
        switch (c) {
            case '"':
                quote = c;
                out += c;
                break;
            case '{':
            case '[': {
                // Empty objects and arrays stay on one line.
                std::size_t j = i + 1;
                while (j < json.size() && std::isspace(static_cast<unsigned char>(json[j]))) ++j;
                if (j < json.size() && (json[j] == '}' || json[j] == ']')) {
                    out += c;
                    out += json[j];
                    i = j;
                    break;
                }
                out += c;
                ++depth;
                newLine();
                break;
            }
            case '}':
            case ']':
                // The depth stops at 0, so extra closing brackets still print at the margin.
                depth = std::max(0, depth - 1);
                newLine();
                out += c;
                break;
            case ',':
                out += c;
                newLine();
                break;
            case ':':
                out += ": ";
                break;
            default:
                if (!std::isspace(static_cast<unsigned char>(c))) out += c;
                break;
        }
    }
    return out;
}

std::string DocumentsToJson(const std::vector<IBSONDocumentPtr>& documents) {
    std::string out = "[";
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (i > 0) out += ',';
        out += BsonToJson(documents[i]);
    }
    out += ']';
    return out;
}

}  // namespace quarnel
