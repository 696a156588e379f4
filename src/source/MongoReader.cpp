#include "source/MongoReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "log/Log.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "source/MongoConnection.h"
#include "source/MongoUtil.h"
#include "util/Folders.h"
#include "util/TextUtil.h"
#include "util/Utf16.h"

namespace quarnel {
namespace {

std::string Pad(int value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
    return s;
}

std::string IntegerText(const Variant& value) {
    if (value.Type() == varUInt64)
        return std::to_string(static_cast<std::uint64_t>(value.AsInt64()));
    return std::to_string(value.AsInt64());
}

[[noreturn]] void CannotRender(const Variant& value) {
    throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeHex(value.Type()) +
                                ") into type (String)");
}

std::string ArrayElementText(const Variant& item, const RegionalSettings& settings) {
    if (item.IsArray()) return MongoArrayText(item, settings);
    switch (item.Type()) {
        case varEmpty:
            return "#EMPTY";
        case varNull:
            return "#NULL";
        case varDate:
            return FormatMongoDateTime(
                settings.shortDateFormat + " " + settings.longTimeFormat + ".zzz",
                item.AsDateTime(), settings);
        case varBoolean:
            return item.AsBool() ? "True" : "False";
        case varText:
            return "\"" + item.AsText() + "\"";
        default:
            break;
    }
    if (item.IsInteger()) return IntegerText(item);
    if (item.IsFloat()) return FloatToStrGeneral(item.AsDouble(), settings.decimalSeparator);
    CannotRender(item);
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

}  // namespace

std::uint32_t MongoColumnHash(std::string_view name) {
    std::uint32_t hash = 0;
    for (char16_t unit : ToUtf16(name)) hash = hash * 129u + unit + 0x9E370001u;
    return hash;
}

void SortMongoColumnNames(std::vector<std::string>& names) {
    struct Keyed {
        std::uint32_t hash;
        std::u16string units;
        std::string name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::string& n : names) keyed.push_back({MongoColumnHash(n), ToUtf16(n), std::move(n)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.hash != b.hash) return a.hash > b.hash;
        return a.units < b.units;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].name);
}

std::string FormatMongoDateTime(std::string_view picture, double dateTime,
                                const RegionalSettings& settings) {
    const TDateTimeFields f = DecodeDateTime(dateTime);
    // A picture with an AM/PM marker shows the hour on the 12-hour clock.
    bool twelveHour = false;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (StartsWithNoCase(picture, i, "ampm") || StartsWithNoCase(picture, i, "am/pm") ||
            StartsWithNoCase(picture, i, "a/p")) {
            twelveHour = true;
            break;
        }
    }
    const long long dayNumber = static_cast<long long>(std::floor(dateTime));
    const int weekDay = static_cast<int>(((dayNumber + 6) % 7 + 7) % 7);  // 1899-12-30: Saturday

    std::string out;
    bool afterHour = false;
    std::size_t i = 0;
    auto run = [&](char letter) {
        std::size_t n = 0;
        while (i + n < picture.size() &&
               std::tolower(static_cast<unsigned char>(picture[i + n])) == letter)
            ++n;
        return n;
    };
    while (i < picture.size()) {
        const char c = picture[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '"' || c == '\'') {
            const std::size_t end = picture.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? picture.size() : end;
            out.append(picture.substr(i + 1, stop - i - 1));
            i = stop == picture.size() ? stop : stop + 1;
            continue;
        }
        if (StartsWithNoCase(picture, i, "ampm")) {
            out += f.hour < 12 ? settings.timeAMString : settings.timePMString;
            i += 4;
            continue;
        }
        if (StartsWithNoCase(picture, i, "am/pm")) {
            const bool upper = picture[i] == 'A';
            out += f.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 5;
            continue;
        }
        if (StartsWithNoCase(picture, i, "a/p")) {
            const bool upper = picture[i] == 'A';
            out += f.hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
            i += 3;
            continue;
        }
        std::size_t n = 0;
        switch (lc) {
            case 'y':
                n = run('y');
                out += n <= 2 ? Pad(f.year % 100, 2) : Pad(f.year, 4);
                break;
            case 'm':
                n = run('m');
                if (afterHour && n <= 2) {
                    out += Pad(f.minute, n == 1 ? 1 : 2);
                } else if (n == 1) {
                    out += std::to_string(f.month);
                } else if (n == 2) {
                    out += Pad(f.month, 2);
                } else if (n == 3) {
                    out += settings.shortMonthNames[f.month - 1];
                } else {
                    out += settings.longMonthNames[f.month - 1];
                }
                afterHour = false;
                break;
            case 'd':
                n = run('d');
                if (n == 1)
                    out += std::to_string(f.day);
                else if (n == 2)
                    out += Pad(f.day, 2);
                else if (n == 3)
                    out += settings.shortDayNames[weekDay];
                else
                    out += settings.longDayNames[weekDay];
                break;
            case 'h': {
                n = run('h');
                int hour = f.hour;
                if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
                out += n == 1 ? std::to_string(hour) : Pad(hour, 2);
                afterHour = true;
                i += n;
                continue;
            }
            case 'n':
                n = run('n');
                out += n == 1 ? std::to_string(f.minute) : Pad(f.minute, 2);
                break;
            case 's':
                n = run('s');
                out += n == 1 ? std::to_string(f.second) : Pad(f.second, 2);
                break;
            case 'z':
                n = run('z');
                out += n >= 3 ? Pad(f.millisecond, 3) : std::to_string(f.millisecond);
                break;
            case '/':
                n = 1;
                out += settings.dateSeparator;
                break;
            case ':':
                n = 1;
                out += settings.timeSeparator;
                break;
            default:
                n = 1;
                out += c;
                break;
        }
        if (lc != 'h' && lc != ':' && lc != ' ' && lc != 'm') afterHour = false;
        i += n;
    }
    return out;
}

