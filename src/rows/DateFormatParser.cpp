/*
 * Recognises and converts date and time texts using a fixed table of named formats. Each format is
 * written in a {X} notation, expanded to a PCRE2 expression and compiled once into a process-wide
 * table that also records which date part each capture group holds. TDateFormatDetector tries the
 * formats in table order on the trimmed, upper-cased, unquoted text and returns the first name
 * that matches. TDateFormatParser runs that detection over sample columns and converts Excel
 * serial numbers. Its SQLite variant turns local month and AM/PM names into English ones, then
 * rewrites a matched value as year-month-day and time parts. Matchers connect a table structure to
 * its parser, and a registry creates parsers by class name.
 */
#include "rows/DateFormatParser.h"

// Must come before the header so that the 8-bit code-unit API and the unsuffixed pcre2_* names are
// selected.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "log/Log.h"
#include "rows/TableStruct.h"
#include "util/DateTime.h"
#include "util/NamedFactory.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

// ---- groups and tokens ------------------------------------------------------------------

const std::string kY4 = R"((\d{4}))";
const std::string kY2 = R"((\d{2}))";
const std::string kM = R"((1[0-2]|0?[0-9]))";
const std::string kM2 = R"((1[0-2]|0[0-9]))";
const std::string kW = R"(([^\d\s\-\\]*))";
const std::string kD = R"(([1|2][0-9]|3[0-1]|0?[0-9]))";
const std::string kD2 = R"(([1|2][0-9]|3[0-1]|0[0-9]))";
const std::string kH = R"((2[0-4]|1[0-9]|0?[0-9]))";
const std::string kN = R"(([0-5]?[0-9]))";
const std::string kS = R"((0?[0-9]|[1-5][0-9]))";
const std::string kF3 = R"((\d{3}))";
const std::string kF6 = R"((\d{6}))";
const std::string kF7 = R"((\d{7}))";
const std::string kF9 = R"((\d{9}))";
const std::string kA = R"(([^\d\s]*))";
// The zone adds an hour group and a minute group after the clock's own; ReadParts keeps only the
// first hour and minute, so a zone written after the clock does not replace the time.
const std::string kTZ = "[+|-]?" + kH + ":?" + kN + "?";
// The century of "yyyymmdd" and the fractions of ".f" and ".ff": read so that the stored date
// keeps the written year and fraction (see the table below).
const std::string kCentury = "(19|20)";
// TokenOfGroup tells groups apart only by their exact text, so (\d) and (\d\d) are written
// differently from (\d{2}) and the other constants; a fraction group with the same text as a year
// group would be read as a year.
const std::string kF1 = R"((\d))";
const std::string kF2 = R"((\d\d))";

// Which date part a capture group holds; None marks groups that yield no date part, such as an
// AM/PM word, "(GMT)" or "(UTC)".
enum class Token {
    None,
    Year4,
    Year2,
    MonthD,
    MonthD2,
    MonthW,
    Day,
    Day2,
    Hour,
    Minute,
    Second,
    Fraction,
    Century,
};

// A group is recognised only when written exactly as one of the constants; any other group maps to
// None.
Token TokenOfGroup(const std::string& group) {
    static const std::unordered_map<std::string, Token> map = {
        {kY4, Token::Year4},    {kY2, Token::Year2},        {kM, Token::MonthD},
        {kM2, Token::MonthD2},  {kW, Token::MonthW},        {kD, Token::Day},
        {kD2, Token::Day2},     {kH, Token::Hour},          {kN, Token::Minute},
        {kS, Token::Second},    {kF3, Token::Fraction},     {kF6, Token::Fraction},
        {kF7, Token::Fraction}, {kF9, Token::Fraction},     {kF1, Token::Fraction},
        {kF2, Token::Fraction}, {kCentury, Token::Century},
    };
    auto it = map.find(group);
    return it == map.end() ? Token::None : it->second;
}

// Expands the {X} notation of the table into the expression text.
std::string Expand(std::string_view notation) {
    static const std::vector<std::pair<std::string, const std::string*>> groups = {
        {"{Y4}", &kY4}, {"{Y2}", &kY2}, {"{M2}", &kM2}, {"{M}", &kM},       {"{W}", &kW},
        {"{D2}", &kD2}, {"{D}", &kD},   {"{H}", &kH},   {"{N}", &kN},       {"{S}", &kS},
        {"{F3}", &kF3}, {"{F6}", &kF6}, {"{F7}", &kF7}, {"{F9}", &kF9},     {"{A}", &kA},
        {"{TZ}", &kTZ}, {"{F1}", &kF1}, {"{F2}", &kF2}, {"{C}", &kCentury},
    };
    std::string out;
    std::size_t i = 0;
    while (i < notation.size()) {
        bool replaced = false;
        // At each brace the keys are tried in list order; a brace that starts no key, as in \w{3},
        // is copied as it stands.
        if (notation[i] == '{') {
            for (const auto& [key, text] : groups)
                if (notation.substr(i, key.size()) == key) {
                    out += *text;
                    i += key.size();
                    replaced = true;
                    break;
                }
        }
        if (!replaced) out += notation[i++];
    }
    return out;
}

