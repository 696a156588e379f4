/*
 * Reads the documents of a MongoDB query or collection as rows of named columns and renders each
 * value as text. StartQuery opens a wire cursor and buffers a first batch in memory, from which
 * FixColumns takes the column names. Advance walks that batch first, then reads on either straight
 * from the cursor or through a background read-ahead that hands over raw bytes, which are decoded
 * on this side. A document that cannot be decoded becomes a row error in rowError_ instead of
 * ending the pass. A lost connection seen by Next is retried by Resume, which reopens the query
 * skipping the rows already read. current_ points at the document of the current row, or is null
 * for an unreadable row.
 */
#include "source/MongoReader.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "log/Log.h"
#include "mongo/ExtendedJson.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "mongo/mongoWireReadAhead.h"
#include "source/FlattenedFields.h"
#include "source/MongoConnection.h"
#include "source/MongoServerSelection.h"
#include "source/MongoUtil.h"
#include "util/AppConfig.h"
#include "util/DateTime.h"
#include "util/Folders.h"
#include "util/TextUtil.h"
#include "util/Utf16.h"

namespace quarnel {
namespace {

void AppendIntegerText(std::string& out, const Variant& value) {
    // 24 characters hold any 64-bit value with its sign.
    char digits[24];
    // For varUInt64 the AsInt64 result is cast to unsigned before printing; every other integer
    // type prints as signed.
    const auto end = value.Type() == varUInt64
                         ? std::to_chars(digits, digits + sizeof digits,
                                         static_cast<std::uint64_t>(value.AsInt64()))
                         : std::to_chars(digits, digits + sizeof digits, value.AsInt64());
    out.append(digits, end.ptr);
}

[[noreturn]] void CannotRender(const Variant& value) {
    throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeHex(value.Type()) +
                                ") into type (String)");
}

// A number's text; raises for any other value.
void AppendNumberText(std::string& out, const Variant& value, const RegionalSettings& settings) {
    if (value.IsInteger()) {
        AppendIntegerText(out, value);
    } else if (value.IsFloat()) {
        // Floats use the regional decimal separator.
        out += FloatToStrGeneral(value.AsDouble(), settings.decimalSeparator);
    } else {
        CannotRender(value);
    }
}

void AppendArrayElementText(std::string& out, const Variant& item,
                            const RegionalSettings& settings) {
    // A nested array recurses into the same bracketed form, for example [1,[2,3]].
    if (item.IsArray()) {
        AppendMongoArrayText(out, item, settings);
        return;
    }
    switch (item.Type()) {
        // Inside array text, empty and null elements get visible markers, unlike the top-level
        // rendering, which writes nothing for empty and "null" for null.
        case varEmpty:
            out += "#EMPTY";
            return;
        case varNull:
            out += "#NULL";
            return;
        case varDate:
            // A date element is written as short date, long time and milliseconds in the regional
            // formats.
            out += FormatDateTime(settings.shortDateFormat + " " + settings.longTimeFormat + ".zzz",
                                  item.AsDateTime(), settings);
            return;
        case varBoolean:
            out += item.AsBool() ? "True" : "False";
            return;
        case varText:
            // Text elements are quoted and other elements are not, so [1,"a",True] mixes the three
            // forms.
            out += '"';
            out += item.AsText();
            out += '"';
            return;
        default:
            break;
    }
    AppendNumberText(out, item, settings);
}

}  // namespace

std::uint32_t MongoColumnHash(std::string_view name) {
    std::uint32_t hash = 0;
    // Each UTF-16 unit multiplies the running value by 129 and adds the unit plus a fixed
    // constant. Unsigned arithmetic wraps modulo 2^32, so long names cannot overflow.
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
    // The names are moved out and written back in sorted order, so the vector keeps its size.
    for (std::string& n : names) keyed.push_back({MongoColumnHash(n), ToUtf16(n), std::move(n)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // The hash is sorted descending, and ties go by UTF-16 unit order. The stable sort keeps
        // identical names in their input order.
        if (a.hash != b.hash) return a.hash > b.hash;
        return a.units < b.units;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].name);
}