std::string MongoArrayText(const Variant& array, const RegionalSettings& settings) {
    std::string out = "[";
    const std::size_t n = array.ArrayLength();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        out += ArrayElementText(array.ArrayItem(i), settings);
    }
    out += ']';
    return out;
}

std::string RenderMongoValue(const Variant* value, const RegionalSettings& settings) {
    if (value == nullptr) return "null";
    const Variant& v = *value;
    if (v.IsArray()) {
        if (v.Type() == (varArray | varDocument)) {
            std::string out = "[";
            const VariantArray& items = v.AsArray();
            for (std::size_t i = 0; i < items.items.size(); ++i) {
                if (i > 0) out += ',';
                out += BsonToJson(items.items[i].AsDocument());
            }
            out += ']';
            return out;
        }
        return MongoArrayText(v, settings);
    }
    switch (v.Type()) {
        case varEmpty:
            return {};
        case varNull:
            return "null";
        case varBoolean:
            return v.AsBool() ? "true" : "false";
        case varText:
            return v.AsText();
        case varDocument:
            return BsonToJson(v.AsDocument());
        case varDate: {
            const TDateTimeFields f = DecodeDateTime(v.AsDateTime());
            const std::string sep(1, settings.timeSeparator);
            return Pad(f.year, 4) + "-" + Pad(f.month, 2) + "-" + Pad(f.day, 2) + "T" +
                   Pad(f.hour, 2) + sep + Pad(f.minute, 2) + sep + Pad(f.second, 2) + "." +
                   Pad(f.millisecond, 3);
        }
        default:
            break;
    }
    if (v.IsInteger()) return IntegerText(v);
    if (v.IsFloat()) return FloatToStrGeneral(v.AsDouble(), settings.decimalSeparator);
    CannotRender(v);
}

// ---- TMongoReader -------------------------------------------------------------------------

TMongoReader::TMongoReader(TMongoConnection& connection)
    : connection_(&connection), document_(NewDocument()), settings_(GetRegionalSettings()) {}

TMongoReader::~TMongoReader() = default;

void TMongoReader::StartQuery(int batchSize, int readAhead) {
    cursor_.reset();
    firstBatch_.clear();
    batchPos_ = 0;
    cursorDone_ = false;
    current_ = document_.get();
    document_->Clear();
    batchSize_ = batchSize;
    readAhead_ = readAhead;

    cursor_ = std::make_unique<TMongoWireQuery>(connection_->Wire());
    cursor_->NumberToReturn = batchSize;
    cursor_->GetMoreBatchSize = std::max(batchSize, kMongoReaderGetMoreSize);
    hasRecord_ = true;
    QueryFromSource(*cursor_, SourceKind, QueryText);
    // The first batch is read whole (it is in memory already) so that its size is known.
    while (static_cast<int>(firstBatch_.size()) < readAhead) {
        IBSONDocumentPtr doc = NewDocument();
        if (!cursor_->Next(doc)) {
            cursorDone_ = true;
            break;
        }
        firstBatch_.push_back(std::move(doc));
    }
    if (!firstBatch_.empty()) current_ = firstBatch_.front().get();
}

bool TMongoReader::Advance() {
    if (batchPos_ < firstBatch_.size()) {
        if (++batchPos_ < firstBatch_.size()) {
            current_ = firstBatch_[batchPos_].get();
            return true;
        }
        firstBatch_.clear();
    }
    current_ = document_.get();
    if (cursorDone_ || !cursor_ || firstBatchOnly_) {
        document_->Clear();
        return false;
    }
    if (cursor_->Next(document_)) return true;
    cursorDone_ = true;
    return false;
}