// Format table in detection order. Formats 14, 22 and 23 read their century and fractions as
// what they are: a two-digit reading would store 19991231 as 2099-12-31 and replace the year of
// "...:45.12" by 2012.
const std::vector<TDateFormatEntry>& BuildTable() {
    // Built once on first use; a function-local static is initialised only once even with
    // concurrent callers. The first match wins, so "01/02/2020" is taken as mm/dd/yyyy, the third
    // entry, before dd/mm/yyyy is tried.
    static const std::vector<TDateFormatEntry> table = [] {
        const std::vector<std::pair<std::string, std::string>> notation = {
            {"dd/mon/yyyy:hh24:mi:ss TZR", R"(^{D}/{W}/{Y4}:{H}:{N}:{S}\s+{TZ}$)"},
            {"mon dd yyyy hh:miAM", R"(^{W}\s+{D}\s+{Y4}\s+{H}:{N}{A}$)"},
            {"mm/dd/yyyy", R"(^{M}/{D}/{Y4}$)"},
            {"yyyy.mm.dd", R"(^{Y4}\.{M}\.{D}$)"},
            {"dd/mm/yyyy", R"(^{D}/{M}/{Y4}$)"},
            {"dd.mm.yyyy", R"(^{D}\.{M}\.{Y4}$)"},
            {"dd-mm-yyyy", R"(^{D}-{M}-{Y4}$)"},
            {"dd mon yyyy", R"(^{D}\s+{W}\s+{Y4}$)"},
            {"mon dd, yyyy", R"(^{W}\s+{D},\s+{Y4}$)"},
            {"hh24:mi:ss", R"(^{H}:{N}:{S}$)"},
            {"mon dd yyyy hh:mi:ss:fffAM", R"(^{W}\s+{D}\s+{Y4}\s+{H}:{N}:{S}:{F3}{A}$)"},
            {"mm-dd-yyyy", R"(^{M}-{D}-{Y4}$)"},
            {"yyyy/mm/dd", R"(^{Y4}/{M}/{D}$)"},
            {"yyyymmdd", R"(^{C}{Y2}{M2}{D2}$)"},
            {"yyyymmddhh24miss", R"(^{Y4}{M2}{D2}{H}{N}{S}$)"},
            {"dd mon yyyy hh24:mi:ss:fff", R"(^{D}\s+{W}\s+{Y4}\s+{H}:{N}:{S}:{F3}$)"},
            {"hh24:mi:ss:fff", R"(^{H}:{N}:{S}:{F3}$)"},
            {"hh24:mi:ss AM", R"(^{H}:{N}:{S}\s+{A}$)"},
            {"yyyy-mm-dd hh24:mi:ss", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}$)"},
            {"yyyy-mm-dd hh24:mi", R"(^{Y4}-{M}-{D}\s+{H}:{N}$)"},
            {"yyyymmdd hh24:mi:ss", R"(^{Y4}{M2}{D2}\s+{H}:{N}:{S}$)"},
            {"yyyy-mm-dd hh24:mi:ss.f", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}\.{F1}$)"},
            {"yyyy-mm-dd hh24:mi:ss.ff", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}\.{F2}$)"},
            {"yyyy-mm-dd hh24:mi:ss.fff", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}\.{F3}$)"},
            {"yyyy-mm-ddThh24:mi:ss.fff", R"(^{Y4}-{M}-{D}T{H}:{N}:{S}\.{F3}$)"},
            {"yyyy.mm.dd hh24:mi:ss.fff", R"(^{Y4}.{M}.{D}\s+{H}:{N}:{S}\.{F3}$)"},
            {"yyyy mm dd hh24:mi:ss", R"(^{Y4}\s+{M}\s+{D}\s+{H}:{N}:{S}$)"},
            {"mm/dd/yy", R"(^{M}/{D}/{Y2}$)"},
            {"yy.mm.dd", R"(^{Y2}\.{M}\.{D}$)"},
            {"dd/mm/yy", R"(^{D}/{M}/{Y2}$)"},
            {"dd.mm.yy", R"(^{D}\.{M}\.{Y2}$)"},
            {"dd-mm-yy", R"(^{D}-{M}-{Y2}$)"},
            {"dd mon yy", R"(^{D}\s+{W}\s+{Y2}$)"},
            {"mon dd, yy", R"(^{W}\s+{D},\s+{Y2}$)"},
            {"mm-dd-yy", R"(^{M}-{D}-{Y2}$)"},
            {"yy/mm/dd", R"(^{Y2}/{M}/{D}$)"},
            {"yymmdd", R"(^{Y2}{M2}{D2}$)"},
            {"yyyymm", R"(^{Y4}{M2}$)"},
            {"yyyy-mm", R"(^{Y4}-{M2}$)"},
            {"mm/dd/yy hh:mi:ss AM", R"(^{M}/{D}/{Y2}\s+{H}:{N}:{S}\s+{A}$)"},
            {"yyyy-mm-dd", R"(^{Y4}-{M}-{D}$)"},
            {"dd/mm/yyyy hh24:mi:ss", R"(^{D}/{M}/{Y4}\s+{H}:{N}:{S}$)"},
            {"mm.dd.yyyy hh24.mi.ss", R"(^{M}\.{D}\.{Y4}\s+{H}\.{N}\.{S}$)"},
            {"yyyy/mm/dd hh24:mi", R"(^{Y4}/{M}/{D}\s+{H}:{N}$)"},
            {"dd/mm/yyyy hh24:mi", R"(^{D}/{M}/{Y4}\s+{H}:{N}$)"},
            {"dd-mon-yy", R"(^{D}-{W}-{Y2}$)"},
            {"yyyy/mm/dd AM hh:mi:ss", R"(^{Y4}/{M}/{D}\s+{A}\s+{H}:{N}:{S}$)"},
            {"yyyy-mm-dd AM hh:mi:ss", R"(^{Y4}-{M}-{D}\s+{A}\s+{H}:{N}:{S}$)"},
            {"yyyy-mm-dd-hh24.mi.ss.ffffff", R"(^{Y4}-{M}-{D}-{H}\.{N}\.{S}\.{F6}$)"},
            {"yyyy-mm-dd hh24:mi:ss.ffffff", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}\.{F6}$)"},
            {"yyyy-mm-dd hh24:mi:ss.fffffff", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}\.{F7}$)"},
            {"yyyy-mm-dd hh24:mi:ss.fffffffff", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}\.{F9}$)"},
            {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}\.{F7}\s+{TZ}$)"},
            {"yyyy-mm-dd hh24:mi:ss.ffffffTZR", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}\.{F6}{TZ}$)"},
            {"dy, dd mon yyyy", R"(^\w{3},\s+{D}\s+{W}\s+{Y4}$)"},
            {"dy, dd mon yyyy hh24:mi:ss TZR",
             R"(^\w{3},\s+{D}\s+{W}\s+{Y4}\s+{H}:{N}:{S}\s+{TZ}$)"},
            {"dy mon dd yyyy hh24:mi:ss GMTTZR",
             R"(^\w{3}\s+{W}\s+{D}\s+{Y4}\s+{H}:{N}:{S}\s+(GMT){TZ}$)"},
            {"dy mon dd hh24:mi:ss TZR yyyy", R"(^\w{3}\s+{W}\s+{D}\s+{H}:{N}:{S}\s+{TZ}\s+{Y4}$)"},
            {"ISODate", R"(^ISODATE)"},
            {"yyyy-mm-dd hh24:mi:ssTZR", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}{TZ}$)"},
            {"yyyy-mm-dd hh24:mi:ssZ", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}Z$)"},
            {"yyyy-mm-ddThh24:mi:ssZ", R"(^{Y4}-{M}-{D}T{H}:{N}:{S}Z$)"},
            {"yyyy-mm-ddThh24:mi:ss.fffZ", R"(^{Y4}-{M}-{D}T{H}:{N}:{S}\.{F3}Z$)"},
            {"yyyy-mm-ddThh24:mi:ss.ffffffZ", R"(^{Y4}-{M}-{D}T{H}:{N}:{S}\.{F6}Z$)"},
            {"yyyy-mm-ddThh24:mi:ss.ffffff", R"(^{Y4}-{M}-{D}T{H}:{N}:{S}\.{F6}$)"},
            {"yyyy-mm-ddThh24:mi:ss", R"(^{Y4}-{M}-{D}T{H}:{N}:{S}$)"},
            {"yyyy-mm-ddThh24:mi:ssTZR", R"(^{Y4}-{M}-{D}T{H}:{N}:{S}{TZ}$)"},
            {"yyyy-mm-ddThh24:mi:ss.fffTZR", R"(^{Y4}-{M}-{D}T{H}:{N}:{S}\.{F3}{TZ}$)"},
            {"dd.mm.yyyy.", R"(^{D}\.{M}\.{Y4}\.$)"},
            {"dd.mm.yyyy. hh24:mi:ss", R"(^{D}\.{M}\.{Y4}\.\s+{H}:{N}:{S}$)"},
            {"dd.mm.yyyy hh24:mi:ss", R"(^{D}\.{M}\.{Y4}\s+{H}:{N}:{S}$)"},
            {"yyyy/mm/dd hh24:mi:ss", R"(^{Y4}/{M}/{D}\s+{H}:{N}:{S}$)"},
            {"mm/dd/yy hh24:mi:ss", R"(^{M}/{D}/{Y2}\s+{H}:{N}:{S}$)"},
            {"dd-mm-yy hh24:mi", R"(^{Y2}-{M}-{D}\s+{H}:{N}$)"},
            {"mm/dd/yyyy hh:mi:ss AM", R"(^{M}/{D}/{Y4}\s+{H}:{N}:{S}\s+{A}$)"},
            {"dd/mm/yyyy hh:mi:ss AM", R"(^{D}/{M}/{Y4}\s+{H}:{N}:{S}\s+{A}$)"},
            {"mm/dd/yy hh:mi AM", R"(^{M}/{D}/{Y2}\s+{H}:{N}\s+{A}$)"},
            {"dd/mm/yyyy hh24.mi", R"(^{D}/{M}/{Y4}\s+{H}\.{N}$)"},
            {"yyyy_mm_dd_hh24:mi:ss", R"(^{Y4}_{M}_{D}_{H}:{N}:{S}$)"},
            {"yyyy_mm_dd hh24:mi:ss", R"(^{Y4}_{M}_{D}\s+{H}:{N}:{S}$)"},
            {"yyyy_mm_dd hh24_mi_ss", R"(^{Y4}_{M}_{D}\s+{H}_{N}_{S}$)"},
            {"yyyy:mm:dd", R"(^{Y4}:{M}:{D}$)"},
            {"yyyy:mm:dd hh24:mi:ss", R"(^{Y4}:{M}:{D}\s+{H}:{N}:{S}$)"},
            {"yyyy:mm:dd hh24:mi:ssTZR", R"(^{Y4}:{M}:{D}\s+{H}:{N}:{S}{TZ}$)"},
            {"yyyy-mm-dd hh24:mi:ss UTC", R"(^{Y4}-{M}-{D}\s+{H}:{N}:{S}\s+(UTC)$)"},
            {"Excel Time", R"(^0\.(\d*)$)"},
            {"Excel Date", R"(^(\d{1,5})$)"},
            {"Excel DateTime", R"(^(\d{1,5})\.(\d*)$)"},
        };
        std::vector<TDateFormatEntry> out;
        out.reserve(notation.size());
        // Names stay as written; only the expression is expanded.
        for (const auto& [name, n] : notation) out.push_back({name, Expand(n)});
        return out;
    }();
    return table;
}

