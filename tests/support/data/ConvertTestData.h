#pragma once
// Test data on both sides of a conversion: documents inserted through the program's own
// MongoDB client, and table rows read back from an SQLite file.
#include <string>
#include <vector>

namespace quarnel {
class TMongoWire;
class TSqlConnection;
}  // namespace quarnel

namespace quarnel::test {

// Inserts documents given as JSON texts into the collection of the wire's database, in
// batches; a write error fails with the server's answer.
void InsertJsonDocuments(TMongoWire& wire, const std::string& collection,
                         const std::vector<std::string>& jsonDocs);

// The rows of a query on the SQLite file, each as its cells joined by "|", NULL as "<null>".
std::vector<std::string> ReadSqliteRows(const std::string& sqliteFile, const std::string& sql);
// The same over a connection that is already open.
std::vector<std::string> QueryRows(TSqlConnection& connection, const std::string& sql);

}  // namespace quarnel::test
