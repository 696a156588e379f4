/*
 * Checks TMyIniFile against files written byte by byte into a temporary folder. It covers how
 * values are read (trimming, quote stripping, case-insensitive names, the first match winning) and
 * how writes edit the file in place with CRLF line ends while keeping unknown lines. It also
 * covers how names and values that would change the file's structure are refused or quoted, and
 * how UTF-16 and UTF-8 marked files are read and kept. TMemorySettingsFiles holds file contents in
 * memory in place of the disk while it lives. The bar, delimited and line-break encodings are
 * checked on their own and through the file.
 */
#include "util/MyIniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "support/TempDir.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Each test gets a fresh TempDir. Path() names the same s.ini on every call, so several TMyIniFile
// objects in one test share one file.
class MyIniFileTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir.file("s.ini"); }
    TempDir dir;
};

TEST_F(MyIniFileTest, ReadsValuesWithTheTextRules) {
    // Worked rules: Plain is trimmed on both sides. A matching pair of double or single quotes is
    // stripped, keeping the spaces inside. A mismatched pair or a lone quote stays as written, and
    // so do inner quotes. Key names are trimmed. Dup and dup are the same key and the first one
    // wins. Only the first '=' splits, so Eq reads a=b. A key before any section is never found.
    WriteFileBytes(Path(),
                   "orphan=before any section\r\n"
                   "[Convert]\r\n"
                   "Plain=  some text  \r\n"
                   "Double=\"  quoted  \"\r\n"
                   "Single='x'\r\n"
                   "Mixed=\"x'\r\n"
                   "OneQuote=\"\r\n"
                   "Inner=a \"b\" c\r\n"
                   "  Spaced Name  = v\r\n"
                   "Dup=first\r\n"
                   "dup=second\r\n"
                   "Eq=a=b\r\n"
                   "[Other]\r\n"
                   "Plain=other\r\n");
    TMyIniFile ini(Path());
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Convert", "Plain", "some text"},   {"convert", "PLAIN", "some text"},
        {"Convert", "Double", "  quoted  "}, {"Convert", "Single", "x"},
        {"Convert", "Mixed", "\"x'"},        {"Convert", "OneQuote", "\""},
        {"Convert", "Inner", "a \"b\" c"},   {"Convert", "Spaced Name", "v"},
        {"Convert", "DUP", "first"},         {"Convert", "Eq", "a=b"},
        {"Other", "plain", "other"},         {"Convert", "Missing", "dflt"},
        {"NoSection", "Plain", "dflt"},      {"Convert", "orphan", "dflt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected)
            << c.section << "/" << c.key;
    }
}

// 0xFFFFFFFF is taken as a 32-bit pattern and reads -1. Decimal 2147483648, one above INT32_MAX,
// falls back to the default, while -2147483648 is accepted. The quotes around "7" are stripped
// before parsing.
TEST_F(MyIniFileTest, ReadsIntegersAndBooleans) {
    WriteFileBytes(Path(),
                   "[S]\nDec=42\nNeg=-17\nHex=0x1F\nHexBig=0xFFFFFFFF\nBad=12a\nEmpty=\n"
                   "Huge=2147483648\nMin=-2147483648\nQuoted=\"7\"\nZero=0\n");
    TMyIniFile ini(Path());
    EXPECT_EQ(ini.ReadInteger("S", "Dec", 5), 42);
    EXPECT_EQ(ini.ReadInteger("S", "Neg", 5), -17);
    EXPECT_EQ(ini.ReadInteger("S", "Hex", 5), 31);
    EXPECT_EQ(ini.ReadInteger("S", "HexBig", 5), -1);
    EXPECT_EQ(ini.ReadInteger("S", "Bad", 5), 5);
    EXPECT_EQ(ini.ReadInteger("S", "Empty", 5), 5);
    EXPECT_EQ(ini.ReadInteger("S", "Huge", 5), 5);
    EXPECT_EQ(ini.ReadInteger("S", "Min", 5), INT32_MIN);
    EXPECT_EQ(ini.ReadInteger("S", "Quoted", 5), 7);
    EXPECT_EQ(ini.ReadInteger("S", "Missing", 5), 5);
    // A nonzero integer reads true and 0 reads false. The unparsable "12a" gives true here, the
    // same as the default passed.
    EXPECT_TRUE(ini.ReadBool("S", "Dec", false));
    EXPECT_FALSE(ini.ReadBool("S", "Zero", true));
    EXPECT_TRUE(ini.ReadBool("S", "Bad", true));
    EXPECT_FALSE(ini.ReadBool("S", "Missing", false));
}

