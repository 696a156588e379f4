/*
 * Tests TTableStruct: reset to defaults, the date parser picked by database type, field type
 * naming, column typing from sample rows, detection of auto-detect date formats and the name lists
 * it holds. Each test runs under ISO regional settings set up by the fixture, so the separators
 * that typing depends on are fixed. One test stacks German settings on top to show the decimal
 * separator steering float detection.
 */
#include "rows/TableStruct.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "RegionalGuard.h"

namespace quarnel {
namespace {

using test::RegionalGuard;

class TableStructTest : public ::testing::Test {
  protected:
    // Built before each test body and destroyed after it, so every test starts from ISO settings
    // and the previous global settings come back afterwards.
    RegionalGuard FGuard{RegionalSettings::Iso()};
};

TEST_F(TableStructTest, ClearResetsEverything) {
    TTableStruct t;
    // A new structure loads by Replace, and Clear returns to Replace even after Append was set.
    EXPECT_EQ(t.LoadType, TLoadType::Replace);
    t.Schema = "main";
    t.Table = "t";
    t.UpdateKey = "id";
    t.LoadType = TLoadType::Append;
    t.SetFieldNames({"a", "b"});
    t.AllFieldNames.Add("a");
    t.FieldDBTypes.SetValue("a", "INTEGER");
    t.FieldTypes["a"] = TFieldType::ftInteger;
    t.DateFormats.SetValue("a", "auto detect");
    t.NullValues.SetValue("a", "none");
    t.NumericFields.Add("a");
    t.Clear();
    EXPECT_EQ(t.LoadType, TLoadType::Replace);
    EXPECT_TRUE(t.Schema.empty() && t.Table.empty() && t.UpdateKey.empty());
    EXPECT_TRUE(t.FieldNames.Empty() && t.AllFieldNames.Empty() && t.NumericFields.Empty());
    EXPECT_TRUE(t.FieldDBTypes.Empty() && t.DateFormats.Empty() && t.NullValues.Empty());
    EXPECT_TRUE(t.FieldTypes.empty());
}

TEST_F(TableStructTest, SetDBTypeChoosesTheParser) {
    TTableStruct t;
    EXPECT_EQ(t.DBType(), "");
    // With no database type the generic parser is used; setting the empty type again at the end
    // returns to it.
    EXPECT_EQ(t.DateParser().ClassName(), "TDateFormatParser");
    t.SetDBType("Sqlite");
    EXPECT_EQ(t.DBType(), "Sqlite");
    EXPECT_EQ(t.DateParser().ClassName(), "TSqliteDateFormatParser");
    try {
        t.SetDBType("Oracle");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The missing class name is built from the type: "Oracle" gives
        // UOracleDateFormatParser.TOracleDateFormatParser, and the message text is pinned exactly.
        EXPECT_STREQ(e.what(),
                     "Can not find class type: UOracleDateFormatParser.TOracleDateFormatParser");
    }
    // A failed lookup leaves the structure as it was.
    EXPECT_EQ(t.DBType(), "Sqlite");
    EXPECT_EQ(t.DateParser().ClassName(), "TSqliteDateFormatParser");
    t.SetDBType("");
    EXPECT_EQ(t.DateParser().ClassName(), "TDateFormatParser");
}

TEST_F(TableStructTest, FieldTypeNamesAndDateTimeFields) {
    TTableStruct t;
    t.SetFieldNames({"id", "when", "at", "name", "other"});
    t.FieldTypes["id"] = TFieldType::ftInteger;
    t.FieldTypes["when"] = TFieldType::ftDateTime;
    t.FieldTypes["at"] = TFieldType::ftTimeStamp;
    t.FieldTypes["name"] = TFieldType::ftString;
    // Names come in field order, and a field with no entry in FieldTypes is reported as ftUnknown.
    EXPECT_EQ(t.FieldTypeNames(),
              (std::vector<std::string>{"id=ftInteger", "when=ftDateTime", "at=ftTimeStamp",
                                        "name=ftString", "other=ftUnknown"}));
    EXPECT_TRUE(t.IsDateTimeField("when"));
    EXPECT_TRUE(t.IsDateTimeField("at"));
    EXPECT_FALSE(t.IsDateTimeField("id"));
    // A name that is no field is simply not a date-time field; no error is raised.
    EXPECT_FALSE(t.IsDateTimeField("missing"));
    // These date-time kinds are checked on the free function, since no field here uses them.
    for (TFieldType ft : {TFieldType::ftDate, TFieldType::ftTime, TFieldType::ftTimeStampOffset})
        EXPECT_TRUE(IsDateTimeFieldType(ft));
}

TEST_F(TableStructTest, NeedReadSourceSample) {
    TTableStruct t;
    // Only a date format of auto detect asks for a sample, matched without regard to letter case
    // ("Auto Detect" here); an explicit format never does.
    EXPECT_FALSE(t.NeedReadSourceSample());
    t.DateFormats.SetValue("a", "yyyy-mm-dd");
    EXPECT_FALSE(t.NeedReadSourceSample());
    t.DateFormats.SetValue("b", "Auto Detect");
    EXPECT_TRUE(t.NeedReadSourceSample());
}

TEST_F(TableStructTest, SampleTypesColumns) {
    struct Case {
        const char* what;
        std::vector<std::string> cells;
        TFieldType expected;
    };
    // 300 one-byte characters are over a 255-character string limit, so a column holding one such
    // value becomes memo.
    const std::string longText(300, 'x');
    // 256 UTF-16 units, 512 bytes: the limit counts characters, not bytes.
    std::string cyrillic256;
    for (int i = 0; i < 256; ++i) cyrillic256 += "\xD0\x96";
    std::string cyrillic255;
    for (int i = 0; i < 255; ++i) cyrillic255 += "\xD0\x96";
    // "N/A" in any letter case and empty cells are skipped when typing, so they neither spoil an
    // integer column nor give a type; a column of nothing else falls back to string.
    const Case cases[] = {
        {"integers with N/A and empty", {"12", "N/A", "", "7"}, TFieldType::ftInteger},
        {"integer and float", {"12", "7.5"}, TFieldType::ftFloat},
        // Whole numbers beyond 32 bits stay whole: a double column would round them.
        {"integers beyond 32 bits", {"12", "9007199254740993"}, TFieldType::ftInteger},
        {"64-bit limits", {"9223372036854775807", "-9223372036854775808"}, TFieldType::ftInteger},
        {"beyond 64 bits", {"12", "9223372036854775808"}, TFieldType::ftFloat},
        {"only N/A and empty", {"n/a", "", "N/A"}, TFieldType::ftString},
        {"one long value", {"1", longText, "2"}, TFieldType::ftMemo},
        {"256 characters", {cyrillic256}, TFieldType::ftMemo},
        {"255 characters", {cyrillic255}, TFieldType::ftString},
        {"dates", {"2020-05-17 10:30:45", "2020-05-18 11:00:00"}, TFieldType::ftDateTime},
        {"dates with fractions", {"2020-05-17T10:30:45.123Z"}, TFieldType::ftTimeStamp},
        {"yyyymm numbers", {"202005", "202006"}, TFieldType::ftInteger},
        {"yymmdd numbers", {"200517"}, TFieldType::ftInteger},
        {"excel-like numbers", {"45000", "12"}, TFieldType::ftInteger},
        {"text", {"abc", "12"}, TFieldType::ftString},
        {"comma decimal under point locale", {"7,5"}, TFieldType::ftString},
        // Digits after a leading zero are codes: a numeric column would drop the zero.
        {"zip codes", {"04217", "10115"}, TFieldType::ftString},
        {"a signed leading zero", {"12", "-007"}, TFieldType::ftString},
        {"zero itself and zero point five", {"0", "0.5", "-0"}, TFieldType::ftFloat},
    };
    // Each case gets a fresh structure with one field, and every cell becomes a one-column sample
    // row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTableStruct t;
        t.SetFieldNames({"f"});
        TSamples samples;
        for (const auto& cell : c.cells) samples.push_back({cell});
        t.ReadSourceSampleForFieldTypes(samples);
        // Type names are compared rather than enum values, so a failure prints readable names.
        EXPECT_EQ(FieldTypeName(t.FieldType("f")), FieldTypeName(c.expected));
    }
}

TEST_F(TableStructTest, FloatColumnsFollowTheDecimalSeparator) {
    RegionalGuard german(test::GermanSettings());
    TSamples samples = {{"7,5"}, {"12"}};
    // Under comma-decimal settings "7,5" is a float and keeps the column from being integer, while
    // "7.5" is not taken as a float.
    EXPECT_TRUE(IsFloatColumn(samples, 0));
    EXPECT_FALSE(IsIntegerColumn(samples, 0));
    EXPECT_FALSE(IsFloatColumn({{"7.5"}}, 0));
}

TEST_F(TableStructTest, SampleTypingOfSeveralFieldsAndEmptySample) {
    TTableStruct t;
    t.SetFieldNames({"a", "b"});
    // An empty sample gives every field ftString.
    t.ReadSourceSampleForFieldTypes({});
    EXPECT_EQ(t.FieldType("a"), TFieldType::ftString);
    EXPECT_EQ(t.FieldType("b"), TFieldType::ftString);
    // Each field is typed from its own column index: "1","2" is integer, "x","y" stays string.
    t.ReadSourceSampleForFieldTypes({{"1", "x"}, {"2", "y"}});
    EXPECT_EQ(t.FieldType("a"), TFieldType::ftInteger);
    EXPECT_EQ(t.FieldType("b"), TFieldType::ftString);
}

TEST_F(TableStructTest, FieldIndexMessages) {
    TTableStruct t;
    t.SetFieldNames({"a", "b", "c"});
    try {
        t.ReadSourceSampleForFieldTypes({{"1", "2"}});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // Field c has index 2 but the rows have 2 columns, so 2 is compared with 2 - 1 = 1; the
        // message, double space included, is pinned.
        EXPECT_STREQ(e.what(),
                     "TTableStruct.ReadSourceSampleForFieldTypes, FieldName: c FieldIndex: 2 >  "
                     "Source Column Count: 2 - 1");
    }
    // Giving c an auto-detect format makes it a field ReadSourceSample works on, and that method
    // then fails with the same message shape naming itself.
    t.DateFormats.SetValue("c", "auto detect");
    try {
        t.ReadSourceSample({{"1", "2"}});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "TTableStruct.ReadSourceSample, FieldName: c FieldIndex: 2 >  Source Column "
                     "Count: 2 - 1");
    }
}

