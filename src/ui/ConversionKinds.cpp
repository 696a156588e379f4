/*
 * Holds the table of the four conversion kinds and answers three lookups on it: the kind of a
 * convert type, the kind of a session file by its extension, and a window title built from a
 * convert type and a session file's name.
 */
#include "ui/ConversionKinds.h"

#include "util/MyIniFile.h"

namespace quarnel {

const TConversionKind kConversionKinds[4] = {
    {"Collection To Table", "Collection To Table Session", "MongoCollectionToTable", "uld",
     "Convert Collection To Table Session File (*.uld)|*.uld", "collection-to-table.html"},
    {"Query To Table", "Query To Table Session", "MongoQueryToTable", "ulq",
     "Convert Qeury To Table Session File (*.ulq)|*.ulq", "query-to-table.html"},
    {"Similar Collections To 1 Table", "Similar Collections To 1 Table Session",
     "MongoCollectionSetToTable", "uls",
     "Convert Similar Collection To 1 Table Session File (*.uls)|*.uls",
     "similar-collections.html"},
    {"Collections To Tables", "Collections To Tables Session", "MongoCollectionSetToTableSet",
     "ula", "Convert Collectoins To Tables Session File (*.ula)|*.ula",
     "collections-to-tables.html"},
};

// Walks the four entries in order and returns the first whose convertType matches by SameText; the
// result points into the static table, so it stays valid for the whole program.
const TConversionKind* ConversionKindOf(const std::string& convertType) {
    for (const TConversionKind& kind : kConversionKinds)
        if (SameText(convertType, kind.convertType)) return &kind;
    return nullptr;
}

// Takes the text after the last dot only when that dot lies after the last slash: "/home/u/s.ulq"
// gives "ulq" and index 1, while "/data/x.d/run" has its dot in a folder name and gives -1.
int ConversionKindOfFile(const std::string& fileName) {
    const auto dot = fileName.find_last_of('.');
    const auto slash = fileName.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -1;
    const std::string ext = fileName.substr(dot + 1);
    for (int i = 0; i < 4; ++i)
        if (SameText(ext, kConversionKinds[i].ext)) return i;
    return -1;
}

// An unknown convert type becomes its own title; for example "MongoQueryToTable" with
// "/home/u/q1.ulq" gives "Query To Table - q1.ulq".
std::string WizardTitle(const std::string& convertType, const std::string& sessionFile) {
    const TConversionKind* kind = ConversionKindOf(convertType);
    std::string title = kind ? kind->caption : convertType;
    if (!sessionFile.empty()) {
        const auto slash = sessionFile.find_last_of('/');
        title += " - " + (slash == std::string::npos ? sessionFile : sessionFile.substr(slash + 1));
    }
    return title;
}

const char* AnySessionFilter() {
    return "Session File (*.uld *.ulq *.uls *.ula)|*.uld;*.ulq;*.uls;*.ula";
}

}  // namespace quarnel
