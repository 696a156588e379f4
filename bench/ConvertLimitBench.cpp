// The limit of a collection-to-table conversion: one cursor (batches of 1000) drained through
// TMongoWireQuery, every document decoded into one reused document, and its row inserted into
// an existing SQLite table with one prepared statement in a plain loop (commit every 1000 rows,
// as the writer does). Cells are made with the least work that still gives the rows the
// converter writes: numbers are bound as numbers, texts as they are, booleans as "true" or
// "false", date-times as 2024-01-01 00:00:00.000, embedded documents as their JSON text and
// arrays as their array text. The drain and the inserts are timed apart; no text is kept
// beyond its row.
//
//   ConvertLimitBench HOST:PORT DATABASE COLLECTION SQLITE_FILE TABLE COLUMN... [--batch=N]
//
// The last output line is machine-readable for bench/convert_bench.sh:
//   result docs=N wall_s=S drain_s=D insert_s=I
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "mongo/bsonDoc.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "util/DateTime.h"

namespace {

using namespace quarnel;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// An SQL identifier in double quotes, inner quotes doubled.
std::string Quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void Digits(char* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

// 2024-01-01 00:00:00.000 into a buffer of 24 characters: the text the converter writes for a
// date-time whose format it detected.
void DateText(double dateTime, char* out) {
    const TDateTimeFields f = DecodeDateTime(dateTime);
    std::snprintf(out, 24, "0000-00-00 00:00:00.000");
    Digits(out, f.year, 4);
    Digits(out + 5, f.month, 2);
    Digits(out + 8, f.day, 2);
    Digits(out + 11, f.hour, 2);
    Digits(out + 14, f.minute, 2);
    Digits(out + 17, f.second, 2);
    Digits(out + 20, f.millisecond, 3);
}

void AppendElement(const Variant& item, std::string& out) {
    if (item.IsText()) {
        out += '"';
        out += item.AsText();
        out += '"';
    } else if (item.IsInteger()) {
        out += std::to_string(item.AsInt64());
    } else if (item.Type() == varBoolean) {
        out += item.AsBool() ? "True" : "False";
    } else if (item.IsNull()) {
        out += "#NULL";
    } else {
        out += VariantToJson(item);
    }
}

class Limit {
  public:
    Limit(const std::string& file, const std::string& table,
          const std::vector<std::string>& columns)
        : columns_(columns) {
        Check(sqlite3_open(file.c_str(), &db_), db_, "open");
        std::string sql = "insert into " + Quoted(table) + " (";
        std::string marks;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? "," : "") + Quoted(columns[i]);
            marks += i ? ",?" : "?";
        }
        sql += ") values (" + marks + ")";
        Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr), db_, "prepare");
        cells_.resize(columns.size());
    }
    ~Limit() {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }

    void Begin() { Check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_, "begin"); }
    void Commit() { Check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_, "commit"); }

    void Insert(TBSONDocument& doc) {
        for (std::size_t c = 0; c < columns_.size(); ++c)
            Bind(static_cast<int>(c) + 1, doc.Find(columns_[c]));
        Check(sqlite3_step(stmt_), db_, "insert");
        sqlite3_reset(stmt_);
    }

  private:
    void Bind(int at, const Variant* value) {
        std::string& cell = cells_[static_cast<std::size_t>(at - 1)];
        if (value == nullptr || value->IsNull()) {
            sqlite3_bind_text(stmt_, at, "null", 4, SQLITE_STATIC);
        } else if (value->IsArray()) {
            cell = "[";
            const VariantArray& items = value->AsArray();
            for (std::size_t i = 0; i < items.items.size(); ++i) {
                if (i) cell += ',';
                if (items.elementKind == varDocument)
                    cell += BsonToJson(items.items[i].AsDocument());
                else
                    AppendElement(items.items[i], cell);
            }
            cell += ']';
            BindCell(at, cell);
        } else if (value->IsText()) {
            const std::string& text = value->AsText();
            sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        } else if (value->IsInteger()) {
            sqlite3_bind_int64(stmt_, at, value->AsInt64());
        } else if (value->IsFloat()) {
            sqlite3_bind_double(stmt_, at, value->AsDouble());
        } else if (value->Type() == varBoolean) {
            if (value->AsBool())
                sqlite3_bind_text(stmt_, at, "true", 4, SQLITE_STATIC);
            else
                sqlite3_bind_text(stmt_, at, "false", 5, SQLITE_STATIC);
        } else if (value->Type() == varDate) {
            cell.resize(24);
            DateText(value->AsDateTime(), cell.data());
            sqlite3_bind_text(stmt_, at, cell.data(), 23, SQLITE_STATIC);
        } else if (value->IsDocument()) {
            cell = BsonToJson(value->AsDocument());
            BindCell(at, cell);
        } else {
            cell = VariantToJson(*value);
            BindCell(at, cell);
        }
    }
    void BindCell(int at, const std::string& cell) {
        sqlite3_bind_text(stmt_, at, cell.data(), static_cast<int>(cell.size()), SQLITE_STATIC);
    }

    std::vector<std::string> columns_;
    std::vector<std::string> cells_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int batch = 1000;
    if (!args.empty() && args.back().rfind("--batch=", 0) == 0) {
        batch = std::atoi(args.back().c_str() + 8);
        args.pop_back();
    }
    if (args.size() < 6 || batch <= 0) {
        std::fprintf(stderr,
                     "usage: %s HOST:PORT DATABASE COLLECTION SQLITE_FILE TABLE COLUMN... "
                     "[--batch=N]\n",
                     argv[0]);
        return 2;
    }
    std::string host;
    int port = 0;
    if (!quarnel::bench::SplitAddress(args[0], host, port)) return 2;
    const std::vector<std::string> columns(args.begin() + 5, args.end());

    try {
        Limit limit(args[3], args[4], columns);
        TMongoWire wire(args[1]);
        wire.Open(host, static_cast<std::uint16_t>(port));
        TMongoWireQuery query(wire);
        query.NumberToReturn = batch;
        TBSONDocument doc;
        long long docs = 0;
        double insertSeconds = 0;

        const auto wall0 = Clock::now();
        query.Query(args[2]);
        limit.Begin();
        while (query.Next(&doc)) {
            const auto insert0 = Clock::now();
            limit.Insert(doc);
            if (++docs % 1000 == 0) {
                limit.Commit();
                limit.Begin();
            }
            insertSeconds += Since(insert0);
        }
        const auto commit0 = Clock::now();
        limit.Commit();
        insertSeconds += Since(commit0);
        const double wall = Since(wall0);

        std::printf("limit: %lld docs in %.2f s wall: %.0f docs/s (drain %.2f s, inserts %.2f s)\n",
                    docs, wall, docs / wall, wall - insertSeconds, insertSeconds);
        std::printf("result docs=%lld wall_s=%.6f drain_s=%.6f insert_s=%.6f\n", docs, wall,
                    wall - insertSeconds, insertSeconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ConvertLimitBench: %s\n", e.what());
        return 1;
    }
}
