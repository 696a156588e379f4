/*
 * Encodes bytes as padded standard Base64 and decodes it back, rejecting any text that is not in
 * canonical form.
 */
#include "crypto/Base64.h"

#include <cstdint>

namespace quarnel {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Reserves four characters for each started group of three bytes, so 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Packs each full group of three bytes into 24 bits and reads them as four 6-bit indexes,
    // highest first.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                                std::uint8_t(bytes[i + 2]);
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and "==", and two give three characters and "=". For
    // example, "M" encodes as "TQ==".
    if (rest != 0) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    // An empty text decodes to an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pads = 0;
        // Padding is recognised only in the last group; an "=" anywhere else fails in DecodeChar.
        if (last && text[i + 3] == '=') pads = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t v = 0;
        for (int j = 0; j < 4; ++j) {
            int d = 0;
            if (j < 4 - pads) {
                d = DecodeChar(text[i + j]);
                if (d < 0) return std::nullopt;
            }
            // Padded positions add zero bits so the 24-bit value keeps its layout.
            v = (v << 6) | std::uint32_t(d);
        }
        out.push_back(char(v >> 16));
        if (pads < 2) out.push_back(char(v >> 8));
        if (pads < 1) out.push_back(char(v));
        // The bits below the kept bytes must be zero. "TR==" is therefore rejected, even though
        // its first byte would also be "M".
        if ((pads == 1 && (v & 0xff) != 0) || (pads == 2 && (v & 0xffff) != 0)) {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace quarnel