TEST_F(TableStructTest, ReadSourceSampleDetectsDestinationFormats) {
    TTableStruct t;
    // With the Sqlite parser, "5/17/2020" and "6/1/2020" yield mm/dd/yyyy, while "seen" holds only
    // N/A and empty and gets the default yyyy-mm-dd hh24:mi:ss; the explicit dd/mm/yyyy is left
    // alone.
    t.SetDBType("Sqlite");
    t.SetFieldNames({"id", "born", "seen", "fixed"});
    t.DateFormats.SetValue("born", "Auto Detect");
    t.DateFormats.SetValue("seen", "auto detect");
    t.DateFormats.SetValue("fixed", "dd/mm/yyyy");
    t.DateFormats.SetValue("gone", "auto detect");
    const TSamples samples = {{"1", "5/17/2020", "N/A", "x"}, {"2", "6/1/2020", "", "y"}};
    t.ReadSourceSample(samples);
    EXPECT_EQ(t.DateFormats.Values("born"), "mm/dd/yyyy");
    EXPECT_EQ(t.DateFormats.Values("seen"), "yyyy-mm-dd hh24:mi:ss");
    EXPECT_EQ(t.DateFormats.Values("fixed"), "dd/mm/yyyy");
    // A name that is not a field is detected over no cells.
    EXPECT_EQ(t.DateFormats.Values("gone"), "yyyy-mm-dd hh24:mi:ss");
    // Every auto-detect format was replaced, so no sample is needed any more.
    EXPECT_FALSE(t.NeedReadSourceSample());
    // Nothing happens for an empty sample.
    t.DateFormats.SetValue("born", "auto detect");
    t.ReadSourceSample({});
    EXPECT_EQ(t.DateFormats.Values("born"), "auto detect");
}