std::string MongoArrayText(const Variant& array, const RegionalSettings& settings) {
    std::string out;
    AppendMongoArrayText(out, array, settings);
    return out;
}

void AppendMongoArrayText(std::string& out, const Variant& array,
                          const RegionalSettings& settings) {
    out += '[';
    const std::size_t n = array.ArrayLength();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        AppendArrayElementText(out, array.ArrayItem(i), settings);
    }
    out += ']';
}

std::string RenderMongoValue(const Variant* value, const RegionalSettings& settings) {
    std::string out;
    AppendMongoValue(out, value, settings);
    return out;
}

void AppendMongoValue(std::string& out, const Variant* value, const RegionalSettings& settings) {
    if (value == nullptr) {
        out += "null";
        return;
    }
    const Variant& v = *value;
    if (v.IsArray()) {
        // An array of documents becomes a JSON array of documents; any other array uses the
        // bracketed element text.
        if (v.Type() == (varArray | varDocument)) {
            out += '[';
            const VariantArray& items = v.AsArray();
            for (std::size_t i = 0; i < items.items.size(); ++i) {
                if (i > 0) out += ',';
                AppendBsonJson(out, items.items[i].AsDocument());
            }
            out += ']';
            return;
        }
        AppendMongoArrayText(out, v, settings);
        return;
    }
    switch (v.Type()) {
        case varEmpty:
            // An empty value writes nothing, while a null value or a missing field (a null
            // pointer) writes "null".
            return;
        case varNull:
            out += "null";
            return;
        case varBoolean:
            // At the top level booleans are lowercase, while inside array text they are "True" and
            // "False".
            out += v.AsBool() ? "true" : "false";
            return;
        case varText:
            out += v.AsText();
            return;
        case varDocument:
            AppendBsonJson(out, v.AsDocument());
            return;
        case varDate:
            // Dates are written in ISO form with the regional time separator.
            AppendIsoDateTime(out, v.AsDateTime(), settings.timeSeparator);
            return;
        default:
            break;
    }
    AppendNumberText(out, v, settings);
}

std::string MongoCellText(const Variant* value, bool typedJson, const RegionalSettings& settings) {
    std::string out;
    AppendMongoCellText(out, value, typedJson, settings);
    return out;
}

void AppendMongoCellText(std::string& out, const Variant* value, bool typedJson,
                         const RegionalSettings& settings) {
    // Typed JSON applies only to documents and non-byte arrays; scalars and byte arrays keep the
    // plain rendering.
    if (typedJson && value != nullptr &&
        (value->IsDocument() || (value->IsArray() && !value->IsBytes()))) {
        AppendRelaxedExtendedJson(out, *value);
        return;
    }
    AppendMongoValue(out, value, settings);
}

// ---- TMongoReader -------------------------------------------------------------------------

TMongoReader::TMongoReader(TMongoConnection& connection)
    : ReadAheadBatches(GetAppConfig().EffectiveReadAhead()),
      connection_(&connection),
      document_(NewDocument()),
      settings_(GetRegionalSettings()) {}

// The read-ahead thread calls back into this reader, so it is stopped before any member is
// destroyed.
TMongoReader::~TMongoReader() {
    StopReadAhead();
}

void TMongoReader::StopReadAhead() {
    // Stop is called before the object is released, and the ahead document is dropped with it, so
    // a new pass starts its thread afresh.
    if (cursorAhead_) cursorAhead_->Stop();
    cursorAhead_.reset();
    aheadStarted_ = false;
    aheadDocument_.reset();
}

namespace {

// Runs `read`, which moves the cursor past one document; a document that cannot be decoded is
// one row that cannot be read: its reason goes into `error`, and the result is true.
template <typename Read>
bool RowOrRowError(std::string& error, Read&& read) {
    // Cleared first, so a successful read leaves no old reason. Returns read()'s result on
    // success, where false means the cursor is exhausted. Other exception types, such as
    // connection errors, pass through to Next.
    error.clear();
    try {
        return read();
    } catch (const EBSONException& e) {
        error = e.what();
    } catch (const EInvalidOperation& e) {
        error = e.what();
    }
    return true;
}

}  // namespace

