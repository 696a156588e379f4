// Number texts: every text gets a form, and rewriting it for the target either gives a text or
// raises the documented conversion error, under both decimal separators.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "rows/NumberFormatParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (char separator : {'.', ','}) {
        const TNumberFormatParser parser(separator);
        const TNumberFormat format = parser.DetectFormat(text);
        for (const char* target : {"DB", "SQL"}) {
            try {
                parser.Normalize(text, format, target);
            } catch (const std::invalid_argument&) {
            } catch (const std::out_of_range&) {
                // A hexadecimal text beyond 64 bits.
            }
        }
    }
    return 0;
}
