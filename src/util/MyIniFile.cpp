/*
 * Reads and writes settings files kept as a list of text lines. Before every read or write,
 * TMyIniFile reloads the whole content, from disk or from the one active TMemorySettingsFiles set,
 * and remembers which of four encodings it found. A write edits the lines and Save writes them all
 * back in that encoding with CRLF endings. Sections and keys match by trimmed, case-insensitive
 * names; where a name repeats, reads and writes use the first match. Helpers turn lists into
 * bar-separated or comma-delimited text and line breaks into a marker, so each value stays on one
 * line.
 */
#include "util/MyIniFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "util/PrivateFile.h"
#include "util/Utf16.h"

namespace quarnel {

namespace {

constexpr std::size_t npos = std::string::npos;

// Changes only ASCII letters and ignores the locale.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Section name of a header line ("[name]"), or false when the line is not a header.
bool ParseHeader(std::string_view line, std::string_view& name) {
    std::string_view trimmed = TrimBlanksView(line);
    // Headers are matched on trimmed text, so a lone "[" is not a header.
    if (trimmed.size() < 2 || trimmed.front() != '[') return false;
    // The last "]" closes the name, so names holding "]" (file paths in key paths) survive.
    std::size_t close = trimmed.rfind(']');
    // Example: "[Paths]" gives "Paths", and "[C:\a]b]" gives "C:\a]b".
    if (close == npos || close == 0) return false;
    name = TrimBlanksView(trimmed.substr(1, close - 1));
    return true;
}

// Name and raw value of a "name=value" line.
bool ParseKeyLine(std::string_view line, std::string_view& name, std::string_view& rawValue) {
    // Splits at the first '=', so values may hold '='. The value is left untrimmed here; callers
    // trim it.
    std::size_t eq = line.find('=');
    if (eq == npos) return false;
    name = TrimBlanksView(line.substr(0, eq));
    rawValue = line.substr(eq + 1);
    return true;
}

std::string StripQuotes(std::string_view value) {
    // Removes only a matching pair at both ends: 'x' gives x, while "x' and a lone " stay as they
    // are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

std::string CutToBuffer(std::string value) {
    // The limit is counted in UTF-16 units, not bytes.
    constexpr std::size_t limit = TMyIniFile::ValueBufferSize - 1;
    // Each UTF-16 unit takes at least one byte, so a short value never needs the count.
    if (value.size() > limit && Utf16Length(value) > limit) return Utf16Left(value, limit);
    return value;
}

void CheckWritable(std::string_view section, std::string_view name, std::string_view value) {
    // Refuses names and values that would read back differently: a line break would split the
    // line, '=' in a name would move the split, and a name starting with '[' would read as a
    // header.
    auto hasBreak = [](std::string_view s) { return s.find_first_of("\r\n") != npos; };
    if (hasBreak(section) || section.find(']') == 0 || TrimBlanks(section).empty())
        throw std::runtime_error("Invalid settings section name: " + std::string(section));
    std::string trimmedName = TrimBlanks(name);
    if (hasBreak(name) || name.find('=') != npos || trimmedName.empty() ||
        trimmedName.front() == '[')
        throw std::runtime_error("Invalid settings key name: " + std::string(name));
    if (hasBreak(value))
        throw std::runtime_error("Invalid settings value for key " + std::string(name) +
                                 ": line breaks are not allowed");
}

// Pairs of bytes in the given order; an odd trailing byte is dropped.
std::u16string BytesToU16(std::string_view bytes, bool bigEndian) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        out.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
    }
    return out;
}

std::string U16ToBytes(std::u16string_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        char hi = static_cast<char>(c >> 8);
        char lo = static_cast<char>(c & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

}  // namespace

// Text must already be trimmed; blanks make it fail. "0xFF" parses as hexadecimal, while "0x"
// alone and "-0x1" fall to the decimal path and fail there.
bool TryParseIniInteger(std::string_view text, int32_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint64_t v = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            char c = LowerAscii(text[i]);
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return false;
            v = v * 16 + static_cast<uint64_t>(d);
            // Stops as soon as the value passes 32 bits, so "0x100000000" fails rather than
            // wrapping.
            if (v > 0xFFFFFFFFull) return false;
        }
        // Hexadecimal spans the full 32 bits, as it did on the platform: 0xFFFFFFFF is -1.
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // The limit allows one past INT32_MAX so that "-2147483648" parses; "2147483648" then
        // fails the check below.
        if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Nothing is read here; the first Refresh loads the content.
TMyIniFile::TMyIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

bool TMyIniFile::FileExists() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(fileName_, ec);
}

void TMyIniFile::Refresh() {
    if (const TMemorySettingsFiles* memory = TMemorySettingsFiles::Active()) {
        // The set counts its changes, so an unchanged file needs no new parse.
        const TMemorySettingsFiles::File* file = memory->Find(fileName_);
        // A file missing from the set counts as generation 0 and empty content.
        const std::uint64_t generation = file == nullptr ? 0 : file->generation;
        // Save also records the generation it made, so this object's own writes cause no new
        // parse.
        if (loaded_ && generation == memoryGeneration_) return;
        Decode(file == nullptr ? std::string() : file->bytes);
        memoryGeneration_ = generation;
        loaded_ = true;
        return;
    }
    // Always from disk: file times are too coarse to tell two quick writes of one size apart,
    // and settings files are small.
    std::string bytes;
    // A missing file gives no lines: reads return their defaults and the first write creates the
    // file.
    if (FileExists()) {
        std::ifstream in(fileName_, std::ios::binary);
        if (!in) throw std::runtime_error("Cannot open file \"" + fileName_ + "\"");
        std::ostringstream buffer;
        buffer << in.rdbuf();
        bytes = buffer.str();
    }
    Decode(std::move(bytes));
    loaded_ = true;
}

// Detects the encoding from the leading byte-order marks, holds the text as UTF-8 lines, and
// splits at LF, dropping a CR before it. Example: "a\r\nb\n" gives the lines "a" and "b"; a final
// newline adds no empty line.
void TMyIniFile::Decode(std::string bytes) {
    lines_.clear();
    encoding_ = Encoding::Utf8;
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        encoding_ = Encoding::Utf16Le;
        text = FromUtf16(BytesToU16(std::string_view(bytes).substr(2), false));
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        encoding_ = Encoding::Utf16Be;
        text = FromUtf16(BytesToU16(std::string_view(bytes).substr(2), true));
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        encoding_ = Encoding::Utf8Bom;
        text = bytes.substr(3);
    } else {
        text = std::move(bytes);
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t stop = end == npos ? text.size() : end;
        std::size_t len = stop - start;
        if (len > 0 && text[stop - 1] == '\r') --len;
        lines_.emplace_back(text.substr(start, len));
        if (end == npos) break;
        start = end + 1;
    }
}