bool TMongoReader::ReadBytes(std::string& bytes, std::string& error) {
    // Used by the read-ahead thread: it moves the cursor and returns raw bytes without decoding
    // them.
    return RowOrRowError(error, [&] { return cursor_->NextBytes(bytes); });
}

void TMongoReader::DecodeDocument(std::string_view bytes, IBSONDocument& doc, std::string& error) {
    RowOrRowError(error, [&] {
        // The document is cleared before loading, so no field of a previous row survives a load
        // that fails part-way.
        doc.Clear();
        TReadStream stream{bytes, 0};
        doc.Load(stream);
        return true;
    });
}

bool TMongoReader::ReadDocument(IBSONDocument& doc, std::string& error) {
    return RowOrRowError(error, [&] { return cursor_->Next(&doc); });
}

void TMongoReader::StartQuery(int batchSize, int readAhead) {
    // All state of the previous pass is reset. The thread is stopped first because it uses
    // cursor_, which is dropped next.
    StopReadAhead();
    ForgetColumnItem();
    cursor_.reset();
    firstBatch_.clear();
    batchPos_ = 0;
    readAheadCount_ = 0;
    cursorDone_ = false;
    current_ = document_.get();
    rowError_.clear();
    document_->Clear();
    batchSize_ = batchSize;
    readAhead_ = readAhead;

    cursor_ = std::make_unique<TMongoWireQuery>(connection_->Wire());
    cursor_->NumberToReturn = batchSize;
    // Later batches ask for at least kMongoReaderGetMoreSize documents, even when the first batch
    // is smaller.
    cursor_->GetMoreBatchSize = std::max(batchSize, kMongoReaderGetMoreSize);
    hasRecord_ = true;
    QueryFromSource(*cursor_, SourceKind, QueryText);
    // The first batch is read whole (it is in memory already) so that its size is known, and
    // further until a document that can be read gives the columns.
    auto readOne = [&] {
        // Each entry gets a document of its own, so every buffered row stays valid while the batch
        // is walked.
        Entry entry{NewDocument(), {}};
        if (!ReadDocument(*entry.doc, entry.error)) {
            cursorDone_ = true;
            return false;
        }
        firstBatch_.push_back(std::move(entry));
        return true;
    };
    // First up to readAhead entries are read, counting unreadable ones.
    while (static_cast<int>(firstBatch_.size()) < readAhead && readOne()) {
    }
    // Recorded before the second loop adds more, so Open can tell whether the first batch came
    // back full.
    readAheadCount_ = static_cast<int>(firstBatch_.size());
    // Reading goes on past readAhead only while no entry is readable. With readAhead 1 and an
    // undecodable first document, it reads until a good one or the end.
    while (!cursorDone_ && FirstReadable() == nullptr && readOne()) {
    }
    // With an empty batch, current_ stays on the cleared document_.
    if (!firstBatch_.empty()) SetCurrent(firstBatch_.front());
}

IBSONDocument* TMongoReader::FirstReadable() const {
    for (const Entry& e : firstBatch_) {
        if (e.error.empty()) return e.doc.get();
    }
    return nullptr;
}

void TMongoReader::SetCurrent(const Entry& entry) {
    // An unreadable entry leaves no current document, and its reason becomes the row error.
    current_ = entry.error.empty() ? entry.doc.get() : nullptr;
    rowError_ = entry.error;
}

bool TMongoReader::Advance() {
    rowError_.clear();
    // After the last buffered entry the batch is cleared, so later calls skip this branch.
    if (batchPos_ < firstBatch_.size()) {
        if (++batchPos_ < firstBatch_.size()) {
            SetCurrent(firstBatch_[batchPos_]);
            return true;
        }
        firstBatch_.clear();
    }
    current_ = document_.get();
    // firstBatchOnly_, set by OpenFirst, ends the pass after the buffered batch.
    if (cursorDone_ || !cursor_ || firstBatchOnly_) {
        document_->Clear();
        return false;
    }
    // The read-ahead is used while it has not started or is still running. Once it has finished,
    // reads fall through to the cursor directly.
    if (ReadAheadBatches > 0 && (!aheadStarted_ || !cursorAhead_->Finished()))
        return AdvanceAhead();
    if (!ReadDocument(*document_, rowError_)) {
        cursorDone_ = true;
        return false;
    }
    // An unreadable document is still a row (true) but has no current document.
    if (!rowError_.empty()) current_ = nullptr;
    return true;
}

