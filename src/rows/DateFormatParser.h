#pragma once
// Date texts: recognising them against an ordered table of named formats, detecting the format
// of a sample column, and rewriting a date text of a known format into the text the target
// stores. Parsing always uses the format's regular expression, never the letters of its name.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rows/Samples.h"
#include "util/RegionalSettings.h"

namespace quarnel {

class TTableStruct;

// Format setting of a field whose format is still to be detected from a sample.
inline constexpr std::string_view kAutoDetectFormat = "auto detect";
// Format setting that detects the format of every value on its own.
inline constexpr std::string_view kDetectPerRecordFormat = "detect per record";
// The detector's result when no format matches.
inline constexpr std::string_view kCannotDetectFormat = "Cannot Detect";
// The first entry of the format choices offered to users.
inline constexpr std::string_view kAutoDetectChoice = "Auto Detect";

// One entry of the format table: its name and its regular expression (PCRE syntax).
struct TDateFormatEntry {
    std::string name;
    std::string expression;
};

// The 88 formats in detection order.
const std::vector<TDateFormatEntry>& DateFormatTable();

// Recognises a text as the first matching format of the table.
class TDateFormatDetector {
  public:
    TDateFormatDetector();

    // The first format whose expression matches the trimmed, upper-cased text without one pair
    // of enclosing quotes; then the Excel forms on the text as given; else "Cannot Detect".
    std::string Detect(std::string_view text) const;

    const std::vector<TDateFormatEntry>& Formats() const { return *FFormats; }

  private:
    const std::vector<TDateFormatEntry>* FFormats;
};

// Translates the user's local AM/PM designators and short month names into English.
class TDateLocaleTranslator {
  public:
    // From the regional settings in force.
    TDateLocaleTranslator();
    explicit TDateLocaleTranslator(const RegionalSettings& settings);

    // The text contains the local AM or PM designator.
    bool IsAmPmText(std::string_view text) const;
    // First local AM -> "AM", then first local PM -> "PM" (case-sensitive).
    std::string TranslateAmPm(std::string text) const;
    // The text contains one of the local short month names.
    bool HasLocalMonth(std::string_view text) const;
    // For months 1..12, the first occurrence of the local short name -> English abbreviation.
    std::string TranslateMonths(std::string text) const;
    // TranslateMonths, then for months 1..12: lower-case the text and replace the first English
    // abbreviation by the month number ("September" -> "9tember").
    std::string MonthsToNumbers(std::string text) const;

    const std::string& LocalAM() const { return FAM; }
    const std::string& LocalPM() const { return FPM; }
    const std::vector<std::string>& LocalMonths() const { return FLocalMonths; }

  private:
    std::string FAM;
    std::string FPM;
    std::vector<std::string> FLocalMonths;
    std::vector<std::string> FEnglishMonths;
};

// The date parser of a database kind. The base parser rewrites nothing except the Excel forms;
// a kind-specific subclass names the formats it rewrites and how.
class TDateFormatParser {
  public:
    TDateFormatParser();
    virtual ~TDateFormatParser();
    TDateFormatParser(const TDateFormatParser&) = delete;
    TDateFormatParser& operator=(const TDateFormatParser&) = delete;

    virtual std::string ClassName() const { return "TDateFormatParser"; }

    // Rewrites `value` of the format in use `format` (base: nothing).
    virtual void Rewrite(std::string& value, const std::string& format);
    // Last step of every conversion (base: nothing).
    virtual void FinishValue(std::string& value);
    // Base: the name unchanged.
    virtual std::string NormaliseFormat(const std::string& format) const;
    // NormaliseFormat(Detect(text)); the default format when nothing was detected.
    virtual std::string DetectNormalised(std::string_view text);
    // Base: the name unchanged.
    virtual std::string FormatToDisplay(const std::string& format) const;

    // Empties the month-name and AM/PM translation sets.
    void ClearCaches();
    // ClearCaches, then the detector's Detect.
    std::string Detect(std::string_view text);
    // NormaliseFormat("yyyy-mm-dd hh24:mi:ss").
    std::string DefaultFormat() const;
    // The detection of the last non-empty cell of the column; "CANNOT DETECT" when the sample
    // is empty, the column is beyond the first row or has no non-empty cell.
    std::string DetectForSource(const TSamples& samples, int column);
    // The detection of the last cell that is neither empty nor "N/A", normalised; the default
    // format when there is none.
    std::string DetectForDestination(const TSamples& samples, int column);
    // The text to store for a date cell of the given format setting (a format name, a
    // normalised name or "detect per record").
    std::string ConvertDateText(std::string_view text, const std::string& formatSetting);
    // The date-time (days since 1899-12-30) of a text of the given format; 1900-01-01 when the
    // text does not match the format's expression.
    double ParseDateTime(std::string_view text, const std::string& format);

