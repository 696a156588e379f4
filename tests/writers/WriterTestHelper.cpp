/*
 * Connects to an SQLite database file in a temporary folder, then builds a table structure and a
 * writer for a named table, pushes rows through that writer and reads results back by query.
 * Writer must be called before WriteRows, because WriteRows uses the writer that Writer stores.
 */
#include "WriterTestHelper.h"

#include "support/data/ConvertTestData.h"

namespace quarnel::test {

WriterFixture::WriterFixture() {
    TSqlConnection& c = factory.GetConnection();
    c.Database = dir.file("target.db");
    // The option is set before Connect so that it applies when the connection opens.
    c.SetSpecificOption("ForceCreateDatabase", "True");
    c.Connect();
    table.SetDBType("Sqlite");
}

void WriterFixture::Exec(const std::string& sql) {
    factory.GetConnection().ExecSql(sql);
}

TUniDBWriter& WriterFixture::Writer(const std::string& name, const std::string& loadType,
                                    const std::string& updateKey) {
    // Clearing first means a repeated call does not keep settings from the previous table.
    table.Clear();
    table.Table = name;
    table.LoadType = LoadTypeFromText(loadType);
    table.UpdateKey = updateKey;
    table.FillStruct();
    // Assigning here destroys any writer made by an earlier call.
    writer = TDBConvertObjectFactory(&factory.GetConnection()).CreateWriter();
    writer->SetTableStruct(&table);
    return static_cast<TUniDBWriter&>(*writer);
}

std::vector<std::string> WriterFixture::WriteRows(const std::vector<std::vector<std::string>>& rows,
                                                  const std::vector<TValueKind>& kinds) {
    std::vector<std::string> errors;
    for (const auto& row : rows) {
        // Each row has its own try block, so a failing row is recorded and the rows after it are
        // still written.
        try {
            writer->BeginRow();
            for (std::size_t i = 0; i < row.size(); ++i)
                writer->SetValue(static_cast<int>(i), row[i],
                                 i < kinds.size() ? kinds[i] : TValueKind::Unknown);
            writer->Write();
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }
    return errors;
}

std::vector<std::string> WriterFixture::Rows(const std::string& sql) {
    return QueryRows(factory.GetConnection(), sql);
}

}  // namespace quarnel::test