bool TMongoReader::AdvanceAhead() {
    if (!aheadStarted_) {
        // Set once per pass; StopReadAhead clears it.
        aheadStarted_ = true;
        // The thread reads every batch: the server may prepare the next one meanwhile.
        cursor_->PipelineGetMore = true;
        // The thread touches the cursor and the documents it reads into, nothing else.
        cursorAhead_ = std::make_unique<TMongoReadAhead>(
            [this](std::string& bytes, std::string& error) { return ReadBytes(bytes, error); },
            [this] { return cursor_->BufferedCount() > 0; }, ReadAheadBatches,
            kMongoReaderHandOverSize, kMongoReaderHandOverBytes);
        // The ahead document is reused across passes and overwritten by each row.
        if (!aheadDocument_) aheadDocument_ = NewDocument();
    }
    std::string_view bytes;
    // Cleared first, so an exception from the thread leaves no stale row.
    current_ = nullptr;
    if (cursorAhead_->Next(bytes, rowError_)) {
        // Decoding happens on this thread into the single ahead document, so each row replaces the
        // previous one. An error handed over by the thread skips decoding.
        if (rowError_.empty()) DecodeDocument(bytes, *aheadDocument_, rowError_);
        current_ = rowError_.empty() ? aheadDocument_.get() : nullptr;
        return true;
    }
    // At the end the pass is marked done and the shared document is cleared.
    document_->Clear();
    cursorDone_ = true;
    return false;
}

IBSONDocumentPtr TMongoReader::CurrentDocument() const {
    if (current_ == nullptr) return nullptr;
    if (current_ == aheadDocument_.get()) return aheadDocument_;
    if (current_ == document_.get()) return document_;
    // Reached only when current_ points into a buffered first-batch entry.
    return firstBatch_[batchPos_].doc;
}

bool TMongoReader::IsHiddenField(const std::string& name) const {
    // Names left out explicitly are always hidden, even "_id" when IncludeMongoID is set.
    if (std::find(leftOut_.begin(), leftOut_.end(), name) != leftOut_.end()) return true;
    // For example, with flattening, "_id.x" is hidden: it is longer than 3, has '.' at index 3,
    // and its prefix "_id" is an id key.
    if (IncludeMongoID) return false;
    // With flattening, the fields of a split "_id" are hidden with it.
    return IsIdKey(name) ||
           (FlattenDepth > 0 && name.size() > 3 && name[3] == '.' && IsIdKey(name.substr(0, 3)));
}

void TMongoReader::FixColumns() {
    ForgetColumnItem();
    columns_.clear();
    IBSONDocument* first = FirstReadable();
    // Document columns come only from the first readable document, and only when the expected
    // count is non-zero; otherwise only named columns remain.
    if (expectedCount_ != 0 && first != nullptr) {
        if (FlattenDepth > 0) {
            // Flattening can produce the same name twice, so repeats are skipped.
            ForEachColumnField(
                *first, FlattenDepth, !IncludeMongoID,
                [this](const std::string& name, const Variant&) {
                    if (!IsHiddenField(name) &&
                        std::find(columns_.begin(), columns_.end(), name) == columns_.end())
                        columns_.push_back(name);
                });
        } else {
            for (const auto& [key, value] : first->ToVarArray()) {
                (void)value;
                if (!IsHiddenField(key)) columns_.push_back(key);
            }
        }
        // Unless DocumentOrder is set, the document's columns are sorted by SortMongoColumnNames.
        if (!DocumentOrder) SortMongoColumnNames(columns_);
    }
    // Named columns follow the document's columns and skip names already present, so their indexes
    // come last.
    for (const std::string& name : namedColumns_)
        if (std::find(columns_.begin(), columns_.end(), name) == columns_.end())
            columns_.push_back(name);
}

