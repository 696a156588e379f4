// Writes 1,000,000 rows of 10 cells through TSqliteWriter into a new table and, as the limit,
// binds the same already-typed values with one prepared statement in a plain loop over the
// SQLite API with the same commit interval. Prints rows per second for both.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rows/TableStruct.h"
#include "target/DBObjectFactory.h"
#include "util/RegionalSettings.h"
#include "writers/DataWriter.h"

namespace {

using namespace quarnel;
using Clock = std::chrono::steady_clock;

// Row count for both runs; main divides it by each run's seconds to get rows per second.
constexpr int kRows = 1000000;
const char* kCreate =
    "create table t (i1 integer, i2 integer, f1 double, f2 double, d1 datetime, d2 datetime, "
    "s1 varchar(20), s2 varchar(20), s3 varchar(20), long text)";

// Date text for row i in the layout yyyy-mm-dd hh24:mi:ss. For example, i = 5 gives "2005-06-06
// 05:05:00". The month stays within 1..12 and the day within 1..28, so every text is a valid date.
std::string Date(int i) {
    char b[32];
    std::snprintf(b, sizeof b, "20%02d-%02d-%02d %02d:%02d:%02d", i % 30, i % 12 + 1, i % 28 + 1,
                  i % 24, i % 60, (i / 60) % 60);
    return b;
}

// The row's ten cells as texts, in column order. Doubles go through std::to_string, which keeps
// six decimals: i = 1 gives "0.250000" and "0.333333".
std::vector<std::string> Row(int i, const std::string& longText) {
    return {std::to_string(i),
            std::to_string(i * 7 % 100000),
            std::to_string(i * 0.25),
            std::to_string(i / 3.0),
            Date(i),
            Date(i + 17),
            "name" + std::to_string(i % 1000),
            "city" + std::to_string(i % 77),
            "x",
            longText};
}

// Only the span from BeforeWork to AfterWork is timed, so opening the connection, creating the
// table and reading its structure are not counted.
double RunWriter(const std::string& path, const std::string& longText) {
    TDBObjectFactory factory("Sqlite");
    TSqlConnection& conn = factory.GetConnection();
    conn.Database = path;
    conn.SetSpecificOption("ForceCreateDatabase", "True");
    conn.Connect();
    conn.ExecSql(kCreate);
    TDBTableStruct table(&factory);
    table.SetDBType("Sqlite");
    table.Table = "t";
    table.LoadType = TLoadType::Append;
    // Comes after ExecSql(kCreate), so table t exists by the time its structure is read.
    table.FillStruct();
    // The same layout that Date writes, set for both datetime columns.
    table.DateFormats.SetValue("d1", "yyyy-mm-dd hh24:mi:ss");
    table.DateFormats.SetValue("d2", "yyyy-mm-dd hh24:mi:ss");
    auto writer = TDBConvertObjectFactory(&conn).CreateWriter();
    writer->SetTableStruct(&table);

    std::vector<std::vector<std::string>> rows;
    const auto start = Clock::now();
    writer->BeforeWork();
    for (int i = 0; i < kRows; ++i) {
        // Row texts are built inside the timed loop, as in RunLimit, so both figures carry the
        // same cost of making the cells.
        const auto row = Row(i, longText);
        writer->BeginRow();
        for (int c = 0; c < 10; ++c) writer->SetValue(c, row[static_cast<std::size_t>(c)]);
        writer->Write();
    }
    writer->AfterWork();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double RunLimit(const std::string& path, const std::string& longText) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?,?,?,?,?,?,?,?,?,?)", -1, &stmt, nullptr);
    const auto start = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
        // The same cells, already typed: only the row's own texts are made here.
        const auto row = Row(i, longText);
        // The four numeric cells are bound from the same expressions Row uses, so no text is
        // parsed here.
        sqlite3_bind_int(stmt, 1, i);
        sqlite3_bind_int(stmt, 2, i * 7 % 100000);
        sqlite3_bind_double(stmt, 3, i * 0.25);
        sqlite3_bind_double(stmt, 4, i / 3.0);
        for (int c = 4; c < 10; ++c) {
            const std::string& s = row[static_cast<std::size_t>(c)];
            // SQLITE_STATIC holds because row lives until the end of this iteration, after step
            // and reset.
            sqlite3_bind_text(stmt, c + 1, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        // The first commit comes at i = 999. For 1,000,000 rows that is 1000 commits inside the
        // loop, and the last BEGIN is closed by the COMMIT after the loop.
        if ((i + 1) % 1000 == 0) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return seconds;
}

}  // namespace

int main() {
    SetRegionalSettings(RegionalSettings::Iso());
    const auto folder = std::filesystem::temp_directory_path() / "quarnel-writer-bench";
    // Clearing the folder first means both database files, and the tables created in them, start
    // new.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string longText(300, 'L');

    const double limit = RunLimit((folder / "limit.db").string(), longText);
    const double writer = RunWriter((folder / "writer.db").string(), longText);
    std::filesystem::remove_all(folder);

    std::printf("rows: %d, 10 cells each, commit every 1000 rows\n", kRows);
    std::printf("plain SQLite loop (limit): %.2f s, %.0f rows/s\n", limit, kRows / limit);
    std::printf("TSqliteWriter:             %.2f s, %.0f rows/s\n", writer, kRows / writer);
    // A ratio above 1 means the writer is slower than the plain loop.
    std::printf("writer / limit: %.2f (goal: at most 1.5)\n", writer / limit);
    return 0;
}
