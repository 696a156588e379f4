// Date texts: detection over the whole format table, and the rewrite and parse of a text under
// one format that the first byte chooses (including "detect per record" and the rewrite of the
// SQLite parser). Texts either convert or raise the documented date errors.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "rows/DateFormatParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    static TDateFormatParser plain;
    static TSqliteDateFormatParser sqlite;
    if (size == 0) return 0;
    const auto& table = DateFormatTable();
    const std::size_t choice = data[0] % (table.size() + 2);
    std::string format;
    if (choice < table.size())
        format = table[choice].name;
    else
        format = choice == table.size() ? std::string(kDetectPerRecordFormat)
                                        : std::string(kAutoDetectFormat);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (TDateFormatParser* parser :
         {static_cast<TDateFormatParser*>(&plain), static_cast<TDateFormatParser*>(&sqlite)}) {
        parser->Detect(text);
        try {
            parser->ConvertDateText(text, format);
        } catch (const std::runtime_error&) {
        } catch (const std::invalid_argument&) {
        }
        try {
            parser->ParseDateTime(text, format);
        } catch (const std::runtime_error&) {
        } catch (const std::invalid_argument&) {
        }
    }
    return 0;
}