bool TMongoReader::IsHiddenField(const std::string& name) const {
    return !IncludeMongoID && Lower(name) == "_id";
}

void TMongoReader::FixColumns() {
    columns_.clear();
    if (expectedCount_ != 0 && !firstBatch_.empty()) {
        for (const auto& [key, value] : firstBatch_.front()->ToVarArray()) {
            (void)value;
            if (!IsHiddenField(key)) columns_.push_back(key);
        }
        SortMongoColumnNames(columns_);
    }
    for (const std::string& name : namedColumns_)
        if (std::find(columns_.begin(), columns_.end(), name) == columns_.end())
            columns_.push_back(name);
}

int TMongoReader::AddNamedColumn(const std::string& name) {
    if (IsHiddenField(name)) return -1;
    const auto at = std::find(columns_.begin(), columns_.end(), name);
    if (at != columns_.end()) return static_cast<int>(at - columns_.begin());
    namedColumns_.push_back(name);
    columns_.push_back(name);
    return static_cast<int>(columns_.size()) - 1;
}

void TMongoReader::Open() {
    TLogger& log = TLog::Global();
    log.Debug("TMongoReader.Open");
    log.Debug(QueryText);
    firstBatchOnly_ = false;
    // A bad .limit( argument fails before anything is sent.
    const int limit = SourceKind == "Query" ? LimitFromQueryText(QueryText) : 0;
    // A whole collection needs only its first document here; a query needs its first batch.
    StartQuery(kMongoReaderBatchSize, SourceKind == "Query" ? kMongoReaderBatchSize : 1);
    if (SourceKind == "Table") {
        expectedCount_ =
            connection_->Wire().CollectionCount(SourceCollectionName(SourceKind, QueryText));
    } else if (SourceKind == "Query") {
        const int b = static_cast<int>(firstBatch_.size());
        if (b == kMongoReaderBatchSize)
            expectedCount_ = limit > 0 ? limit : -1;
        else
            expectedCount_ = (limit > 0 && limit < b) ? limit : b;
    } else {
        expectedCount_ = 0;
    }
    FixColumns();
    FCurrentIndex = 1;
}

void TMongoReader::OpenFirst(int count) {
    TLogger& log = TLog::Global();
    log.Debug("TMongoReader.OpenFirst");
    log.Debug(QueryText);
    // With no size asked for, the server's default first batch (101 documents) applies.
    firstBatchOnly_ = count > 0;
    StartQuery(count, count > 0 ? count : 101);
    expectedCount_ = static_cast<int>(firstBatch_.size());
    FixColumns();
    FCurrentIndex = 1;
}

void TMongoReader::Close() {
    cursor_.reset();
    firstBatch_.clear();
    batchPos_ = 0;
    current_ = document_.get();
}

void TMongoReader::Next() {
    hasRecord_ = Advance();
    ++FCurrentIndex;
}

void TMongoReader::GotoIndex(int index) {
    if (index <= 0 || index == FCurrentIndex) return;
    if (index < FCurrentIndex) {
        // A forward cursor: start the query again and walk up to the row.
        StartQuery(batchSize_, readAhead_);
        FCurrentIndex = 1;
    }
    while (FCurrentIndex < index) Next();
}

std::string TMongoReader::ColumnName(int column) {
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(column) + ")");
    return columns_[column];
}

std::string TMongoReader::ColumnValue(int column) {
    const std::string name = ColumnName(column);
    const Variant* value = current_ ? current_->Find(name) : nullptr;
    try {
        return RenderMongoValue(value, settings_);
    } catch (const std::exception& e) {
        TLogger& log = TLog::Global();
        log.Debug("TMongoReader.ColumnValue(" + std::to_string(column) + ") " + name);
        log.Debug("VarType: " + std::to_string(value ? value->Type() : varNull));
        std::string docJson;
        try {
            if (current_) {
                docJson = current_ == document_.get() ? BsonToJson(document_)
                                                      : BsonToJson(firstBatch_[batchPos_]);
            }
        } catch (const std::exception& inner) {
            docJson = inner.what();
        }
        log.Debug("CurrentDoc: " + FormatJson(docJson));
        throw std::runtime_error(e.what());
    }
}

std::string TMongoReader::SourceInfo() {
    if (SourceKind != "Table") return "From Mongo Query: " + QueryText;
    return "Form Mongo Collection: " + SourceHeadText(SourceKind, QueryText);
}

std::string TMongoReader::BadFileName() {
    const std::string folder = GetDocumentsFolder() + "/Quarnel";
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    // The name comes from the query text; a separator in it must not lead outside the folder.
    std::string name = SourceHeadText(SourceKind, QueryText);
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    }
    return folder + "/" + name + "_bad.csv";
}

}  // namespace quarnel
