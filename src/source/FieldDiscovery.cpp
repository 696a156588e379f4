/*
 * Scans the documents of a collection or query over the wire and hands each one's encoded bytes to
 * a TShapeCollector, which builds the field tree returned in TDiscoveryResult. A sample size of 0
 * stops at the first readable document. A positive size reads that many, capped by the query's own
 * .limit(n), and with Random draws them through an aggregation $sample. Progress is reported every
 * kProgressEvery documents, and a false answer ends the scan early.
 */
#include "source/FieldDiscovery.h"

#include <algorithm>
#include <chrono>

#include "log/Log.h"
#include "mongo/bsonDoc.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "source/MongoUtil.h"

namespace quarnel {
namespace {

constexpr int kProgressEvery = 4096;
constexpr int kBatch = 1000;
constexpr int kGetMoreBatch = 10000;

// A document that keeps a view of its encoded bytes instead of decoding them; the view is
// valid until the cursor reads its next batch.
class TRawDocument final : public IBSONDocument {
  public:
    // Points into the cursor's batch, so it must be used before the next Next call.
    std::string_view Bytes;

    // The collector reads only Bytes, so the other members answer as empty or do nothing.
    Variant Get_Item(std::string_view) override { return Variant::Null(); }
    const Variant* Find(std::string_view) override { return nullptr; }
    void Set_Item(std::string_view, const Variant&) override {}
    TKeyValueList ToVarArray() override { return {}; }
    void Clear() override { Bytes = {}; }
    bool IsDirty() const override { return false; }
    void Save(std::string&, bool) override {}
    // Reads the little-endian 32-bit length prefix, rejects a length below 5 or past the remaining
    // data, keeps that span and moves the stream to the next document.
    void Load(TReadStream& stream) override {
        const std::string_view rest = stream.data.substr(stream.position);
        if (rest.size() < 4) throw EBSONException("Less BSON data than declared");
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(rest[i]);
        if (n < 5 || n > rest.size()) throw EBSONException("Less BSON data than declared");
        Bytes = rest.substr(0, n);
        stream.position += n;
    }
};

// Empty query or fields text gives an empty document, meaning no filter or projection.
IBSONDocumentPtr ParseOrEmpty(const std::string& json) {
    return json.empty() ? NewDocument() : JsonToBson(json);
}

// True when ForEachElement visits no element.
bool IsEmptyDocument(const IBSONDocumentPtr& doc) {
    bool empty = true;
    doc->ForEachElement([&](std::string_view, const Variant&) { empty = false; });
    return empty;
}

}  // namespace

TDiscoveryResult DiscoverFields(TMongoWire& wire, TSourceKind sourceKind,
                                const std::string& queryText, const TDiscoverySettings& settings,
                                const TDiscoveryProgress& progress) {
    const auto started = std::chrono::steady_clock::now();
    TLogger& log = TLog::Global();
    std::string collection;
    IBSONDocumentPtr filter = NewDocument();
    IBSONDocumentPtr projection = NewDocument();
    // A Table source reads the whole collection, with no filter or projection.
    const bool whole = sourceKind == TSourceKind::Table;
    if (whole) {
        collection = SourceCollectionName(sourceKind, queryText);
    } else {
        const TMongoQueryParts parts = SplitQueryText(queryText);
        collection = CollectionFromQueryText(queryText);
        filter = ParseOrEmpty(parts.queryJson);
        projection = ParseOrEmpty(parts.fieldsJson);
    }
    log.Debug("FieldDiscovery: " + queryText + ", sample size " +
              std::to_string(settings.SampleSize) + (settings.Random ? ", random" : ""));

    TDiscoveryResult result;
    // 0 and negative sizes read without a count; size 0 instead stops after the first readable
    // document. Size 2500 with a query's .limit(300) gives a limit of 300.
    std::int64_t limit =
        settings.SampleSize == 0 ? -1 : (settings.SampleSize > 0 ? settings.SampleSize : -1);
    // A query's .limit(n) ends the documents a conversion reads: the scan reads no further.
    const std::int64_t queryLimit = whole ? 0 : LimitFromQueryText(queryText);
    if (queryLimit > 0 && settings.SampleSize != 0)
        limit = limit < 0 ? queryLimit : std::min(limit, queryLimit);
    // For a whole collection, the expected total is the server's count, capped by the limit.
    if (settings.SampleSize != 0 && whole) {
        const std::int64_t count = wire.CollectionCount(collection);
        result.Expected = limit > 0 ? std::min(limit, count) : count;
    } else if (limit > 0) {
        result.Expected = limit;
    }

    TMongoWireQuery cursor(wire);
    // Size 0 asks for one document per batch. A limit of 300 gives batches of 300, and later
    // batches take at least kGetMoreBatch.
    const int batch = limit > 0 ? static_cast<int>(std::min<std::int64_t>(limit, kBatch))
                                : (settings.SampleSize == 0 ? 1 : kBatch);
    cursor.NumberToReturn = batch;
    cursor.GetMoreBatchSize = settings.SampleSize == 0 ? batch : std::max(batch, kGetMoreBatch);
    // $match precedes $limit, so the query's limit counts matching documents as a find would.
    // $sample then draws from those, and $project shapes the result last.
    if (settings.Random && settings.SampleSize > 0) {
        std::vector<Variant> stages;
        if (!IsEmptyDocument(filter)) stages.push_back(Variant(BuildDocument({"$match", filter})));
        if (queryLimit > 0)
            stages.push_back(Variant(BuildDocument({"$limit", Variant(queryLimit)})));
        stages.push_back(Variant(BuildDocument(
            {"$sample", Variant(BuildDocument({"size", Variant(std::int64_t(limit))}))})));
        if (!IsEmptyDocument(projection))
            stages.push_back(Variant(BuildDocument({"$project", projection})));
        cursor.Aggregate(collection, Variant::Array(varDocument, std::move(stages)));
    } else {
        cursor.Query(collection, filter, 0, projection);
    }

    TShapeCollector collector;
    const auto raw = std::make_shared<TRawDocument>();
    std::int64_t read = 0;
    while (limit < 0 || read < limit) {
        if (!cursor.Next(raw.get())) break;
        ++read;
        // False for a document the collector could not read. Such a document still counts toward
        // read and the limit.
        const bool readable = collector.AddDocument(raw->Bytes);
        // The first document that can be read is all a plain sample takes.
        if (settings.SampleSize == 0 && readable) break;
        if (progress && read % kProgressEvery == 0 && !progress(read, result.Expected)) {
            result.Stopped = true;
            break;
        }
    }
    // A cursor left open is closed by the server when the query object goes.
    result.Unreadable = collector.Unreadable();
    result.Root = collector.TakeRoot();
    result.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A final report gives the closing count, unless the callback itself stopped the scan.
    if (progress && !result.Stopped) progress(read, result.Expected);
    log.Debug("FieldDiscovery: " + std::to_string(result.Root.Count) + " documents, " +
              std::to_string(result.Root.Fields.size()) + " top-level fields");
    return result;
}

}  // namespace quarnel