// Every line, including the last, ends in CRLF whatever the original endings were. The BOM and
// byte order found by Decode are written back.
std::string TMyIniFile::Encode() const {
    std::string text;
    for (const auto& line : lines_) {
        text += line;
        text += "\r\n";
    }
    switch (encoding_) {
        case Encoding::Utf8:
            return text;
        case Encoding::Utf8Bom:
            return "\xEF\xBB\xBF" + text;
        case Encoding::Utf16Le:
            return "\xFF\xFE" + U16ToBytes(ToUtf16(text), false);
        case Encoding::Utf16Be:
            return "\xFE\xFF" + U16ToBytes(ToUtf16(text), true);
    }
    return text;
}

void TMyIniFile::Save() {
    if (TMemorySettingsFiles* memory = TMemorySettingsFiles::Active()) {
        // The returned generation becomes this object's, so its next Refresh skips the parse.
        memoryGeneration_ = memory->Put(fileName_, Encode());
        return;
    }
    // The last argument tells WriteFileContent whether a non-empty Password key is present.
    WriteFileContent(fileName_, Encode(), LinesHoldPassword());
}

namespace {
// The one registered set. While it is set, every TMyIniFile reads and saves through it instead of
// the disk.
TMemorySettingsFiles* activeMemoryFiles = nullptr;
}  // namespace

TMemorySettingsFiles::TMemorySettingsFiles() {
    // A second set while one exists is refused, so the pointer always names the live set.
    if (activeMemoryFiles != nullptr)
        throw std::logic_error("Only one set of settings files can be held in memory");
    activeMemoryFiles = this;
}