// ---- compiled expressions ----------------------------------------------------------------

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

class Regex {
  public:
    explicit Regex(const std::string& expression) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // PCRE2_UTF makes the expressions work on code points; a compile failure raises
        // logic_error with PCRE2's message, so a bad table entry fails the first use of the
        // compiled table.
        FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()),
                                  expression.size(), PCRE2_UTF, &error, &offset, nullptr));
        if (!FCode) {
            PCRE2_UCHAR buffer[256];
            pcre2_get_error_message(error, buffer, sizeof buffer);
            throw std::logic_error("date expression " + expression + ": " +
                                   reinterpret_cast<const char*>(buffer));
        }
        // JIT is optional: when it cannot be compiled, MatchValid falls back to the interpreter.
        FJit = pcre2_jit_compile(FCode.get(), PCRE2_JIT_COMPLETE) == 0;
    }

    // Number of captured groups + 1 on a match, 0 when the text does not match. The offsets of
    // the groups are left in the calling thread's match data.
    int Match(std::string_view text) const;
    // Match for a text known to be valid UTF-8.
    int MatchValid(std::string_view text) const;

  private:
    std::unique_ptr<pcre2_code, CodeDeleter> FCode;
    bool FJit = false;
};

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Each thread matches into its own data; no expression has more than 16 groups.
pcre2_match_data* ThreadMatchData() {
    // Twenty offset pairs per thread, reused by every match. Group reads these offsets, so it must
    // run on the same thread right after the Match it belongs to, with no other match in between.
    thread_local std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create(20, nullptr));
    return data.get();
}