TEST_F(TableStructTest, Lists) {
    TNameValueList l;
    l.SetValue("Name", "1");
    l.SetValue("other", "2");
    l.SetValue("NAME", "3");
    // Names match regardless of letter case: "NAME" overwrites the value of "Name" but keeps its
    // first spelling at index 0.
    EXPECT_EQ(l.Count(), 2u);
    EXPECT_EQ(l.Values("name"), "3");
    EXPECT_EQ(l.Name(0), "Name");
    EXPECT_EQ(l.Values("missing"), "");
    l.Remove("name");
    // Removing the first entry moves "other" to index 0.
    EXPECT_EQ(l.IndexOfName("other"), 0);
    EXPECT_EQ(l.Lines(), (std::vector<std::string>{"other=2"}));

    // TNameList keeps duplicates, and IndexOf matches letter case exactly, returns the first match
    // and gives -1 for none.
    TNameList n{"a", "B", "a"};
    EXPECT_EQ(n.Count(), 3u);
    EXPECT_EQ(n.IndexOf("a"), 0);
    EXPECT_EQ(n.IndexOf("b"), -1);
    EXPECT_EQ(n.IndexOf("B"), 1);
}

TEST_F(TableStructTest, TableAndFieldInfoDefaults) {
    TFieldInfo f;
    EXPECT_TRUE(f.Name.empty() && f.Type.empty() && f.DefaultValue.empty());
    EXPECT_FALSE(f.NotNull || f.PrimaryKey || f.AutoIncrement);
    TTableInfo info;
    info.FieldNames.Add("id");
    info.PrimaryKey.SetValue("id", "true");
    // PrimaryKey is a name/value list, so "ID" finds the value stored under "id".
    EXPECT_EQ(info.PrimaryKey.Values("ID"), "true");
}

}  // namespace
}  // namespace quarnel
