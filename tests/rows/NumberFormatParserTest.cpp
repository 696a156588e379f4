/*
 * Tests how the number format parser classifies a text and rewrites it for a parameter (DB) or for
 * statement text (SQL). Each parser is built with a decimal separator, which affects both how
 * comma texts are detected and which separator DB targets get. Normalize takes a column format
 * detected from one value and applies it to later values.
 */
#include "rows/NumberFormatParser.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "RegionalGuard.h"

namespace quarnel {
namespace {

using NF = TNumberFormat;

// Under a point separator, 1,234 reads as a thousands group. A zero whole part as in 0,123, other
// comma decimals, the grouped 1.234,56 or a trailing minus pick nfNethedland, and a comma
// separator turns 1,234 into nfNethedland too. Hex needs upper-case letters and no leading space.
TEST(NumberFormatParserTest, DetectFormat) {
    struct Case {
        const char* text;
        char separator;
        NF expected;
    };
    const Case cases[] = {
        {"0,5", '.', NF::nfNethedland},
        {"1,25", '.', NF::nfNethedland},
        {"1.234,56", '.', NF::nfNethedland},
        {"12-", '.', NF::nfNethedland},
        {"0,123", '.', NF::nfNethedland},
        {"1,234", '.', NF::nfNormal},
        {"1,234", ',', NF::nfNethedland},
        {"1,2,3", '.', NF::nfNormal},
        {"5,", '.', NF::nfNormal},
        {"true", '.', NF::nfBoolean},
        {" Yes ", '.', NF::nfBoolean},
        {"N", '.', NF::nfBoolean},
        {"\xE6\x98\xAF", '.', NF::nfBoolean},
        {"\xE5\x90\xA6", '.', NF::nfBoolean},
        {"1A", '.', NF::nfHex},
        {"FF", '.', NF::nfHex},
        {"ff", '.', NF::nfNormal},
        {"123", '.', NF::nfNormal},
        // The exponent form of a number is never hexadecimal; other texts with an E are.
        {"1E15", '.', NF::nfNormal},
        {"3E20", '.', NF::nfNormal},
        {"1E", '.', NF::nfHex},
        {"E5", '.', NF::nfHex},
        {"1E1A", '.', NF::nfHex},
        {" 1A", '.', NF::nfNormal},
        {"$3.50", '.', NF::nfDollar},
        {" US$7", '.', NF::nfDollar},
        {"NumberInt(5)", '.', NF::nfNumberInt},
        {"NumberLong(99)", '.', NF::nfNumberLong},
        {"", '.', NF::nfNormal},
    };
    for (const auto& c : cases) {
        TNumberFormatParser p(c.separator);
        EXPECT_EQ(NumberFormatName(p.DetectFormat(c.text)), NumberFormatName(c.expected))
            << "'" << c.text << "' with separator " << c.separator;
    }
}

// Each text is classified by itself and then normalised. Hex becomes decimal (1A is 26), boolean
// words become 1 or 0, and thousands groups and currency signs are dropped. A trailing minus moves
// to the front, and one pair of surrounding quotes is removed, with doubled inner quotes
// collapsed.
TEST(NumberFormatParserTest, NormalizeDetectedTexts) {
    struct Case {
        const char* text;
        char separator;
        const char* target;
        const char* expected;
    };
    const Case cases[] = {
        {"1,234", '.', "DB", "1234"},
        {"1,5", '.', "DB", "1.5"},
        {"1.234,56", '.', "DB", "1234.56"},
        {"12-", '.', "DB", "-12"},
        {"1.234,5-", '.', "DB", "-1234.5"},
        {"$3.50", '.', "DB", "3.50"},
        {"US$7", '.', "DB", "7"},
        {"NumberLong(99)", '.', "DB", "99"},
        {"NumberInt(5)", '.', "SQL", "5"},
        {"1A", '.', "DB", "26"},
        {"7FFFFFFFFFFFFFFF", '.', "DB", "9223372036854775807"},
        {"yes", '.', "DB", "1"},
        {"no", '.', "DB", "0"},
        {"\xE6\x98\xAF", '.', "DB", "1"},
        {"'42'", '.', "DB", "42"},
        {"\"4\"\"2\"", '.', "SQL", "4\"2"},
        {" 42 ", '.', "SQL", "42"},
        {"ff", '.', "DB", "ff"},
        // Comma as the decimal separator of the settings.
        {"1.5", ',', "DB", "1,5"},
        {"1,5", ',', "DB", "1,5"},
        // Statement text always gets a point.
        {"1,5", ',', "SQL", "1.5"},
        {"1,5", '.', "SQL", "1.5"},
        {"1.5", ',', "SQL", "1.5"},
        // Another separator of the settings replaces the point for parameters only.
        {"1.5", ';', "DB", "1;5"},
        {"1.5", ';', "SQL", "1.5"},
    };
    for (const auto& c : cases) {
        TNumberFormatParser p(c.separator);
        EXPECT_EQ(p.Normalize(c.text, p.DetectFormat(c.text), c.target), c.expected)
            << "'" << c.text << "' with separator " << c.separator << " for " << c.target;
    }
}

// Under nfNethedland taken from 0,5, the text 1,234 is a decimal and becomes 1.234. With no column
// format, the same pattern is a thousands group and becomes 1000.
TEST(NumberFormatParserTest, FormatOfTheFirstValueAppliesToTheColumn) {
    TNumberFormatParser p('.');
    NF column = p.DetectFormat("0,5");
    EXPECT_EQ(p.Normalize("1,234", column, "DB"), "1.234");
    EXPECT_EQ(p.Normalize("7", NF::nfUndefined, "DB"), "7");
    EXPECT_EQ(p.Normalize("1,000", NF::nfUndefined, "DB"), "1000");
    // A later plain value of a NumberInt or dollar column keeps its digits.
    EXPECT_EQ(p.Normalize("5", NF::nfNumberInt, "DB"), "5");
    EXPECT_EQ(p.Normalize("NumberLong(7)", NF::nfNumberLong, "SQL"), "7");
    EXPECT_EQ(p.Normalize("12", NF::nfNumberLong, "SQL"), "12");
    EXPECT_EQ(p.Normalize("3.5", NF::nfDollar, "DB"), "3.5");
    // A hexadecimal column still reads an exponent form as the number it is.
    EXPECT_EQ(p.Normalize("1E15", NF::nfHex, "DB"), "1E15");
    EXPECT_EQ(p.Normalize("1E1A", NF::nfHex, "DB"), "7706");
}

// Seventeen hex digits need more than 64 bits, so Normalize throws std::invalid_argument.
TEST(NumberFormatParserTest, HexTooLongFails) {
    TNumberFormatParser p('.');
    EXPECT_THROW(p.Normalize("1FFFFFFFFFFFFFFFF", NF::nfHex, "DB"), std::invalid_argument);
}

// A parser built without a separator takes it from the current regional settings, here the German
// comma.
TEST(NumberFormatParserTest, SeparatorFromSettings) {
    test::RegionalGuard german(test::GermanSettings());
    EXPECT_EQ(TNumberFormatParser().DecimalSeparator(), ',');
    EXPECT_EQ(NumberFormatName(NF::nfNethedland), "nfNethedland");
}

}  // namespace
}  // namespace quarnel