// Rejects overlong forms (lead bytes C0 and C1, or code points too small for their length),
// surrogates, code points above 10FFFF, truncated sequences and stray continuation bytes.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned int cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

int Regex::Match(std::string_view text) const {
    // Cell texts are not checked on their way in; the fast JIT entry needs valid UTF-8.
    return IsValidUtf8(text) ? MatchValid(text) : 0;
}

int Regex::MatchValid(std::string_view text) const {
    pcre2_match_data* md = ThreadMatchData();
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    // Neither path checks UTF-8 here: the JIT entry does not, and the interpreter is told not to,
    // so the caller of MatchValid must already know the text is valid.
    int rc =
        FJit ? pcre2_jit_match(FCode.get(), subject, text.size(), 0, 0, md, nullptr)
             : pcre2_match(FCode.get(), subject, text.size(), 0, PCRE2_NO_UTF_CHECK, md, nullptr);
    // A positive rc is one more than the highest group set; no match and errors both become 0.
    return rc > 0 ? rc : 0;
}

// The text of group k (1-based) of the last match in this thread.
std::string_view Group(std::string_view text, int k) {
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(ThreadMatchData());
    // An optional group that took no part in the match reads as empty.
    if (ov[2 * k] == PCRE2_UNSET) return {};
    return text.substr(ov[2 * k], ov[2 * k + 1] - ov[2 * k]);
}

// entry points into the static format table, which outlives every compiled format.
struct CompiledFormat {
    const TDateFormatEntry* entry;
    Regex regex;
    std::vector<Token> tokens;  // token of each group, in order
    bool hasMonthName = false;
};

// Groups of an expression in order: every parenthesised part, as "\([^\(]*\)" finds them.
std::vector<std::string> GroupTexts(const std::string& expression) {
    std::vector<std::string> groups;
    std::size_t i = 0;
    // Each '(' is followed to the next parenthesis: a ')' closes a group, and another '(' restarts
    // the search there. The tokens line up with PCRE2's group numbers only while every
    // parenthesised part is a capture group with no parentheses inside.
    while ((i = expression.find('(', i)) != std::string::npos) {
        std::size_t j = i + 1;
        while (j < expression.size() && expression[j] != '(' && expression[j] != ')') ++j;
        if (j < expression.size() && expression[j] == ')') {
            groups.push_back(expression.substr(i, j - i + 1));
            i = j + 1;
        } else {
            i = j;
        }
    }
    return groups;
}

class CompiledTable {
  public:
    // The Excel forms are compiled again outside the table so the detector can try them on the
    // untouched text after every table format has failed.
    CompiledTable()
        : FExcelDateTime(R"(^(\d{1,5})\.(\d*)$)"),
          FExcelDate(R"(^(\d{1,5})$)"),
          FExcelTime(R"(^0\.(\d*)$)") {
        const auto& table = BuildTable();
        FFormats.reserve(table.size());
        for (const auto& e : table) {
            CompiledFormat f{&e, Regex(e.expression), {}, false};
            for (const auto& g : GroupTexts(e.expression)) {
                f.tokens.push_back(TokenOfGroup(g));
                // hasMonthName is set when any group reads a month name.
                if (f.tokens.back() == Token::MonthW) f.hasMonthName = true;
            }
            // emplace keeps the first index if a name repeats.
            FIndex.emplace(e.name, FFormats.size());
            FFormats.push_back(std::move(f));
        }
    }

    const std::vector<CompiledFormat>& Formats() const { return FFormats; }
    const CompiledFormat* Find(const std::string& name) const {
        auto it = FIndex.find(name);
        return it == FIndex.end() ? nullptr : &FFormats[it->second];
    }
    const Regex& ExcelDateTime() const { return FExcelDateTime; }
    const Regex& ExcelDate() const { return FExcelDate; }
    const Regex& ExcelTime() const { return FExcelTime; }

  private:
    std::vector<CompiledFormat> FFormats;
    std::unordered_map<std::string, std::size_t> FIndex;
    Regex FExcelDateTime;
    Regex FExcelDate;
    Regex FExcelTime;
};

const CompiledTable& Compiled() {
    static const CompiledTable table;
    return table;
}

// ---- text helpers -------------------------------------------------------------------------

bool Contains(std::string_view text, std::string_view part) {
    // An empty part never counts as found, so an empty AM, PM or month string in the regional
    // settings matches nothing.
    return !part.empty() && text.find(part) != std::string_view::npos;
}

