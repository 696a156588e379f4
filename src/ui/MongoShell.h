#pragma once
// The MongoDB query window's side of the server: documents shown as the mongo shell shows them
// (ObjectId("..."), ISODate("..."), NumberLong(...)), find queries read page by page, and
// count queries. Free of Qt.
#include <cstdint>
#include <string>
#include <vector>

#include "mongo/bsonDoc.h"

namespace quarnel {

class TMongoWire;

// The document as indented shell text.
std::string ShellJson(const IBSONDocumentPtr& document);
std::string ShellValue(const Variant& value);

// db.c.count(), db.c.count({...}), db.c.countDocuments({...}) and db.c.find({...}).count().
bool IsCountText(const std::string& text);
// The number of documents that match; the server's error when the command fails.
int64_t RunCountText(TMongoWire& wire, const std::string& text);

// A find query without .count() (".find" in the text).
bool IsFindText(const std::string& text);

struct TShellPage {
    std::vector<std::string> Documents;  // shell texts
    bool More = false;                   // a document follows the page
};
// The documents `skip` + 1 to `skip` + `pageSize` of the find query, within its .limit(n).
TShellPage RunFindPage(TMongoWire& wire, const std::string& text, int skip, int pageSize);

}  // namespace quarnel
