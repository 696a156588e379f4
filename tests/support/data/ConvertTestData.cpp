/*
 * Helpers for both ends of a conversion test. One sends JSON-described documents to a collection
 * through the program's own wire client, in insert commands. The others turn the rows of an SQLite
 * query into "a|b|c" strings, either on a fresh connection to a file or on an open connection.
 */
#include "support/data/ConvertTestData.h"

#include <algorithm>
#include <stdexcept>

#include "mongo/bsonDoc.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "target/SqlConnection.h"

namespace quarnel::test {

void InsertJsonDocuments(TMongoWire& wire, const std::string& collection,
                         const std::vector<std::string>& jsonDocs) {
    // 600 documents go out as three commands: [0,250), [250,500) and [500,600). An empty list
    // sends no command.
    constexpr std::size_t kBatch = 250;
    std::vector<Variant> docs;
    // Every text is converted before any insert is sent.
    for (const auto& json : jsonDocs) docs.emplace_back(JsonToBson(json));
    for (std::size_t from = 0; from < docs.size(); from += kBatch) {
        const std::size_t to = std::min(docs.size(), from + kBatch);
        auto insert = NewDocument();
        insert->Set_Item("insert", Variant(collection));
        insert->Set_Item("documents",
                         Variant::Array(varDocument, std::vector<Variant>(docs.begin() + from,
                                                                          docs.begin() + to)));
        const auto answer = wire.RunCommand(insert);
        // Throws on the first batch with write errors, with the whole answer as JSON; earlier
        // batches stay inserted.
        if (answer->Find("writeErrors")) throw std::runtime_error(BsonToJson(answer));
    }
}

std::vector<std::string> ReadSqliteRows(const std::string& sqliteFile, const std::string& sql) {
    // Opens its own connection to the file, which closes when this function returns.
    TSqlConnection own;
    own.Database = sqliteFile;
    own.Connect();
    return QueryRows(own, sql);
}

std::vector<std::string> QueryRows(TSqlConnection& connection, const std::string& sql) {
    TSqlQuery q(&connection);
    q.SetSQL(sql);
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) {
        std::string line;
        for (std::size_t i = 0; i < q.Fields().size(); ++i) {
            if (i) line += "|";
            // Cells 1, NULL and "x" give "1|<null>|x"; a row with no fields would give an empty
            // string.
            line += q.IsNull(static_cast<int>(i)) ? "<null>" : q.AsString(static_cast<int>(i));
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace quarnel::test