TEST_F(MyIniFileTest, LfFilesAndSectionLists) {
    // An LF-only file parses like a CRLF one. [b] answers to "B", and the second [a] is neither
    // listed again nor consulted. K1 duplicates k1, so ReadSection lists it once.
    WriteFileBytes(Path(), "[A]\nk1=1\nK1=dup\nk2=2\n[b]\n[a]\nk3=3\n");
    TMyIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("A", "k2"), "2");
    EXPECT_TRUE(ini.SectionExists("B"));
    EXPECT_FALSE(ini.SectionExists("C"));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(ini.ReadSection("a"), (std::vector<std::string>{"k1", "k2"}));
    // The second [a] is not the section that is read.
    EXPECT_EQ(ini.ReadString("A", "k3", "none"), "none");
}

// The whole file is written back with CRLF ends, keeping the comment, the unknown key and the
// blank line. The updated key keeps its spelling A. New goes after the section's last key and
// before the blank line, the bool is written as 1, and a new section goes at the end.
TEST_F(MyIniFileTest, WritesInPlaceAndKeepsEverythingElse) {
    WriteFileBytes(Path(), "; note\n[Convert]\nA=1\nUnknown=keep\n\n[SourceDB]\nHost=h\n");
    TMyIniFile ini(Path());
    ini.WriteString("convert", "a", "2");    // existing line, updated in place
    ini.WriteString("Convert", "New", "n");  // appended after the section's last line
    ini.WriteInteger("Extra", "Count", -3);  // new section at the end
    ini.WriteBool("SourceDB", "Flag", true);
    EXPECT_EQ(ReadFileBytes(Path()),
              "; note\r\n[Convert]\r\nA=2\r\nUnknown=keep\r\nNew=n\r\n\r\n[SourceDB]\r\n"
              "Host=h\r\nFlag=1\r\n[Extra]\r\nCount=-3\r\n");
}

// A missing file reads as empty and is created by the first write.
TEST_F(MyIniFileTest, CreatesAMissingFile) {
    TMyIniFile ini(Path());
    EXPECT_FALSE(ini.SectionExists("S"));
    ini.WriteString("S", "K", "v");
    EXPECT_EQ(ReadFileBytes(Path()), "[S]\r\nK=v\r\n");
}

TEST_F(MyIniFileTest, WriteToAMissingFolderRaises) {
    // The folder is not created on write, so the write throws runtime_error.
    TMyIniFile ini(dir.file("no/such/folder/s.ini"));
    EXPECT_THROW(ini.WriteString("S", "K", "v"), std::runtime_error);
}

// Each write starts from the file's current contents, so three writers taking turns leave all
// three keys, in write order.
TEST_F(MyIniFileTest, SeesChangesMadeThroughAnotherObject) {
    TMyIniFile first(Path());
    TMyIniFile second(Path());
    first.WriteString("S", "A", "1");
    second.WriteString("S", "B", "2");
    first.WriteString("S", "C", "3");
    TMyIniFile reader(Path());
    EXPECT_EQ(reader.ReadSection("S"), (std::vector<std::string>{"A", "B", "C"}));
}

// Refused: a line break in a value, '=' in a key, a line break in a section name, and a key
// starting with '['. The final check shows that nothing was written.
TEST_F(MyIniFileTest, RefusesLineBreaksAndNamesThatChangeTheStructure) {
    TMyIniFile ini(Path());
    EXPECT_THROW(ini.WriteString("S", "K", "a\nB=injected"), std::runtime_error);
    EXPECT_THROW(ini.WriteString("S", "K=x", "v"), std::runtime_error);
    EXPECT_THROW(ini.WriteString("S\r\n[T]", "K", "v"), std::runtime_error);
    EXPECT_THROW(ini.WriteString("S", "[T]", "v"), std::runtime_error);
    EXPECT_EQ(ReadFileBytes(Path()), "");
}

TEST_F(MyIniFileTest, ValuesThatReadingWouldChangeAreWrittenInQuotes) {
    struct Case {
        std::string value;
        std::string line;  // as stored in the file
    };
    // A value is quoted only when reading it back would change it: leading or trailing whitespace
    // (including a trailing tab) would be trimmed, and an outer matching pair of quotes would be
    // stripped. "\"q\"" is therefore wrapped in one more pair, while a lone quote or a mismatched
    // pair is written bare because reading keeps it.
    const std::vector<Case> cases = {
        {"plain", "K=plain"},
        {"a b", "K=a b"},
        {"trailing ", "K=\"trailing \""},
        {" leading", "K=\" leading\""},
        {"name;;\xff\t", "K=\"name;;\xff\t\""},
        {" ", "K=\" \""},
        {"\"q\"", "K=\"\"q\"\""},
        {"'q'", "K=\"'q'\""},
        {"\"", "K=\""},
        {"\"q'", "K=\"q'"},
        {"", "K="},
    };
    for (const auto& c : cases) {
        TMyIniFile ini(Path());
        ini.WriteString("S", "K", c.value);
        EXPECT_EQ(ReadFileBytes(Path()), "[S]\r\n" + c.line + "\r\n") << c.value;
        EXPECT_EQ(TMyIniFile(Path()).ReadString("S", "K"), c.value) << c.line;
        // Removing the file lets each case start from nothing, so the expected line is the file's
        // only key line.
        std::filesystem::remove(Path());
    }
}