TMemorySettingsFiles::~TMemorySettingsFiles() {
    // Afterwards every Refresh and Save goes to the disk again.
    activeMemoryFiles = nullptr;
}

TMemorySettingsFiles* TMemorySettingsFiles::Active() {
    return activeMemoryFiles;
}

std::uint64_t TMemorySettingsFiles::Put(const std::string& fileName, std::string bytes) {
    File& file = files_[fileName];
    file.bytes = std::move(bytes);
    // One counter serves all files, so each Put gives a larger generation than any before it.
    file.generation = ++changes_;
    return file.generation;
}

const TMemorySettingsFiles::File* TMemorySettingsFiles::Find(const std::string& fileName) const {
    auto it = files_.find(fileName);
    return it == files_.end() ? nullptr : &it->second;
}

void TMemorySettingsFiles::Remove(const std::string& fileName) {
    // A TMyIniFile that loaded this file then sees generation 0 and reloads empty content.
    files_.erase(fileName);
}

// Any section counts, and the key name is matched case-insensitively. The value must be non-empty
// after trimming and quote removal, so Password="" does not count.
bool TMyIniFile::LinesHoldPassword() const {
    std::string_view name;
    std::string_view raw;
    for (const auto& line : lines_) {
        if (ParseKeyLine(line, name, raw) && SameText(name, "Password") &&
            !StripQuotes(TrimBlanks(raw)).empty())
            return true;
    }
    return false;
}

bool TMyIniFile::HoldsPassword() {
    // Reloads first, so the answer reflects the current content.
    Refresh();
    return LinesHoldPassword();
}

void CopySettingsFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file \"" + from + "\": " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const int mode = FileMode(from);
    // Owner-only when the source holds a password or already denies all group and other access.
    const bool ownerOnly = TMyIniFile(from).HoldsPassword() || (mode >= 0 && (mode & 077) == 0);
    // An unknown mode (negative) gives 0600. Example: 0644 with a password gives 0600, and 0644
    // without one stays 0644.
    const mode_t newMode = mode < 0 ? 0600 : static_cast<mode_t>(mode & (ownerOnly ? 0700 : 0777));
    WriteFileContent(to, bytes.str(), ownerOnly, newMode);
    // An older copy takes the mode the new content calls for.
    std::error_code ec;
    // A failure to set the mode is ignored through ec.
    std::filesystem::permissions(to, static_cast<std::filesystem::perms>(newMode), ec);
}

// Returns the first matching header's index, or npos.
std::size_t TMyIniFile::FindSection(std::string_view section) const {
    std::string_view name;
    const std::string_view wanted = TrimBlanksView(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (ParseHeader(lines_[i], name) && SameText(name, wanted)) return i;
    }
    return npos;
}

// The index of the next header, or lines_.size() for the last section.
std::size_t TMyIniFile::SectionEnd(std::size_t header) const {
    std::string_view name;
    std::size_t i = header + 1;
    while (i < lines_.size() && !ParseHeader(lines_[i], name)) ++i;
    return i;
}

// Only the lines between this header and the next one are searched; the first matching key wins.
std::size_t TMyIniFile::FindKey(std::size_t header, std::string_view name) const {
    std::size_t end = SectionEnd(header);
    std::string_view key;
    std::string_view raw;
    const std::string_view wanted = TrimBlanksView(name);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (ParseKeyLine(lines_[i], key, raw) && SameText(key, wanted)) return i;
    }
    return npos;
}

bool TMyIniFile::FindRawValue(std::string_view section, std::string_view name, std::string& value) {
    Refresh();
    std::size_t header = FindSection(section);
    if (header == npos) return false;
    std::size_t line = FindKey(header, name);
    if (line == npos) return false;
    std::string_view key;
    std::string_view raw;
    ParseKeyLine(lines_[line], key, raw);
    // Trimmed, but quotes are kept for ReadRawString.
    value = TrimBlanks(raw);
    return true;
}

std::string TMyIniFile::ReadString(std::string_view section, std::string_view name,
                                   std::string_view defaultValue) {
    std::string value;
    // A missing key returns the default unchanged; a present empty key returns "".
    if (!FindRawValue(section, name, value)) return std::string(defaultValue);
    return CutToBuffer(StripQuotes(std::move(value)));
}