bool ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
    // An empty search text changes nothing.
    if (from.empty()) return false;
    auto pos = text.find(from);
    if (pos == std::string::npos) return false;
    text.replace(pos, from.size(), to);
    return true;
}

// When the text starts with the quote, the quoted part up to the closing quote with doubled
// quotes made single; otherwise the text unchanged.
std::string Dequote(std::string text, char quote) {
    // Only a leading quote counts, and text after the closing quote is dropped: 'ab''c'd gives
    // ab'c, and an unclosed quote keeps the rest of the text.
    if (text.empty() || text[0] != quote) return text;
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                out += quote;
                ++i;
            } else {
                break;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// Excel serial numbers are days since 1899-12-30, written with ISO separators.
constexpr double kMaxExcelDateTime = 2958466.0;  // 10000-01-01, first day out of range
constexpr double kMinExcelDateTime = -693593.0;  // 0001-01-01

std::string ExcelText(const char* picture, double x) {
    // The ISO settings are built once, so serial numbers are written with ISO separators whatever
    // the user's regional settings are.
    static const RegionalSettings iso = RegionalSettings::Iso();
    return FormatDateTime(picture, x, iso);
}

// A number in the user's notation; "." is accepted as well because the Excel forms are
// recognised with a point. 0 when the text is no number.
double ExcelNumber(const std::string& value) {
    auto parse = [](std::string text, char sep, double& out) {
        // With a comma separator, a text with a point fails this pass and is read again by the
        // point pass below: "45000,5" and "45000.5" both give 45000.5.
        if (sep != '.') {
            if (text.find('.') != std::string::npos) return false;
            std::replace(text.begin(), text.end(), sep, '.');
        }
        std::string_view t = TrimControlView(text);
        if (t.empty()) return false;
        // The character check rejects words such as inf or nan that from_chars would accept; a
        // leading plus is removed because from_chars does not accept it.
        for (char c : t)
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' ||
                  c == 'E'))
                return false;
        if (t.front() == '+') t.remove_prefix(1);
        auto res = std::from_chars(t.data(), t.data() + t.size(), out);
        // The whole trimmed text must be used, so "1-2" fails because parsing stops at the minus.
        return res.ec == std::errc() && res.ptr == t.data() + t.size();
    };
    double x = 0;
    if (parse(value, GetRegionalSettings().decimalSeparator, x)) return x;
    if (parse(value, '.', x)) return x;
    // A text that is no number gives 0, which ExcelToText reads as midnight.
    return 0;
}

// Date parts read from the groups of a match.
struct DateParts {
    std::string year, month, day, hour, minute, second, fraction, century;
};

// Reads the groups of the last match of `format` on `text` into date parts.
DateParts ReadParts(const CompiledFormat& format, std::string_view text, int groupCount,
                    const TDateLocaleTranslator& translator) {
    DateParts p;
    std::string year2;
    const int n = static_cast<int>(format.tokens.size());
    for (int k = 1; k <= n; ++k) {
        // Groups at or past the match's count took no part in it; stopping there keeps Group
        // within the offsets the match set.
        if (k >= groupCount) break;
        Token token = format.tokens[k - 1];
        if (token == Token::None) continue;
        std::string v(TrimControlView(Group(text, k)));
        switch (token) {
            case Token::Year4:
                p.year = v;
                break;
            case Token::Year2:
                year2 = v;
                break;
            case Token::Century:
                p.century = v;
                break;
            case Token::MonthD:
            case Token::MonthD2:
                p.month = v;
                break;
            case Token::MonthW:
                p.month = translator.MonthsToNumbers(v);
                break;
            case Token::Day:
            case Token::Day2:
                p.day = v;
                break;
            case Token::Hour:
                // Only the first hour and minute are kept, so the zone's hour and minute that
                // follow the clock are ignored.
                if (p.hour.empty()) p.hour = v;
                break;
            case Token::Minute:
                if (p.minute.empty()) p.minute = v;
                break;
            case Token::Second:
                p.second = v;
                break;
            case Token::Fraction:
                p.fraction = v;
                break;
            case Token::None:
                break;
        }
    }
    // A two-digit year takes the captured century, or else 20: "19991231" under yyyymmdd gives
    // 1999, while "991231" under yymmdd gives 2099.
    if (!year2.empty()) p.year = (p.century.empty() ? std::string("20") : p.century) + year2;
    return p;
}

int ToIntOr(const std::string& text, int fallback) {
    int v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a number, so an empty text, a leading '+' or trailing letters give
    // the fallback: "07" gives 7, "7a" gives the fallback.
    return res.ec == std::errc() && res.ptr == text.data() + text.size() && !text.empty()
               ? v
               : fallback;
}

// Twelve-hour clock: a PM hour below 12 moves to the afternoon, 12 AM is midnight. 12 PM stays
// 12 (noon) rather than becoming the invalid hour 24.
bool ContainsNoCase(std::string_view text, char a, char b) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if ((text[i] & ~0x20) == a && (text[i + 1] & ~0x20) == b) return true;
    return false;
}

std::string AdjustHour(const std::string& hour, std::string_view text) {
    if (hour.empty()) return hour;
    int h = ToIntOr(hour, -1);
    // An hour that is no number is returned unchanged.
    if (h < 0) return hour;
    // PM anywhere in the text counts: "3:05 PM" gives 15 and "12:05 PM" keeps 12; AM changes only
    // 12, which becomes 0.
    if (ContainsNoCase(text, 'P', 'M')) {
        if (h < 12) return std::to_string(h + 12);
    } else if (h == 12 && ContainsNoCase(text, 'A', 'M')) {
        return "0";
    }
    return hour;
}