void TMongoReader::LeaveOutFields(std::vector<std::string> names) {
    leftOut_ = std::move(names);
    // Named columns that are now hidden are dropped before the columns are rebuilt.
    std::erase_if(namedColumns_, [this](const std::string& name) { return IsHiddenField(name); });
    FixColumns();
}

int TMongoReader::AddNamedColumn(const std::string& name) {
    // Returns -1 for a hidden name and the existing index for a known name. Otherwise the name is
    // appended and remembered, so FixColumns keeps it.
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
    // Cleared so that Advance reads past the first batch.
    firstBatchOnly_ = false;
    // A bad .limit( argument fails before anything is sent.
    const int limit = SourceKind == TSourceKind::Query ? LimitFromQueryText(QueryText) : 0;
    // A whole collection needs only its first document here; a query needs its first batch.
    StartQuery(kMongoReaderBatchSize, SourceKind == TSourceKind::Query ? kMongoReaderBatchSize : 1);
    if (SourceKind == TSourceKind::Table) {
        // For a collection the expected row count is asked of the server.
        expectedCount_ =
            connection_->Wire().CollectionCount(SourceCollectionName(SourceKind, QueryText));
    } else if (SourceKind == TSourceKind::Query) {
        // A full first batch means more may follow, so the count is the limit or -1 for unknown. A
        // shorter batch is the whole result: with 40 read, limit 10 gives 10, and limit 0 gives
        // 40.
        const int b = readAheadCount_;
        if (b == kMongoReaderBatchSize)
            expectedCount_ = limit > 0 ? limit : -1;
        else
            expectedCount_ = (limit > 0 && limit < b) ? limit : b;
    } else {
        // Other kinds expect 0 rows, so FixColumns takes no columns from a document.
        expectedCount_ = 0;
    }
    FixColumns();
    // Rows are counted from 1, starting at the first row.
    FCurrentIndex = 1;
}

void TMongoReader::OpenFirst(int count) {
    TLogger& log = TLog::Global();
    log.Debug("TMongoReader.OpenFirst");
    log.Debug(QueryText);
    // With no size asked for, the server's default first batch (101 documents) applies.
    firstBatchOnly_ = count > 0;
    // A count of 0 asks for batch size 0 and buffers up to 101 documents.
    StartQuery(count, count > 0 ? count : 101);
    // The expected count is the number of buffered entries, unreadable ones included.
    expectedCount_ = static_cast<int>(firstBatch_.size());
    FixColumns();
    FCurrentIndex = 1;
}

void TMongoReader::Close() {
    // The thread is stopped before the cursor it uses is dropped. document_ is kept for the next
    // pass.
    StopReadAhead();
    ForgetColumnItem();
    cursor_.reset();
    firstBatch_.clear();
    batchPos_ = 0;
    current_ = document_.get();
    rowError_.clear();
}

