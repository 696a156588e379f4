#pragma once
// Settings files: "[section]" lines and "name=value" lines, as session files and "config.ini"
// use them.
//
// Reading: sections and names match without regard to (ASCII) case; the first of two equal
// names in a section counts; a value is the text after the first "=", trimmed of blanks and
// tabs, and one pair of surrounding matching quotes (" or ') is removed. Lines before the first
// section belong to no section. Files with CR LF or LF line ends are read; a file that starts
// with a UTF-16 byte-order mark is read as UTF-16 (a UTF-8 mark is skipped).
// A value is read through a buffer of ValueBufferSize characters: a longer value is cut to
// ValueBufferSize - 1 UTF-16 code units (the buffer holds its terminator), as the platform's
// settings-file functions did.
//
// Writing: an existing line is updated in place, a new name goes after the last line of its
// section, a missing section is appended at the end, a missing file is created. Every other
// line is kept as it stands. Lines are written with CR LF; a file read as UTF-16 (or with a
// UTF-8 mark) is written back in the same form. Every write goes to disk before it returns.
// A file is rewritten in place; a new one is made readable by its owner only, and a file that
// holds a password (a non-empty "Password" key, even enciphered) is kept so on every write.
// A name or value holding a line break (or a name holding "=" or starting with "[") would
// change the structure of the file, so it is refused with an error.
//
// Every call reads the file from disk, so two objects on one file never overwrite each other's
// writes (see TMemorySettingsFiles below for the in-memory form).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/SettingsSink.h"
#include "util/TextUtil.h"

namespace quarnel {

class TMyIniFile : public ISettingsSink {
  public:
    static constexpr std::size_t ValueBufferSize = 307200;

    explicit TMyIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view name,
                           std::string_view defaultValue = {});
    // Trimmed value with its surrounding quotes left in place (for the delimited lists, whose
    // own quoting the quote-removal rule would damage).
    std::string ReadRawString(std::string_view section, std::string_view name,
                              std::string_view defaultValue = {});
    // Decimal with an optional sign, or hexadecimal after "0x"; anything else (or out of the
    // 32-bit range) gives the default.
    int32_t ReadInteger(std::string_view section, std::string_view name, int32_t defaultValue);
    // An integer read as above, non-zero is true; missing or not a number gives the default.
    bool ReadBool(std::string_view section, std::string_view name, bool defaultValue);

    // A value that reading would change (blanks or control characters at either end, or
    // quotes around it) is written inside double quotes, which reading removes again.
    void WriteString(std::string_view section, std::string_view name,
                     std::string_view value) override;
    void WriteRawString(std::string_view section, std::string_view name,
                        std::string_view value) override;
    void WriteInteger(std::string_view section, std::string_view name, int32_t value) override;
    // Writes "1" or "0".
    void WriteBool(std::string_view section, std::string_view name, bool value) override;

    bool SectionExists(std::string_view section);
    bool ValueExists(std::string_view section, std::string_view name);
    // Names of the section's keys in file order (first occurrences only).
    std::vector<std::string> ReadSection(std::string_view section);
    // Section names in file order (first occurrences only).
    std::vector<std::string> ReadSections();
    // Removes every section of that name with all its lines.
    void EraseSection(std::string_view section);
    // Removes every line of that name in the section's first occurrence.
    void DeleteKey(std::string_view section, std::string_view name) override;
    // True when a key named "Password" (in any section) has a value.
    bool HoldsPassword();

  private:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

    void Refresh();
    void Decode(std::string bytes);
    std::string Encode() const;
    void Save();
    bool LinesHoldPassword() const;
    bool FileExists() const;
    // Index of the header line of the section's first occurrence, or npos.
    std::size_t FindSection(std::string_view section) const;
    // End (exclusive) of the section whose header is at `header`.
    std::size_t SectionEnd(std::size_t header) const;
    std::size_t FindKey(std::size_t header, std::string_view name) const;
    bool FindRawValue(std::string_view section, std::string_view name, std::string& value);

    std::string fileName_;
    std::vector<std::string> lines_;
    Encoding encoding_ = Encoding::Utf8;
    bool loaded_ = false;
    std::uint64_t memoryGeneration_ = 0;
};

// Settings files held in memory instead of on disk, while an object of this class is alive (one
// at a time, one thread): every TMyIniFile reads and writes this set by file name, and a name the
// set does not hold reads as a missing file. The reading and writing rules are those of disk
// files; only the bytes stay in memory. For harnesses that run those rules many thousands of
// times a second. Backup copies (CopySettingsFile) still go to disk.
class TMemorySettingsFiles {
  public:
    struct File {
        std::string bytes;
        std::uint64_t generation = 0;  // changes with every write, never 0
    };

    TMemorySettingsFiles();
    ~TMemorySettingsFiles();
    TMemorySettingsFiles(const TMemorySettingsFiles&) = delete;
    TMemorySettingsFiles& operator=(const TMemorySettingsFiles&) = delete;

    static TMemorySettingsFiles* Active();

    // Replaces a file's bytes; returns its new generation.
    std::uint64_t Put(const std::string& fileName, std::string bytes);
    // The file, or nullptr when the set does not hold it.
    const File* Find(const std::string& fileName) const;
    void Remove(const std::string& fileName);

  private:
    std::map<std::string, File> files_;
    std::uint64_t changes_ = 0;
};

// Copies a settings file (a backup copy): the copy is readable by its owner only when the
// original is, or when it holds a password; otherwise it gets the original's mode.
void CopySettingsFile(const std::string& from, const std::string& to);

// Text helpers of the settings-file value encodings.

// Reads a 32-bit integer: decimal with optional sign, or hexadecimal after "0x".
bool TryParseIniInteger(std::string_view text, int32_t& value);

// Bar list: items joined with "|"; read back by splitting the trimmed value at every "|",
// an empty value giving no items.
std::string ListToBarText(const std::vector<std::string>& items);
std::vector<std::string> BarTextToList(std::string_view text);

// Delimited list: items joined with ","; an item holding a blank, a control character, a
// double quote or a comma is enclosed in double quotes with inner quotes doubled; a list of
// one empty item is written as "". Read: items separated by "," or blanks outside quotes,
// doubled quotes inside quotes standing for one.
std::string ListToDelimitedText(const std::vector<std::string>& items);
std::vector<std::string> DelimitedTextToList(std::string_view text);

// Reads and writes a delimited list as one key. The raw value is used for reading: the
// quote-removal rule would otherwise eat the quotes of a quoted first and last item (a list
// of one item "my coll" would come back as two items), so every written list reads back
// unchanged.
std::vector<std::string> ReadDelimitedList(TMyIniFile& file, std::string_view section,
                                           std::string_view name);
void WriteDelimitedList(ISettingsSink& file, std::string_view section, std::string_view name,
                        const std::vector<std::string>& items);

// Text with line breaks: every CR LF is written as "{<br>}" and read back as CR LF. A lone CR
// or LF is written as "{<br>}" too, since a raw line break would split the settings line.
std::string EncodeLineBreaks(std::string_view text);
std::string DecodeLineBreaks(std::string_view text);

}  // namespace quarnel