constexpr std::array<const char*, 12> kEnglishMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                        "jul", "aug", "sep", "oct", "nov", "dec"};

// The generic parser and the SQLite one are known from the start.
struct TParserClasses : TNamedFactory<TDateFormatParser> {
    // Errors the factory reports while registering go to the global log.
    TParserClasses()
        : TNamedFactory([](const std::string& message) { TLog::Global().Error(message); }) {
        Register("UDateFormatParser.TDateFormatParser",
                 [] { return std::make_unique<TDateFormatParser>(); });
        Register("USqliteDateFormatParser.TSqliteDateFormatParser",
                 [] { return std::make_unique<TSqliteDateFormatParser>(); });
    }
};

TParserClasses& ParserClasses() {
    // Built on first use, so both default parsers are registered before any lookup or further
    // registration.
    static TParserClasses classes;
    return classes;
}

}  // namespace

// ---- table and detector -----------------------------------------------------------------------

const std::vector<TDateFormatEntry>& DateFormatTable() {
    return BuildTable();
}

// Compiling the table here moves the compile cost, and any compile error, to the first detector's
// construction.
TDateFormatDetector::TDateFormatDetector() : FFormats(&BuildTable()) {
    (void)Compiled();
}

std::string TDateFormatDetector::Detect(std::string_view text) const {
    // Trimmed and upper-cased before quotes are removed, so a value wrapped in double or single
    // quotes is matched without them.
    std::string v = Upper(TrimControlView(text));
    v = Dequote(std::move(v), '"');
    v = Dequote(std::move(v), '\'');
    const auto& compiled = Compiled();
    // Validity is checked on the text as given, and the loop below then matches with MatchValid
    // without checking again.
    if (!IsValidUtf8(text)) return std::string(kCannotDetectFormat);
    for (const auto& f : compiled.Formats())
        if (f.regex.MatchValid(v)) return f.entry->name;
    if (compiled.ExcelDateTime().MatchValid(text)) return "Excel DateTime";
    if (compiled.ExcelDate().MatchValid(text)) return "Excel Date";
    if (compiled.ExcelTime().MatchValid(text)) return "Excel Time";
    return std::string(kCannotDetectFormat);
}

// ---- locale translator ------------------------------------------------------------------------

TDateLocaleTranslator::TDateLocaleTranslator() : TDateLocaleTranslator(GetRegionalSettings()) {}

// The local AM/PM strings and short month names come from the settings; the English month names
// are lower case, which is the form MonthsToNumbers looks for.
TDateLocaleTranslator::TDateLocaleTranslator(const RegionalSettings& settings)
    : FAM(settings.timeAMString),
      FPM(settings.timePMString),
      FLocalMonths(settings.shortMonthNames.begin(), settings.shortMonthNames.end()),
      FEnglishMonths(kEnglishMonths.begin(), kEnglishMonths.end()) {}

bool TDateLocaleTranslator::IsAmPmText(std::string_view text) const {
    return Contains(text, FAM) || Contains(text, FPM);
}

std::string TDateLocaleTranslator::TranslateAmPm(std::string text) const {
    // Only the first occurrence of each marker is replaced.
    ReplaceFirst(text, FAM, "AM");
    ReplaceFirst(text, FPM, "PM");
    return text;
}

bool TDateLocaleTranslator::HasLocalMonth(std::string_view text) const {
    for (const auto& m : FLocalMonths)
        if (Contains(text, m)) return true;
    return false;
}

std::string TDateLocaleTranslator::TranslateMonths(std::string text) const {
    // Expects twelve local month names; each is replaced once, case-sensitively, from January to
    // December.
    for (std::size_t i = 0; i < 12; ++i) ReplaceFirst(text, FLocalMonths[i], FEnglishMonths[i]);
    return text;
}

std::string TDateLocaleTranslator::MonthsToNumbers(std::string text) const {
    text = TranslateMonths(std::move(text));
    for (std::size_t i = 0; i < 12; ++i) {
        // The text is lowered before each look-up so the lower-case English names match: with
        // local names Jan to Dec, "Mar" becomes "mar" and then "3".
        text = Lower(text);
        ReplaceFirst(text, FEnglishMonths[i], std::to_string(i + 1));
    }
    return text;
}

// ---- parser -------------------------------------------------------------------------------------

namespace {

// The format table's look-ups. Every parser shares them (a table structure makes a parser, and a
// run makes many table structures), so they are built once.
struct TFormatLookups {
    // Maps each format name to its expanded expression, for Expression.
    std::unordered_map<std::string, std::string> expressions;
    std::vector<std::string> choices;
};

const TFormatLookups& FormatLookups() {
    // The auto-detect choice comes first, then the format names in table order.
    static const TFormatLookups lookups = [] {
        // The choices are the normalised names, which are the names themselves.
        TFormatLookups made;
        made.choices.emplace_back(kAutoDetectChoice);
        for (const auto& e : DateFormatTable()) {
            made.expressions.emplace(e.name, e.expression);
            made.choices.push_back(e.name);
        }
        return made;
    }();
    return lookups;
}

}  // namespace

TDateFormatParser::TDateFormatParser() = default;

TDateFormatParser::~TDateFormatParser() = default;

// A hook for derived parsers, which ConvertDateText calls for formats in the rewrite set; the base
// parser changes nothing.
void TDateFormatParser::Rewrite(std::string& /*value*/, const std::string& /*format*/) {}

void TDateFormatParser::FinishValue(std::string& /*value*/) {}

std::string TDateFormatParser::NormaliseFormat(const std::string& format) const {
    return format;
}

std::string TDateFormatParser::FormatToDisplay(const std::string& format) const {
    return format;
}

