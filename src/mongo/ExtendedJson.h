#pragma once
// Relaxed Extended JSON of decoded values: plain JSON for texts, booleans, finite numbers and
// nesting; the BSON types JSON has no form for as their "$" objects ({"$oid": ...},
// {"$date": ...}, {"$numberDecimal": ...}, ...), so that they read back as the types they were.
#include <string>

#include "mongo/Variant.h"

namespace quarnel {

// The value's source type (Variant::SourceType) picks its form; a value made in memory is
// written by its kind. Raises EJsonEncodeException for a kind JSON cannot hold.
std::string RelaxedExtendedJson(const Variant& value);
void AppendRelaxedExtendedJson(std::string& out, const Variant& value);

}  // namespace quarnel
