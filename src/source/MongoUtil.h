#pragma once
// Shell-like query texts (db.collection.find(query, fields).limit(n)) turned into cursors, and
// JSON texts for display.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mongo/bsonDoc.h"
#include "source/SourceKind.h"

namespace quarnel {

class TMongoWire;
class TMongoWireQuery;

// The pieces of a query text: the collection, the query JSON and the fields JSON (each empty
// when not given).
struct TMongoQueryParts {
    std::string collection;
    std::string queryJson;
    std::string fieldsJson;
};

// Where the collection of a query text ends: at its find call, the first ".find" followed
// (after blanks) by a "(" that is closed again, so that collections such as audit.findings or
// a.find(b keep their names; without such a call at the first ".find(", else at the first
// ".find"; npos without ".find".
std::size_t FindCallPosition(std::string_view text);

// Splits a query text. Everything after the closing parenthesis of find(...) is dropped. Raises
// "Invalid query text, .find( expected: " + the text when the text has no ".find".
TMongoQueryParts SplitQueryText(const std::string& text);

// The collection name of a query text: the part before its find call, trimmed, without "db.".
std::string CollectionFromQueryText(const std::string& text);

// A reader's source: kind Table reads a whole collection and its query text is the collection
// name followed by ".find()"; kind Query reads a query text.
inline constexpr const char* kWholeCollectionSuffix = ".find()";

// The collection a reader's source reads. A whole collection is a name, taken as it stands (it
// may hold ".find" or blanks); a query names it before its find call.
std::string SourceCollectionName(TSourceKind sourceKind, const std::string& queryText);
// The source's part of a rejected-row file name: the collection of a whole collection, else the
// query text before its find call, as it stands.
std::string SourceHeadText(TSourceKind sourceKind, const std::string& queryText);
// Starts the cursor on a reader's source: a whole collection by its name, else the query text.
void QueryFromSource(TMongoWireQuery& cursor, TSourceKind sourceKind, const std::string& queryText);

// The number written between ".limit(" and the next ")" of the lower-cased text; 0 without
// ".limit(". A text that is not an integer raises the integer conversion error.
int LimitFromQueryText(const std::string& text);

// Starts the cursor on the query that the text describes.
void QueryFromText(TMongoWireQuery& cursor, const std::string& text);

// Fills `list` with one indented JSON text per document of a find query (or with the result
// of EvalText for anything else) and returns the number of documents. With count > 0 at most
// count documents are read; otherwise at most the .limit(n) of the text, when there is one.
int RunQueryText(TMongoWire& wire, const std::string& text, std::vector<std::string>& list,
                 int count);

// Runs the text as a server-side script ("eval") and returns the indented JSON of its
// "retval", or of the whole answer when it has none (a server without "eval" answers with its
// own error text).
std::string EvalText(TMongoWire& wire, const std::string& text);

// The same JSON re-written with line breaks and indentation, for display.
std::string FormatJson(std::string_view json);

// "[" + the JSON text of each document, separated by "," + "]".
std::string DocumentsToJson(const std::vector<IBSONDocumentPtr>& documents);

}  // namespace quarnel