void TDateFormatParser::ClearCaches() {
    // The SQLite rewrite remembers which formats have shown local month and AM/PM texts; each
    // detection clears that record.
    FMonthFormats.clear();
    FAmPmFormats.clear();
}

std::string TDateFormatParser::Detect(std::string_view text) {
    ClearCaches();
    return FDetector.Detect(text);
}

std::string TDateFormatParser::DefaultFormat() const {
    return NormaliseFormat("yyyy-mm-dd hh24:mi:ss");
}

std::string TDateFormatParser::DetectNormalised(std::string_view text) {
    std::string result = NormaliseFormat(Detect(text));
    // Compared case-insensitively, so any case of the cannot-detect answer falls back to the
    // default format.
    if (Upper(result) == "CANNOT DETECT") return DefaultFormat();
    return result;
}

std::string TDateFormatParser::DetectForSource(const TSamples& samples, int column) {
    std::string result = "CANNOT DETECT";
    // Only columns within the first sample row are looked at; later rows too short for the column
    // are skipped.
    if (samples.empty() || column < 0 || static_cast<std::size_t>(column) >= samples.front().size())
        return result;
    for (const auto& row : samples) {
        if (static_cast<std::size_t>(column) >= row.size() || row[column].empty()) continue;
        // Each non-empty cell overwrites the result, so the last one decides: cells "01/02/2020",
        // "" and "2020-01-02" give yyyy-mm-dd.
        result = Detect(row[column]);
    }
    return result;
}

std::string TDateFormatParser::DetectForDestination(const TSamples& samples, int column) {
    const std::string def = DefaultFormat();
    std::string result = def;
    if (samples.empty() || column < 0 || static_cast<std::size_t>(column) >= samples.front().size())
        return result;
    for (const auto& row : samples) {
        if (static_cast<std::size_t>(column) >= row.size()) continue;
        const std::string& cell = row[column];
        // Empty cells and N/A in any case hold no date and are skipped.
        if (cell.empty() || Upper(cell) == "N/A") continue;
        result = Detect(cell);
    }
    if (result == "CANNOT DETECT") result = def;
    // The default is already normalised, so only a detected name goes through NormaliseFormat.
    if (result != def) result = NormaliseFormat(result);
    return result;
}

const std::vector<std::string>& TDateFormatParser::FormatChoices() const {
    return FormatLookups().choices;
}

std::string TDateFormatParser::Expression(const std::string& format) const {
    const auto& expressions = FormatLookups().expressions;
    auto it = expressions.find(format);
    // An unknown name gives an empty expression.
    return it == expressions.end() ? std::string() : it->second;
}

std::string TDateFormatParser::ExcelToText(const std::string& value) const {
    double x = ExcelNumber(value);
    // Values below 1 give only a time of day taken from the fraction: 0.5 is half a day, noon; a
    // text that is no number gives midnight.
    if (x < 1) return ExcelText("hh:nn:ss", std::fabs(x - std::trunc(x)));
    // A serial before 0001-01-01, or on or after 10000-01-01, raises EDateTimeError naming the
    // number.
    if (x >= kMaxExcelDateTime || x < kMinExcelDateTime) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "'%.15g' is not a valid date and time", x);
        throw EDateTimeError(buf);
    }
    const char sep = GetRegionalSettings().decimalSeparator;
    // A point or the local separator in the text asks for date and time even when the fraction is
    // zero; otherwise only the date is written.
    if (value.find('.') != std::string::npos || value.find(sep) != std::string::npos)
        return ExcelText("yyyy-mm-dd hh:nn:ss", x);
    return ExcelText("yyyy-mm-dd", x);
}

std::string TDateFormatParser::ConvertDateText(std::string_view text,
                                               const std::string& formatSetting) {
    std::string value(text);
    if (value.empty()) return value;
    // The per-record setting detects each value on its own; any other setting is the format name
    // used for every value.
    std::string format =
        SameText(formatSetting, kDetectPerRecordFormat) ? FDetector.Detect(value) : formatSetting;
    // A format in the rewrite set goes to Rewrite; the Excel forms are converted here, and
    // ExcelToText can raise for a serial out of range; any other format keeps the text.
    if (InRewriteSet(format))
        Rewrite(value, format);
    else if (format == "Excel DateTime" || format == "Excel Date" || format == "Excel Time")
        value = ExcelToText(value);
    // FinishValue runs for every non-empty value, whichever branch was taken.
    FinishValue(value);
    return value;
}

double TDateFormatParser::ParseDateTime(std::string_view text, const std::string& format) {
    // 1900-01-01 is returned for an unknown format name or a text that does not match.
    const double kDefault = EncodeDateTime(1900, 1, 1, 0, 0, 0, 0);
    const CompiledFormat* f = Compiled().Find(format);
    if (!f) return kDefault;
    // Match checks UTF-8 first; the text is matched as given, not upper-cased.
    int groups = f->regex.Match(text);
    if (!groups) return kDefault;
    DateParts p = ReadParts(*f, text, groups, FTranslator);
    p.hour = AdjustHour(p.hour, text);
    int ms = 0;
    if (!p.fraction.empty() && ToIntOr(p.fraction, -1) >= 0) {
        // The fraction's digits are a decimal fraction of a second, whatever their count.
        std::string digits = (p.fraction + "000").substr(0, 3);
        ms = ToIntOr(digits, 0);
    }
    // Missing parts default to year 1900, month and day 1, and a zero time.
    return EncodeDateTime(ToIntOr(p.year, 1900), ToIntOr(p.month, 1), ToIntOr(p.day, 1),
                          ToIntOr(p.hour, 0), ToIntOr(p.minute, 0), ToIntOr(p.second, 0), ms);
}

