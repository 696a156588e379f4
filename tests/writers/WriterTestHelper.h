#pragma once
// A target database in a temporary folder with a destination structure and a writer on it.
#include <memory>
#include <string>
#include <vector>

#include "rows/TableStruct.h"
#include "support/TempDir.h"
#include "target/DBObjectFactory.h"
#include "writers/DataWriter.h"

namespace quarnel::test {

class WriterFixture {
  public:
    WriterFixture();
    void Exec(const std::string& sql);
    // Fills the structure from the table and makes a writer for it.
    TUniDBWriter& Writer(const std::string& table, const std::string& loadType = "Append",
                         const std::string& updateKey = "");
    // Writes the rows, each cell with the kind of its column (Unknown when `kinds` is shorter);
    // returns the messages of the rows that failed.
    std::vector<std::string> WriteRows(const std::vector<std::vector<std::string>>& rows,
                                       const std::vector<TValueKind>& kinds = {});
    // The rows of a query, cells joined by "|", NULL shown as "<null>".
    std::vector<std::string> Rows(const std::string& sql);

    TempDir dir;
    TDBObjectFactory factory{"Sqlite"};
    TDBTableStruct table{&factory};
    std::unique_ptr<TDBWriter> writer;
};

}  // namespace quarnel::test