namespace {

// A failure of the connection itself (closed, reset, cut short, no answer in time), not a
// refusal by the server or a document that cannot be decoded.
bool IsConnectionLoss(const std::exception& e) {
    // Socket errors count as a loss, and so does any Mongo exception other than a query, command
    // or authentication error. Non-Mongo exceptions never do.
    if (dynamic_cast<const ETcpSocketError*>(&e) != nullptr) return true;
    if (dynamic_cast<const EMongoException*>(&e) == nullptr) return false;
    return dynamic_cast<const EMongoQueryError*>(&e) == nullptr &&
           dynamic_cast<const EMongoCommandError*>(&e) == nullptr &&
           dynamic_cast<const EMongoAuthenticationFailed*>(&e) == nullptr;
}

void Say(const std::string& text) {
    // Goes to the connect logger at info level and to the global log at debug level.
    TLog::GetLogger(kConnectLoggerName).Info(text);
    TLog::Global().Debug(text);
}

std::string Seconds(int ms) {
    // Whole seconds are shown as seconds: 2000 gives "2 s" and 1500 gives "1500 ms".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

bool TMongoReader::Resume(int read, const std::exception& loss) {
    // Taken before reconnecting, because the server reached afterwards may be a different one.
    const std::string server = connection_->ConnectedServer();
    StopReadAhead();
    cursor_.reset();
    firstBatch_.clear();
    batchPos_ = 0;
    current_ = nullptr;
    rowError_.clear();
    std::string reason = loss.what();
    // One try per configured delay; each try waits its delay before connecting.
    const int tries = static_cast<int>(ReconnectDelaysMs.size());
    for (int i = 0; i < tries; ++i) {
        const int delay = ReconnectDelaysMs[static_cast<std::size_t>(i)];
        Say("The connection to " + server + " was lost after " + std::to_string(read) +
            " documents (" + reason + "); reconnecting in " + Seconds(delay) + ", try " +
            std::to_string(i + 1) + " of " + std::to_string(tries));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        try {
            connection_->Connect();
            cursor_ = std::make_unique<TMongoWireQuery>(connection_->Wire());
            cursor_->NumberToReturn = batchSize_;
            cursor_->GetMoreBatchSize = std::max(batchSize_, kMongoReaderGetMoreSize);
            // The query is reopened skipping the documents already read: lost after 500 rows, it
            // skips 500, and the next Advance returns the 501st.
            cursor_->NumberToSkip = read;
            QueryFromSource(*cursor_, SourceKind, QueryText);
            cursorDone_ = false;
            Say("Reconnected to " + connection_->ConnectedServer() + ": reading on after " +
                std::to_string(read) + " documents");
            // An exception from this first read counts as a failed try as well.
            return Advance();
        } catch (const std::exception& e) {
            // Refused, timed out, not yet accepting logons: each is one failed try.
            StopReadAhead();
            // The half-built cursor is dropped, so the next try starts from a new one.
            cursor_.reset();
            reason = e.what();
        }
    }
    // After the last try, the message gives the rows read and the skip to resume from: with 500
    // read, it says to convert from document 501 (skip 500).
    throw ESourceConnectionLost(
        "The connection to " + server + " was lost and could not be restored in " +
        std::to_string(tries) + " tries (" + reason + "). The rows of the first " +
        std::to_string(read) + " documents were read; to go on, convert the rest from document " +
        std::to_string(read + 1) + " (skip " + std::to_string(read) + ").");
}

void TMongoReader::Next() {
    // The index moves on even when the step fails or ends the pass.
    ++FCurrentIndex;
    ForgetColumnItem();
    try {
        try {
            hasRecord_ = Advance();
        } catch (const std::exception& e) {
            // Rethrows when the error is not a lost connection or no delays are set. FCurrentIndex
            // - 1 is the number of rows already passed: moving to row 501 gives 500.
            if (!IsConnectionLoss(e) || ReconnectDelaysMs.empty()) throw;
            hasRecord_ = Resume(FCurrentIndex - 1, e);
        }
    } catch (const std::exception& e) {
        // The cursor cannot go on: no row is current and the pass ends here.
        current_ = nullptr;
        // The error is kept as the row error and then rethrown to the caller.
        rowError_ = e.what();
        hasRecord_ = false;
        throw;
    }
}

void TMongoReader::GotoIndex(int index) {
    // An index of 0 or below, or the current index, does nothing.
    if (index <= 0 || index == FCurrentIndex) return;
    if (index < FCurrentIndex) {
        // A forward cursor: start the query again and walk up to the row.
        StartQuery(batchSize_, readAhead_);
        FCurrentIndex = 1;
    }
    while (FCurrentIndex < index) Next();
}

std::size_t TMongoReader::CheckedColumn(int column) const {
    // An index outside the columns throws std::out_of_range with the index in its message.
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(column) + ")");
    return static_cast<std::size_t>(column);
}

std::string TMongoReader::ColumnName(int column) {
    return columns_[CheckedColumn(column)];
}

const Variant* TMongoReader::ColumnItem(int column) {
    // The found value is cached per column until ForgetColumnItem runs, which every Next and
    // StartQuery call does.
    if (column != foundColumn_) {
        const std::string& name = columns_[CheckedColumn(column)];
        if (FlattenDepth > 0) {
            // Flattened columns are looked up by their dotted name through the nested documents.
            foundValue_ = FindFlattenedField(*current_, name, FlattenDepth);
        } else {
            // hints_ grows lazily to one slot per column, starting at -1, and each column passes
            // its own slot to FindNear.
            if (hints_.size() != columns_.size()) hints_.resize(columns_.size(), -1);
            foundValue_ = current_->FindNear(name, hints_[static_cast<std::size_t>(column)]);
        }
        foundColumn_ = column;
    }
    return foundValue_;
}

void TMongoReader::ForgetColumnItem() {
    foundColumn_ = -1;
    foundValue_ = nullptr;
}

TValueKind TMongoReader::ValueKind(int column) {
    // An unreadable row gives Unknown for every column.
    if (current_ == nullptr) return TValueKind::Unknown;
    const Variant* value = ColumnItem(column);
    if (value == nullptr) return TValueKind::Unknown;
    if (value->IsInteger()) return TValueKind::Integer;
    if (value->IsFloat()) return TValueKind::Float;
    return TValueKind::Unknown;
}

bool TMongoReader::WholeNumber(int column, std::int64_t& value) {
    if (current_ == nullptr) return false;
    const Variant* item = ColumnItem(column);
    // varUInt64 values are refused, so an unsigned 64-bit value is never returned as a signed one.
    if (item == nullptr || !item->IsInteger() || item->Type() == varUInt64) return false;
    value = item->AsInt64();
    return true;
}

bool TMongoReader::RealNumber(int column, double& value) {
    if (current_ == nullptr) return false;
    const Variant* item = ColumnItem(column);
    // Only floats for which FloatTextNamesValue holds are returned; for the rest the result is
    // false.
    if (item == nullptr || !item->IsFloat() || !FloatTextNamesValue(item->AsDouble())) return false;
    value = item->AsDouble();
    return true;
}

std::string TMongoReader::ColumnValue(int column) {
    std::string out;
    ColumnValueTo(column, out);
    return out;
}

void TMongoReader::ColumnValueTo(int column, std::string& out) {
    const std::string& name = columns_[CheckedColumn(column)];
    // On an unreadable row, the row's decode reason is thrown, or "No current document" when there
    // is none.
    if (current_ == nullptr)
        throw std::runtime_error(rowError_.empty() ? "No current document" : rowError_);
    const Variant* value = ColumnItem(column);
    out.clear();
    try {
        AppendMongoCellText(out, value, TypedJson, settings_);
    } catch (const std::exception& e) {
        TLogger& log = TLog::Global();
        log.Debug("TMongoReader.ColumnValue(" + std::to_string(column) + ") " + name);
        // A missing field is logged as varNull.
        log.Debug("VarType: " + std::to_string(value ? value->Type() : varNull));
        std::string docJson;
        try {
            // When the document itself cannot be rendered to JSON, the log gets that error
            // instead.
            if (const IBSONDocumentPtr doc = CurrentDocument()) docJson = BsonToJson(doc);
        } catch (const std::exception& inner) {
            docJson = inner.what();
        }
        log.Debug("CurrentDoc: " + FormatJson(docJson));
        // Rethrown as a std::runtime_error with the same message, so the original exception type
        // is not kept.
        throw std::runtime_error(e.what());
    }
}

std::string TMongoReader::SourceInfo() {
    if (SourceKind != TSourceKind::Table) return "From Mongo Query: " + QueryText;
    return "Form Mongo Collection: " + SourceHeadText(SourceKind, QueryText);
}

std::string TMongoReader::BadFileName() {
    const std::string folder = GetDocumentsFolder() + "/Quarnel";
    std::error_code ec;
    // A failure to create the folder, such as when it already exists, is ignored through the error
    // code.
    std::filesystem::create_directory(folder, ec);
    // The name comes from the query text; a separator in it must not lead outside the folder.
    std::string name = SourceHeadText(SourceKind, QueryText);
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    }
    // For example, a head text "orders" gives "<Documents>/Quarnel/orders_bad.csv".
    return folder + "/" + name + "_bad.csv";
}

}  // namespace quarnel