std::string TMyIniFile::ReadRawString(std::string_view section, std::string_view name,
                                      std::string_view defaultValue) {
    std::string value;
    if (!FindRawValue(section, name, value)) return std::string(defaultValue);
    // Quotes are kept so that DelimitedTextToList can parse them.
    return CutToBuffer(std::move(value));
}

int32_t TMyIniFile::ReadInteger(std::string_view section, std::string_view name,
                                int32_t defaultValue) {
    std::string text = ReadString(section, name);
    int32_t value;
    // A missing or non-integer value gives the default. Example: "\"12\"" is stripped of its
    // quotes and gives 12, and "abc" gives the default.
    return TryParseIniInteger(text, value) ? value : defaultValue;
}

bool TMyIniFile::ReadBool(std::string_view section, std::string_view name, bool defaultValue) {
    // Any nonzero integer is true; text such as "true" is not an integer and gives the default.
    return ReadInteger(section, name, defaultValue ? 1 : 0) != 0;
}

void TMyIniFile::WriteString(std::string_view section, std::string_view name,
                             std::string_view value) {
    // Reading trims the value and removes quotes around it (FindRawValue, ReadString).
    if (StripQuotes(TrimBlanksView(value)) == value)
        WriteRawString(section, name, value);
    else
        WriteRawString(section, name, "\"" + std::string(value) + "\"");
}

void TMyIniFile::WriteRawString(std::string_view section, std::string_view name,
                                std::string_view value) {
    // Validated before anything is loaded or changed.
    CheckWritable(section, name, value);
    Refresh();
    std::string wantedName = TrimBlanks(name);
    std::size_t header = FindSection(section);
    if (header == npos) {
        // A new section goes at the end of the file.
        lines_.push_back("[" + TrimBlanks(section) + "]");
        lines_.push_back(wantedName + "=" + std::string(value));
    } else {
        std::size_t line = FindKey(header, wantedName);
        if (line != npos) {
            std::string_view key;
            std::string_view raw;
            ParseKeyLine(lines_[line], key, raw);
            // The line keeps its existing spelling of the key name; only the first duplicate is
            // changed.
            lines_[line] = std::string(key) + "=" + std::string(value);
        } else {
            // After the last non-empty line of the section, so blank separator lines stay
            // between sections.
            std::size_t end = SectionEnd(header);
            // Example: the lines [S], a=1, a blank line, [T] give end 3, and insertAt steps back
            // to 2, right after a=1.
            std::size_t insertAt = end;
            while (insertAt > header + 1 && TrimBlanks(lines_[insertAt - 1]).empty()) --insertAt;
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                          wantedName + "=" + std::string(value));
        }
    }
    Save();
}

void TMyIniFile::WriteInteger(std::string_view section, std::string_view name, int32_t value) {
    // Decimal text, which ReadInteger parses back.
    WriteString(section, name, std::to_string(value));
}

void TMyIniFile::WriteBool(std::string_view section, std::string_view name, bool value) {
    WriteString(section, name, value ? "1" : "0");
}

bool TMyIniFile::SectionExists(std::string_view section) {
    Refresh();
    return FindSection(section) != npos;
}

bool TMyIniFile::ValueExists(std::string_view section, std::string_view name) {
    // A key with an empty value still counts as present.
    std::string value;
    return FindRawValue(section, name, value);
}

// Keys of the first matching section only, with duplicates dropped case-insensitively so the first
// spelling stays and empty names skipped.
std::vector<std::string> TMyIniFile::ReadSection(std::string_view section) {
    Refresh();
    std::vector<std::string> names;
    std::size_t header = FindSection(section);
    if (header == npos) return names;
    std::size_t end = SectionEnd(header);
    std::string_view key;
    std::string_view raw;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (!ParseKeyLine(lines_[i], key, raw) || key.empty()) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || SameText(n, key);
        if (!seen) names.emplace_back(key);
    }
    return names;
}

// Every header in file order; a repeated name is listed once.
std::vector<std::string> TMyIniFile::ReadSections() {
    Refresh();
    std::vector<std::string> names;
    std::string_view name;
    for (const auto& line : lines_) {
        if (!ParseHeader(line, name)) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || SameText(n, name);
        if (!seen) names.emplace_back(name);
    }
    return names;
}