// ---- SQLite parser ------------------------------------------------------------------------------

TSqliteDateFormatParser::TSqliteDateFormatParser() {
    InitRewriteSet();
}

void TSqliteDateFormatParser::InitRewriteSet() {
    for (const auto& e : DateFormatTable()) {
        // This parser rewrites every table format except the Excel forms and yyyymm.
        if (Lower(e.name).find("excel") != std::string::npos || e.name == "yyyymm") continue;
        FRewriteSet.insert(e.name);
    }
}

void TSqliteDateFormatParser::Rewrite(std::string& value, const std::string& format) {
    // ISODate values pass through unchanged.
    if (format == "ISODate") return;
    // A column converts every value with the same format: keep what the name tells.
    if (format != FCachedFormat) {
        FCachedFormat = format;
        const CompiledFormat* found = Compiled().Find(format);
        // Index into the compiled table, or -1 for a name it lacks; such a name still gets the
        // AM/PM and month translation below, but its value is not rewritten.
        FCachedIndex = found ? static_cast<int>(found - Compiled().Formats().data()) : -1;
        FCachedHasAm = format.find("AM") != std::string::npos;
        FCachedHasMon = Upper(format).find("MON") != std::string::npos;
    }
    const TDateLocaleTranslator& tr = Translator();
    if (FCachedHasAm || FAmPmFormats.count(format)) {
        // Once a value of this format has shown a local AM/PM text, the format is remembered and
        // later values are translated without the test.
        if (FAmPmFormats.count(format) || tr.IsAmPmText(value)) {
            FAmPmFormats.insert(format);
            value = tr.TranslateAmPm(std::move(value));
        }
    }
    if (FCachedHasMon || FMonthFormats.count(format)) {
        // Month names follow the same rule: after one value shows a local month name, every later
        // value of the format is translated.
        if (FMonthFormats.count(format) || tr.HasLocalMonth(value)) {
            FMonthFormats.insert(format);
            value = tr.TranslateMonths(std::move(value));
        }
    }
    if (FCachedIndex < 0) return;
    const CompiledFormat* f = &Compiled().Formats()[FCachedIndex];
    int groups = f->regex.Match(value);
    // A value the expression does not match is kept as translated so far.
    if (!groups) return;
    DateParts p = ReadParts(*f, value, groups, tr);
    p.hour = AdjustHour(p.hour, value);
    std::string out;
    out.reserve(value.size() + 4);
    // Parts are written as captured, without zero padding: "3/7/2020 2:05:09 PM" under mm/dd/yyyy
    // hh:mi:ss AM becomes "2020-3-7 14:05:09".
    if (!p.year.empty()) {
        out += p.year;
        if (!p.month.empty()) out.append("-").append(p.month);
        if (!p.day.empty()) out.append("-").append(p.day);
    }
    // Time is added only when an hour was read, and each smaller part only when the larger one is
    // present; without a year the text starts with the space before the hour.
    if (!p.hour.empty()) {
        out.append(" ").append(p.hour);
        if (!p.minute.empty()) {
            out.append(":").append(p.minute);
            if (!p.second.empty()) {
                out.append(":").append(p.second);
                if (!p.fraction.empty()) out.append(".").append(p.fraction);
            }
        }
    }
    value = std::move(out);
}

void TSqliteDateFormatParser::FinishValue(std::string& value) {
    std::string_view t = TrimControlView(value);
    // The text is replaced only when trimming removed something.
    if (t.size() != value.size()) value = std::string(t);
}

// ---- matchers -----------------------------------------------------------------------------------

TDateFormatParser* TDateFormatMatcher::Parser() {
    // The base matcher has no parser and is never enabled, so MatchFormat gives an empty format.
    return nullptr;
}

std::string TDateFormatMatcher::DetectFormat(int column, const TSamples& samples) {
    TDateFormatParser* parser = Parser();
    return parser ? parser->DetectForDestination(samples, column) : std::string();
}

bool TDateFormatMatcher::IsEnabled() {
    return false;
}

bool TDateFormatMatcher::IsDateField(const std::string& /*fieldName*/) {
    return false;
}

std::string TDateFormatMatcher::MatchFormat(const std::string& fieldName, int column,
                                            const TSamples& samples) {
    // An empty result means no format was chosen for the field.
    if (IsEnabled() && IsDateField(fieldName) && Parser()) return DetectFormat(column, samples);
    return {};
}

std::vector<std::string> TDateFormatMatcher::FormatChoices() {
    TDateFormatParser* parser = Parser();
    return parser ? parser->FormatChoices() : std::vector<std::string>{};
}

TDateFormatParser* TTableDateFormatMatcher::Parser() {
    // Uses the parser of the table structure it serves, so detection here shares that parser's
    // caches.
    return &FTable->DateParser();
}

bool TTableDateFormatMatcher::IsDateField(const std::string& fieldName) {
    return FTable->IsDateTimeField(fieldName);
}

// ---- class lookup -------------------------------------------------------------------------------

void RegisterDateFormatParserClass(const std::string& qualifiedName, TDateFormatParserMaker maker) {
    ParserClasses().Register(qualifiedName, std::move(maker));
}

std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& qualifiedName) {
    return ParserClasses().Make(qualifiedName);
}

std::string DateFormatParserClassName(const std::string& dbKind) {
    if (dbKind.empty()) return "UDateFormatParser.TDateFormatParser";
    // "Sqlite" gives USqliteDateFormatParser.TSqliteDateFormatParser, the name registered above,
    // so the SQLite parser is found from its database kind.
    return "U" + dbKind + "DateFormatParser.T" + dbKind + "DateFormatParser";
}

}  // namespace quarnel
