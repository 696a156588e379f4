#pragma once
// Documents of a MongoDB query as rows of text cells: one column per top-level field of the
// first document, each cell the text rendering of the field's value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mongo/bsonDoc.h"
#include "rows/DataReader.h"
#include "source/SourceKind.h"
#include "util/RegionalSettings.h"

namespace quarnel {

class TMongoConnection;
class TMongoReadAhead;
class TMongoWireQuery;

// Batch size asked of the server by Open; a full first batch means more documents may follow.
inline constexpr int kMongoReaderBatchSize = 111;
// Least batch size of the later batches (getMore): fewer round trips, each a few hundred kilobytes
// for documents of typical size (the server caps a batch at 16 MB whatever the number).
inline constexpr int kMongoReaderGetMoreSize = 1000;
// Documents the reader thread hands over at a time (as their encoded bytes), at most a server
// batch of typical documents: each hand-over may wake the other thread, which costs more than
// reading a few documents. The queue's memory is capped in bytes as well, not left to the
// server's batches, which may hold up to 16 MB.
inline constexpr int kMongoReaderHandOverSize = 1000;
inline constexpr std::size_t kMongoReaderHandOverBytes = 1 << 20;

// Order key of a column name: over the name's UTF-16 code units,
// hash = hash * 129 + unit + 0x9E370001 (mod 2^32).
std::uint32_t MongoColumnHash(std::string_view name);
// Sorts names by that hash, largest first; equal hashes by ascending code-unit comparison.
void SortMongoColumnNames(std::vector<std::string>& names);

// The cell text of a value (nullptr: a key the document does not have). Raises when the value
// cannot be rendered (a document inside an array of mixed kinds).
std::string RenderMongoValue(const Variant* value, const RegionalSettings& settings);
// The cell text of a value as a column of a reader with that TypedJson renders it.
std::string MongoCellText(const Variant* value, bool typedJson, const RegionalSettings& settings);
// "[" + element texts separated by "," + "]" for any array other than one of documents.
std::string MongoArrayText(const Variant& array, const RegionalSettings& settings);
// The same texts appended to `out`, for a caller that reuses one buffer for every cell. After a
// failure `out` holds part of the text.
void AppendMongoValue(std::string& out, const Variant* value, const RegionalSettings& settings);
void AppendMongoCellText(std::string& out, const Variant* value, bool typedJson,
                         const RegionalSettings& settings);
void AppendMongoArrayText(std::string& out, const Variant& array, const RegionalSettings& settings);

class TMongoReader : public TDataReader {
  public:
    explicit TMongoReader(TMongoConnection& connection);
    ~TMongoReader() override;

    TSourceKind SourceKind = TSourceKind::Table;
    // The query in shell form: db.collection.find(query, fields).limit(n).
    std::string QueryText;
    // When false, a top-level field named "_id" (in any letter case) is not a column.
    bool IncludeMongoID = false;
    // When true, the first document's fields keep their order in the document instead of the
    // hash order.
    bool DocumentOrder = false;
    // When true, embedded documents and arrays (not binary data) read as relaxed Extended JSON,
    // which keeps the BSON types (ObjectId, date, Decimal128 ...) that plain JSON and the array
    // text lose.
    bool TypedJson = false;
    // Above 0: embedded documents down to this many levels are split into columns named by
    // their paths ("address.street"; see FlattenedFields.h). 0 keeps top-level fields whole.
    int FlattenDepth = 0;
    // Batches of kMongoReaderHandOverSize documents a reader thread fetches ahead of the rows
    // (config.ini [DBRead] ReadAhead; the caller's thread decodes each as it becomes the row);
    // 0 reads every document on the caller's thread. Rows, errors and their order are the same
    // either way.
    int ReadAheadBatches;
    // Waits before the tries to reconnect after the connection was lost while reading (about
    // 30 s in all). A restored connection runs the query again and skips the documents read
    // before, so each document is read once as long as the collection is not changed meanwhile.
    std::vector<int> ReconnectDelaysMs{1000, 2000, 4000, 8000, 15000};

