#pragma once
// Number texts: recognising the written form of a number (comma-decimal, yes/no word,
// hexadecimal, dollar amount, NumberInt(...), NumberLong(...), plain) and rewriting it into the
// form the target expects.
#include <string>
#include <string_view>

namespace quarnel {

enum class TNumberFormat : int {
    nfUndefined = 0,
    nfNethedland = 1,
    nfBoolean = 2,
    nfHex = 3,
    nfDollar = 4,
    nfNumberInt = 5,
    nfNumberLong = 6,
    nfNormal = 7,
};

// "nfUndefined", "nfNethedland", ...
std::string NumberFormatName(TNumberFormat format);

class TNumberFormatParser {
  public:
    // Decimal separator from the regional settings in force.
    TNumberFormatParser();
    explicit TNumberFormatParser(char decimalSeparator) : FDecimalSeparator(decimalSeparator) {}

    char DecimalSeparator() const { return FDecimalSeparator; }

    // The form of the text: the first test that holds in the order of TNumberFormat 1..7.
    TNumberFormat DetectFormat(std::string_view text) const;
    // The text rewritten for the target: "DB" when binding parameter values (the decimal
    // separator of the settings), any other word (the program uses "SQL") for statement text.
    // Raises for a hexadecimal text that does not fit 64 bits.
    std::string Normalize(std::string_view text, TNumberFormat format,
                          std::string_view target) const;

  private:
    char FDecimalSeparator;
};

}  // namespace quarnel
