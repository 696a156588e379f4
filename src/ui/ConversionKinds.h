#pragma once
// The four conversion kinds as the menus name them, with their session file types and help
// pages. Free of Qt, so that titles and file types can be checked without a window.
#include <string>

namespace quarnel {

struct TConversionKind {
    const char* caption;         // "Collection To Table"
    const char* sessionCaption;  // "Collection To Table Session"
    const char* convertType;     // "MongoCollectionToTable"
    const char* ext;             // "uld"
    const char* filter;          // open-dialog filter
    const char* helpPage;        // "collection-to-table.html"
};
extern const TConversionKind kConversionKinds[4];

// The kind of a convert type; nullptr for an unknown type.
const TConversionKind* ConversionKindOf(const std::string& convertType);
// The index (0..3) of a session file's kind by its extension, -1 when none matches.
int ConversionKindOfFile(const std::string& fileName);

// The title of a wizard's pages: the kind's menu name, and for a session that has a file, a
// dash and the file's name without its folder.
std::string WizardTitle(const std::string& convertType, const std::string& sessionFile);

// The open-dialog filter that takes every kind of session file.
const char* AnySessionFilter();

}  // namespace quarnel