TEST_F(MyIniFileTest, SectionNamesMayHoldBrackets) {
    TMyIniFile ini(Path());
    // The section name holds ']' and '/' yet is written and found again, case-insensitively.
    ini.WriteString("Software\\Ostrane\\SqliteList\\/data/x]y.db", "Password", "p");
    EXPECT_EQ(ini.ReadString("software\\ostrane\\sqlitelist\\/data/x]y.db", "password"), "p");
}

TEST_F(MyIniFileTest, EraseSectionAndDeleteKey) {
    WriteFileBytes(Path(), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    TMyIniFile ini(Path());
    // DeleteKey removes just that line, and EraseSection removes the header and all its keys; both
    // match names case-insensitively.
    ini.DeleteKey("a", "X");
    ini.EraseSection("b");
    EXPECT_EQ(ReadFileBytes(Path()), "[A]\r\ny=2\r\n");
}

// Produces UTF-16LE bytes behind the little-endian byte order mark, low byte first, one code unit
// per char16_t.
std::string Utf16Le(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

TEST_F(MyIniFileTest, MemoryFilesFollowTheDiskRulesAndStayOffTheDisk) {
    TMemorySettingsFiles files;
    // Only one TMemorySettingsFiles may exist at a time; a second one throws logic_error.
    EXPECT_THROW(TMemorySettingsFiles(), std::logic_error);
    files.Put(Path(), Utf16Le(u"[S]\r\nA=\"1\"\r\n"));
    TMyIniFile first(Path());
    TMyIniFile second(Path());
    EXPECT_EQ(first.ReadString("S", "A"), "1");
    // Each object sees the other's writes, as on disk.
    second.WriteString("S", "B", "2");
    EXPECT_EQ(first.ReadString("S", "B"), "2");
    first.WriteString("S", "C", "3");
    EXPECT_EQ(second.ReadSection("S"), (std::vector<std::string>{"A", "B", "C"}));
    // The in-memory file keeps its UTF-16 encoding and mark, and nothing reaches the disk.
    EXPECT_EQ(files.Find(Path())->bytes, Utf16Le(u"[S]\r\nA=\"1\"\r\nB=2\r\nC=3\r\n"));
    EXPECT_FALSE(std::filesystem::exists(Path()));
    files.Remove(Path());
    // After Remove the file reads as absent again.
    EXPECT_FALSE(first.SectionExists("S"));
    // A file first created in memory is stored as plain 8-bit text without a mark.
    TMyIniFile(dir.file("new.ini")).WriteString("N", "K", "v");
    EXPECT_EQ(files.Find(dir.file("new.ini"))->bytes, "[N]\r\nK=v\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.ini")));
}

TEST_F(MyIniFileTest, ReadsAndKeepsUtf16Files) {
    WriteFileBytes(Path(), Utf16Le(u"[Convert]\r\nName=caf\u00e9\r\n"));
    TMyIniFile ini(Path());
    // The UTF-16 text comes back as UTF-8.
    EXPECT_EQ(ini.ReadString("Convert", "Name"), "caf\xc3\xa9");
    ini.WriteString("Convert", "Other", "\xe2\x82\xac");
    // A write keeps the file in UTF-16 with its mark, converting the UTF-8 argument.
    EXPECT_EQ(ReadFileBytes(Path()), Utf16Le(u"[Convert]\r\nName=caf\u00e9\r\nOther=\u20ac\r\n"));
}

TEST_F(MyIniFileTest, BigEndianUtf16AndUtf8MarkAreRead) {
    // The explicit length of 16 is needed because the text holds zero bytes. It is a big-endian
    // marked file with an LF line end.
    WriteFileBytes(Path(), std::string("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0v", 16));
    EXPECT_EQ(TMyIniFile(Path()).ReadString("S", "k"), "v");
    // The UTF-8 byte order mark is skipped, so the first section header is still found.
    WriteFileBytes(Path(), "\xEF\xBB\xBF[S]\nk=w\n");
    EXPECT_EQ(TMyIniFile(Path()).ReadString("S", "k"), "w");
}

