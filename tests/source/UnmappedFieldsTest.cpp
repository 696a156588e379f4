// Counting the documents whose fields no column takes, and the report line of a run.
#include "source/UnmappedFields.h"

#include <gtest/gtest.h>

#include "mongo/bsonUtils.h"

namespace quarnel {
namespace {

void CountAll(TUnmappedFieldCounter& counter, const std::vector<std::string>& docs) {
    for (const std::string& json : docs) counter.Count(*JsonToBson(json));
}

// Names are matched exactly; a hidden _id in any letter case is no loss; each document counts
// once however many such fields it has; the report names the most frequent first.
TEST(UnmappedFieldsTest, CountsDocumentsAndNamesTheMostFrequentFields) {
    TUnmappedFieldCounter counter({"a", "B"}, true);
    CountAll(counter, {R"({"_id": 1, "a": 1, "B": 2})", R"({"_ID": 2, "a": 1, "b": 3, "c": 4})",
                       R"({"c": null, "a": 2})", R"({"d": [1], "c": {"x": 1}})"});
    EXPECT_EQ(counter.Documents(), 3);
    EXPECT_EQ(counter.Fields(),
              (std::vector<std::pair<std::string, std::int64_t>>{{"c", 3}, {"b", 1}, {"d", 1}}));
    EXPECT_EQ(counter.Report("events"),
              "3 documents of events carry fields that no column takes, not converted: c (3), "
              "b (1), d (1)");
    EXPECT_EQ(counter.Report("events", 2),
              "3 documents of events carry fields that no column takes, not converted: c (3), "
              "b (1) and 1 more");

    TUnmappedFieldCounter withId({"a"}, false);
    CountAll(withId, {R"({"_id": 1, "a": 1})"});
    EXPECT_EQ(withId.Report("one"),
              "1 document of one carries fields that no column takes, not converted: _id (1)");

    // A key "" at a position no document had before is answered for itself.
    TUnmappedFieldCounter empty({""}, true);
    CountAll(empty, {R"({"": 1})", R"({"": 2, "x": 3})"});
    TUnmappedFieldCounter notTaken({"a"}, true);
    CountAll(notTaken, {R"({"a": 1})", R"({"a": 2, "": 3})"});
    EXPECT_EQ(empty.Fields(), (std::vector<std::pair<std::string, std::int64_t>>{{"x", 1}}));
    EXPECT_EQ(notTaken.Fields(), (std::vector<std::pair<std::string, std::int64_t>>{{"", 1}}));

    TUnmappedFieldCounter none({"a"}, true);
    CountAll(none, {R"({"a": 1})", R"({})"});
    EXPECT_EQ(none.Documents(), 0);
    EXPECT_EQ(none.Report("x"), "");
}

}  // namespace
}  // namespace quarnel
