#pragma once
// JSON text to BSON documents and back. The reader is tolerant: unquoted keys, the shell forms
// ISODate("...") and new Date(y, m, d). Numbers use "." as decimal separator whatever the
// regional settings, without touching any process-wide state.
#include <stdexcept>
#include <string>
#include <string_view>

#include "mongo/bsonDoc.h"

namespace quarnel {

class EJsonDecodeException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class EJsonEncodeException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A new document holding the members of the text's top-level object.
IBSONDocumentPtr JsonToBson(std::string_view json);
// Adds the members to an existing document: members already there are replaced, embedded
// documents already there are merged into.
void JsonToBson(std::string_view json, const IBSONDocumentPtr& document);

// Compact JSON text of the live members (no blanks).
std::string BsonToJson(const IBSONDocumentPtr& document);
// Appends that text to `out`.
void AppendBsonJson(std::string& out, const IBSONDocumentPtr& document);
// Compact JSON text of one value, as it appears inside BsonToJson's output.
std::string VariantToJson(const Variant& value);

// The text escaped for use between JSON double quotes.
std::string JsonEscape(std::string_view text);
// Appends the escaped text to `out`.
void AppendJsonEscaped(std::string& out, std::string_view text);

// General floating-point text: up to 15 significant digits, no trailing zeros, scientific form
// ("1.5E20", "1E-7") for large exponents and values below 0.00001.
std::string FloatToStrGeneral(double value, char decimalSeparator = '.');
// Whether that text reads back as `value` itself: a finite value whose shortest decimal form has
// at most 15 significant digits and at most 15 after the point (other values may be refused),
// and not -0, whose text "0" reads back as +0.
bool FloatTextNamesValue(double value);

}  // namespace quarnel
