/*
 * Checks how a field-kind type map turns "ft..." kind names into SQL column types once a target
 * kind is selected. It also checks that the configured default field type overrides the string
 * type only. A further check has the table-create helper map "name=kind" entries in order. The
 * fixture restores the default global configuration after each test.
 */
#include "tables/FieldKindTypeMap.h"

#include <gtest/gtest.h>

#include "util/AppConfig.h"

namespace quarnel {
namespace {

class FieldKindTypeMapTest : public ::testing::Test {
  protected:
    // DefaultFieldType is global config, so it is reset here to keep one test's setting from
    // changing another's mappings.
    void TearDown() override { SetAppConfig(TAppConfig{}); }
};

TEST_F(FieldKindTypeMapTest, SqliteTypesForFieldKinds) {
    TFieldKindTypeMap map;
    EXPECT_EQ(map.MapType("ftString"), "");  // nothing selected
    // Selected here as "SQLite" and below as "Sqlite"; both spellings are expected to give the
    // same mapping.
    map.SelectKind("SQLite");
    // ftSmallint and ftCurrency are expected to map to the same varchar(255) as ftString.
    const std::pair<const char*, const char*> cases[] = {
        {"ftString", "varchar(255)"},   {"ftMemo", "text"},
        {"ftInteger", "integer"},       {"ftFloat", "double"},
        {"ftDateTime", "datetime"},     {"ftTimeStamp", "timestamp"},
        {"ftLargeint", "bigint"},       {"ftWideString", "vargraphic(255)"},
        {"ftSmallint", "varchar(255)"}, {"ftCurrency", "varchar(255)"},
        {"ftBoolean", "boolean"},
    };
    for (const auto& [kind, type] : cases) EXPECT_EQ(map.MapType(kind), type) << kind;
    // Selecting a kind with no table empties every mapping again.
    map.SelectKind("Oracle");
    EXPECT_EQ(map.MapType("ftString"), "");
}

TEST_F(FieldKindTypeMapTest, DefaultFieldTypeReplacesOnlyTheStringType) {
    TAppConfig config;
    config.DefaultFieldType = "TEXT";
    // Set before the map is constructed.
    SetAppConfig(config);
    TFieldKindTypeMap map;
    map.SelectKind("Sqlite");
    EXPECT_EQ(map.MapType("ftString"), "TEXT");
    EXPECT_EQ(map.MapType("ftInteger"), "integer");
}

TEST_F(FieldKindTypeMapTest, MapColumnsKeepsOrderAndNames) {
    TTableCreateHelper helper;
    // "x=y=ftInteger" expects the column "x=y", so the kind is taken after the last '='. Dotted
    // names such as "a.b" are kept whole.
    helper.MapColumns({"name=ftString", "age=ftInteger", "score=ftFloat", "created=ftDateTime",
                       "notes=ftMemo", "a.b=ftTimeStamp", "x=y=ftInteger"},
                      "Sqlite");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"name", "varchar(255)"}, {"age", "integer"}, {"score", "double"},
        {"created", "datetime"},  {"notes", "text"},  {"a.b", "timestamp"},
        {"x=y", "integer"}};
    EXPECT_EQ(helper.MappedList, expected);
}

}  // namespace
}  // namespace quarnel