TEST_F(MyIniFileTest, LongValuesAreCutAtTheBuffer) {
    // ValueBufferSize includes a terminating unit, so at most ValueBufferSize - 1 UTF-16 units
    // come back. With limit + 1 copies of a two-byte character, limit characters, or limit * 2
    // bytes, are returned.
    const std::size_t limit = TMyIniFile::ValueBufferSize - 1;
    std::string fits(limit, 'a');
    std::string tooLong(limit + 10, 'b');
    // Two-byte characters: the cut counts UTF-16 units, not bytes.
    std::string wide;
    for (std::size_t i = 0; i < limit + 1; ++i) wide += "\xc3\xa9";
    WriteFileBytes(Path(), "[S]\nfits=" + fits + "\nlong=" + tooLong + "\nwide=" + wide + "\n");
    TMyIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("S", "fits"), fits);
    EXPECT_EQ(ini.ReadString("S", "long"), std::string(limit, 'b'));
    EXPECT_EQ(ini.ReadString("S", "wide"), wide.substr(0, limit * 2));
}

TEST(IniEncodings, BarList) {
    // Blank text gives no items. Outer spaces are trimmed, empty items are kept, and a trailing
    // bar adds a trailing empty item.
    EXPECT_TRUE(BarTextToList("").empty());
    EXPECT_TRUE(BarTextToList("   ").empty());
    EXPECT_EQ(BarTextToList(" 1|2|3 "), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(BarTextToList("a||b|"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(ListToBarText({"a", "b c"}), "a|b c");
    EXPECT_EQ(ListToBarText({}), "");
}

TEST(IniEncodings, DelimitedListWriting) {
    struct Case {
        std::vector<std::string> items;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b"}, "a,b"},
        {{"my coll"}, "\"my coll\""},
        {{"a,b", "say \"hi\"", "tab\there"}, "\"a,b\",\"say \"\"hi\"\"\",\"tab\there\""},
        {{"a", ""}, "a,"},
        {{"", "a"}, ",a"},
    };
    for (const auto& c : cases) EXPECT_EQ(ListToDelimitedText(c.items), c.text);
}

TEST(IniEncodings, DelimitedListReading) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {"a,b", {"a", "b"}},
        {"a b  c", {"a", "b", "c"}},
        {" a , b ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"my coll\"", {"my coll"}},
        {"\"x\"\"y\",z", {"x\"y", "z"}},
        {"\"\"", {""}},
        {"\"unterminated", {"unterminated"}},
    };
    for (const auto& c : cases) EXPECT_EQ(DelimitedTextToList(c.text), c.items) << c.text;
}

TEST_F(MyIniFileTest, DelimitedListsRoundTripThroughTheFile) {
    // Values such as 'quoted' or "q" would lose their quotes to ReadString's stripping; the round
    // trip checks that they still come back intact.
    const std::vector<std::vector<std::string>> lists = {
        {},        {""},         {"my coll"}, {"a b", "c d"},
        {"plain"}, {"'quoted'"}, {"\"q\""},   {"a", "b c", "d,e", "f\"g", ""},
        {"", ""},
    };
    TMyIniFile ini(Path());
    for (const auto& list : lists) {
        WriteDelimitedList(ini, "Convert", "SelectedItems", list);
        EXPECT_EQ(ReadDelimitedList(ini, "Convert", "SelectedItems"), list)
            << ini.ReadRawString("Convert", "SelectedItems");
    }
}

TEST_F(MyIniFileTest, AQuotedSingleItemWrittenByHandIsOneItem) {
    // After ReadString's quote stripping, my coll would split at the space into two items; the
    // expected result is one item.
    WriteFileBytes(Path(), "[Convert]\r\nSelectedItems=\"my coll\"\r\n");
    TMyIniFile ini(Path());
    EXPECT_EQ(ReadDelimitedList(ini, "Convert", "SelectedItems"),
              (std::vector<std::string>{"my coll"}));
}

TEST(IniEncodings, LineBreaks) {
    // CRLF, LF and CR each become one {<br>}, and decoding always yields CRLF, so only text that
    // already used CRLF survives the round trip unchanged.
    EXPECT_EQ(EncodeLineBreaks("a\r\nb"), "a{<br>}b");
    EXPECT_EQ(EncodeLineBreaks("a\nb\rc"), "a{<br>}b{<br>}c");
    EXPECT_EQ(DecodeLineBreaks("a{<br>}b{<br>}"), "a\r\nb\r\n");
    EXPECT_EQ(DecodeLineBreaks(EncodeLineBreaks("{ \"x\" : 1 }\r\n\r\nq")),
              "{ \"x\" : 1 }\r\n\r\nq");
}

}  // namespace
}  // namespace quarnel