    // "Auto Detect" followed by every normalised format name in table order.
    const std::vector<std::string>& FormatChoices() const;
    // Formats this parser rewrites for its database.
    const std::unordered_set<std::string>& RewriteSet() const { return FRewriteSet; }
    bool InRewriteSet(const std::string& format) const { return FRewriteSet.count(format) > 0; }
    // The regular expression of a format name; empty when the name is not in the table.
    std::string Expression(const std::string& format) const;

    const TDateFormatDetector& Detector() const { return FDetector; }
    const TDateLocaleTranslator& Translator() const { return FTranslator; }
    bool InAmPmSet(const std::string& format) const { return FAmPmFormats.count(format) > 0; }
    bool InMonthSet(const std::string& format) const { return FMonthFormats.count(format) > 0; }

  protected:
    // Fills the rewrite set; a subclass calls its own from its constructor.
    virtual void InitRewriteSet() {}

    // Converts an Excel serial text ("Excel Date", "Excel DateTime", "Excel Time").
    std::string ExcelToText(const std::string& value) const;

    std::unordered_set<std::string> FRewriteSet;
    std::unordered_set<std::string> FMonthFormats;
    std::unordered_set<std::string> FAmPmFormats;

  private:
    TDateFormatDetector FDetector;
    TDateLocaleTranslator FTranslator;
};

// The date parser of the SQLite target: rewrites every table format except the Excel forms and
// "yyyymm" into "year-month-day hour:minute:second.fraction".
class TSqliteDateFormatParser : public TDateFormatParser {
  public:
    TSqliteDateFormatParser();

    std::string ClassName() const override { return "TSqliteDateFormatParser"; }
    void Rewrite(std::string& value, const std::string& format) override;
    // Trims blanks.
    void FinishValue(std::string& value) override;

  protected:
    void InitRewriteSet() override;

  private:
    std::string FCachedFormat;
    int FCachedIndex = -1;  // position of FCachedFormat in the format table
    bool FCachedHasAm = false;
    bool FCachedHasMon = false;
};

// Decides whether a destination field is a date field and detects its format.
class TDateFormatMatcher {
  public:
    virtual ~TDateFormatMatcher() = default;

    // The parser to use (base: none).
    virtual TDateFormatParser* Parser();
    // Base: the parser's DetectForDestination.
    virtual std::string DetectFormat(int column, const TSamples& samples);
    virtual bool IsEnabled();
    virtual bool IsDateField(const std::string& fieldName);

    // The detected format when enabled, a date field and a parser exists; otherwise empty.
    std::string MatchFormat(const std::string& fieldName, int column, const TSamples& samples);
    // The parser's format choices, or an empty list without a parser.
    std::vector<std::string> FormatChoices();
};

// Matcher over a destination table structure: a field is a date field when the structure's
// field type is a date/time type; the parser is the structure's date parser.
class TTableDateFormatMatcher : public TDateFormatMatcher {
  public:
    explicit TTableDateFormatMatcher(TTableStruct& table) : FTable(&table) {}

    TDateFormatParser* Parser() override;
    bool IsEnabled() override { return true; }
    bool IsDateField(const std::string& fieldName) override;

  private:
    TTableStruct* FTable;
};

// Makers of date parsers by qualified class name ("U" + kind + "DateFormatParser.T" + kind +
// "DateFormatParser"). "UDateFormatParser.TDateFormatParser" and the SQLite parser are known.
using TDateFormatParserMaker = std::function<std::unique_ptr<TDateFormatParser>()>;
void RegisterDateFormatParserClass(const std::string& qualifiedName, TDateFormatParserMaker maker);
// Raises "Can not find class type: " + the qualified name when no class is registered.
std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& qualifiedName);
// The qualified class name of the date parser of a database kind.
std::string DateFormatParserClassName(const std::string& dbKind);

}  // namespace quarnel