    std::string ClassName() const override { return "TMongoReader"; }
    void Open() override;
    void Close() override;
    void OpenFirst(int count) override;
    void GotoIndex(int index) override;
    bool HasRecord() override { return hasRecord_; }
    void Next() override;
    std::string ColumnName(int column) override;
    // Raises the reason when the current document could not be decoded.
    std::string ColumnValue(int column) override;
    void ColumnValueTo(int column, std::string& out) override;
    // Integer and Float for the numbers of the current document.
    TValueKind ValueKind(int column) override;
    // The whole numbers other than unsigned 64-bit ones (whose texts may exceed the range).
    bool WholeNumber(int column, std::int64_t& value) override;
    // The floating-point numbers whose texts have all their digits (FloatTextNamesValue).
    bool RealNumber(int column, double& value) override;
    // Why the current document could not be decoded (the codec's message); empty otherwise.
    std::string RowError() override { return rowError_; }
    int RecordCount() override { return expectedCount_; }
    int ColumnCount() override { return static_cast<int>(columns_.size()); }
    // "Form Mongo Collection: " + collection, or "From Mongo Query: " + the query text.
    std::string SourceInfo() override;
    // <documents>/Quarnel/<collection, or the query text before its find call>_bad.csv
    std::string BadFileName() override;
    // Reads `name` from every document, whether or not the first one has it; "_id" only with
    // IncludeMongoID.
    int AddNamedColumn(const std::string& name) override;
    void ClearNamedColumns() override { namedColumns_.clear(); }
    // Fields that are no columns whatever the documents hold (arrays that child tables take in
    // place of a column); the columns are made again without them.
    void LeaveOutFields(std::vector<std::string> names);
    const std::vector<std::string>& LeftOutFields() const { return leftOut_; }

    // The regional settings the cells are rendered with (the process settings by default).
    void SetRegionalSettings(const RegionalSettings& settings) { settings_ = settings; }
    const RegionalSettings& RegionalSettingsInUse() const { return settings_; }
    // The document of the current row; null when it could not be decoded.
    IBSONDocument* CurrentRowDocument() const { return current_; }

  private:
    // A document read ahead, or the reason it could not be decoded.
    struct Entry {
        IBSONDocumentPtr doc;
        std::string error;
    };

    // Starts the query with batch size `batchSize`; the documents of the first batch, up to
    // `readAhead` of them, are read at once so that their number is known.
    void StartQuery(int batchSize, int readAhead);
    void FixColumns();
    // A top-level "_id" (any letter case) without IncludeMongoID.
    bool IsHiddenField(const std::string& name) const;
    // Makes the next document current; false at the end.
    bool Advance();
    // The next document from the reader thread (started on first use); false at the end.
    bool AdvanceAhead();
    void StopReadAhead();
    // The current document's value of a column, or null; the last one found is kept, as the
    // value and then its kind are asked for.
    const Variant* ColumnItem(int column);
    // Called whenever the current document or the columns change.
    void ForgetColumnItem();
    // After the connection was lost while reading the document after `read` documents:
    // reconnects, runs the query again past those documents and makes the next one current
    // (false at the end). Raises ESourceConnectionLost when no try succeeds.
    bool Resume(int read, const std::exception& loss);
    // The current document as a shared reference (the error log's JSON).
    IBSONDocumentPtr CurrentDocument() const;
    // The cursor's next document into `doc`; false at the end. A document that cannot be
    // decoded gives true with the codec's message in `error`.
    bool ReadDocument(IBSONDocument& doc, std::string& error);
    // The reader thread's side of ReadDocument: the cursor's next document's bytes, undecoded.
    bool ReadBytes(std::string& bytes, std::string& error);
    // Decodes bytes ReadBytes gave into `doc`; the reason in `error` when they cannot be.
    static void DecodeDocument(std::string_view bytes, IBSONDocument& doc, std::string& error);
    IBSONDocument* FirstReadable() const;
    void SetCurrent(const Entry& entry);
    std::size_t CheckedColumn(int column) const;

    TMongoConnection* connection_;
    std::unique_ptr<TMongoWireQuery> cursor_;
    // The documents after the first batch, read ahead by a thread; stopped before the cursor
    // is used or freed on this thread.
    std::unique_ptr<TMongoReadAhead> cursorAhead_;
    bool aheadStarted_ = false;
    IBSONDocumentPtr aheadDocument_;
    IBSONDocumentPtr document_;
    // Documents of the first batch, read ahead; served before the cursor is read again.
    std::vector<Entry> firstBatch_;
    std::size_t batchPos_ = 0;
    // How many documents the first batch gave (those read further for the columns not counted).
    int readAheadCount_ = 0;
    bool cursorDone_ = false;
    // The current document; nullptr when it could not be read (rowError_ says why).
    IBSONDocument* current_ = nullptr;
    std::string rowError_;
    int foundColumn_ = -1;
    // Per column, the element position where the last document had its key (FindNear).
    std::vector<std::int32_t> hints_;
    const Variant* foundValue_ = nullptr;
    int batchSize_ = kMongoReaderBatchSize;
    int readAhead_ = kMongoReaderBatchSize;
    // OpenFirst(n): the n documents read ahead are all there is; the cursor is not read again,
    // so a preview never fetches a batch it does not show.
    bool firstBatchOnly_ = false;
    int expectedCount_ = -1;
    std::vector<std::string> columns_;
    // Columns asked for by name; those the first document lacks follow its fields.
    std::vector<std::string> namedColumns_;
    std::vector<std::string> leftOut_;
    bool hasRecord_ = false;
    RegionalSettings settings_;
};

}  // namespace quarnel