void TMyIniFile::EraseSection(std::string_view section) {
    Refresh();
    bool changed = false;
    // Removes every section of that name, each from its header up to the next header, and searches
    // again after each removal because indexes shift.
    for (std::size_t header = FindSection(section); header != npos; header = FindSection(section)) {
        std::size_t end = SectionEnd(header);
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(end));
        changed = true;
    }
    // Saves only when something was removed, so erasing a missing section leaves the file
    // untouched.
    if (changed) Save();
}

void TMyIniFile::DeleteKey(std::string_view section, std::string_view name) {
    Refresh();
    std::size_t header = FindSection(section);
    if (header == npos) return;
    bool changed = false;
    // Removes every copy of the key, but only within the first matching section; FindKey runs
    // again after each erase because the lines shift.
    for (std::size_t line = FindKey(header, name); line != npos; line = FindKey(header, name)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
        changed = true;
    }
    if (changed) Save();
}

// Items are joined as they are, with no quoting, so BarTextToList splits at every '|'.
std::string ListToBarText(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += '|';
        out += items[i];
    }
    return out;
}

std::vector<std::string> BarTextToList(std::string_view text) {
    std::vector<std::string> items;
    std::string trimmed = TrimBlanks(text);
    // Blank text gives no items.
    if (trimmed.empty()) return items;
    std::size_t start = 0;
    while (true) {
        // Items themselves are not trimmed. Example: "a||b" gives "a", "", "b", and a trailing '|'
        // adds an empty last item.
        std::size_t bar = trimmed.find('|', start);
        if (bar == npos) {
            items.push_back(trimmed.substr(start));
            break;
        }
        items.push_back(trimmed.substr(start, bar - start));
        start = bar + 1;
    }
    return items;
}

std::string ListToDelimitedText(const std::vector<std::string>& items) {
    // One empty item is written as two quotes so that it reads back as one item rather than none;
    // an empty list gives "".
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        const std::string& item = items[i];
        bool quote = false;
        // An item is quoted when it holds a blank or control character, a quote or a comma, and
        // quotes inside it are doubled. Example: {"a b", "c"} gives "\"a b\",c".
        for (char c : item) quote = quote || IsControlOrBlank(c) || c == '"' || c == ',';
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> DelimitedTextToList(std::string_view text) {
    std::vector<std::string> items;
    std::size_t p = 0;
    const std::size_t n = text.size();
    auto skipBlanks = [&] {
        while (p < n && IsControlOrBlank(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            std::size_t start = p;
            while (p < n && !IsControlOrBlank(text[p]) && text[p] != ',') ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (p < n && text[p] == ',') {
            ++p;
            // A trailing comma adds an empty last item: "a," gives "a" and "".
            if (p == n) items.emplace_back();
            skipBlanks();
        }
    }
    return items;
}

std::vector<std::string> ReadDelimitedList(TMyIniFile& file, std::string_view section,
                                           std::string_view name) {
    // Read raw so that the quotes reach the parser.
    return DelimitedTextToList(file.ReadRawString(section, name));
}

void WriteDelimitedList(ISettingsSink& file, std::string_view section, std::string_view name,
                        const std::vector<std::string>& items) {
    // An item holding a line break is refused by WriteString: quoting cannot keep it on one line.
    file.WriteRawString(section, name, ListToDelimitedText(items));
}

std::string EncodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CRLF, a lone CR and a lone LF each become one marker. Example: "a\r\nb\nc" gives
        // "a{<br>}b{<br>}c".
        if (text[i] == '\r') {
            out += "{<br>}";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "{<br>}";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string DecodeLineBreaks(std::string_view text) {
    static constexpr std::string_view marker = "{<br>}";
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(marker, start);
        if (at == npos) {
            out.append(text.substr(start));
            break;
        }
        out.append(text.substr(start, at - start));
        // Every marker becomes CRLF, so a round trip turns all line endings into CRLF, and marker
        // text already present in the input also becomes a line break.
        out += "\r\n";
        start = at + marker.size();
    }
    return out;
}

}  // namespace quarnel
