#pragma once
// Field discovery: reads a chosen part of a source (its first document, its first N documents,
// a random sample of N, or all of it) and returns the shape of what it read.
#include <cstdint>
#include <functional>
#include <string>

#include "source/FieldShape.h"
#include "source/SourceKind.h"

namespace quarnel {

class TMongoWire;

struct TDiscoverySettings {
    // 0: the first document that can be read (the columns a reader takes by itself); N > 0:
    // N documents; below 0: every document.
    int SampleSize = 0;
    // N documents picked at random by the server ($sample) instead of the first N.
    bool Random = false;
    bool operator==(const TDiscoverySettings&) const = default;
};

struct TDiscoveryResult {
    TFieldShape Root;  // Root.Count: documents read
    std::int64_t Unreadable = 0;
    // The documents the scan was to read (-1: not known).
    std::int64_t Expected = -1;
    bool Stopped = false;  // the progress callback asked to stop
    double Seconds = 0;
};

// Called every few thousand documents and once at the end with the documents read and the
// documents expected (-1: not known); returns false to stop the scan.
using TDiscoveryProgress = std::function<bool(std::int64_t done, std::int64_t expected)>;

// Reads the source the way a reader would ("Table": a whole collection named by
// "<collection>.find()"; "Query": a shell query text with its filter and projection).
// Errors of the server and the query text propagate.
TDiscoveryResult DiscoverFields(TMongoWire& wire, TSourceKind sourceKind,
                                const std::string& queryText, const TDiscoverySettings& settings,
                                const TDiscoveryProgress& progress = {});

}  // namespace quarnel
