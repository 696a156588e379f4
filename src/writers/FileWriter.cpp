/*
 * Builds output file names and writes encoded text files for the file writers.
 * FillDatePlaceholders turns a configured name into the name in use, and SetFileName does this
 * once, when the name is set. TFlatFile::Open writes the byte-order mark. Write encodes each text
 * by the same encoding. Commit records how far the file is complete, and CutBackToCommit truncates
 * to that point after a failure. Each write clears errno first so that Fail reports only the
 * reason for this step.
 */
#include "writers/FileWriter.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "util/TextUtil.h"
#include "util/Utf16.h"

namespace quarnel {
namespace {

std::string ReplaceNoCase(std::string s, const std::string& from, const std::string& to) {
    std::string lower = Lower(s);
    const std::string f = Lower(from);
    std::size_t pos = 0;
    while ((pos = lower.find(f, pos)) != std::string::npos) {
        // Replacing in both copies keeps their offsets aligned while Lower keeps the length;
        // skipping past `to` stops the inserted text from being matched again.
        s.replace(pos, f.size(), to);
        lower.replace(pos, f.size(), to);
        pos += to.size();
    }
    return s;
}

std::string Two(int v) {
    char buffer[8];
    // Zero-padded to two digits: 7 gives "07".
    std::snprintf(buffer, sizeof buffer, "%02d", v);
    return buffer;
}

}  // namespace

std::string FillDatePlaceholders(const std::string& fileName,
                                 std::chrono::system_clock::time_point when) {
    // A name without '#' has no placeholder and needs no clock conversion.
    if (fileName.find('#') == std::string::npos) return fileName;
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string s = fileName;
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    s = ReplaceNoCase(s, "#yyyy#", std::to_string(tm.tm_year + 1900));
    s = ReplaceNoCase(s, "#mm#", Two(tm.tm_mon + 1));
    s = ReplaceNoCase(s, "#dd#", Two(tm.tm_mday));
    s = ReplaceNoCase(s, "#hh#", Two(tm.tm_hour));
    s = ReplaceNoCase(s, "#mi#", Two(tm.tm_min));
    s = ReplaceNoCase(s, "#ss#", Two(tm.tm_sec));
    return s;
}

std::string ByteOrderMark(const std::string& encoding) {
    if (encoding == "UTF-8 + BOM") return "\xEF\xBB\xBF";
    if (encoding == "Unicode") return "\xFF\xFE";
    if (encoding == "Unicode Big Endian") return "\xFE\xFF";
    return {};
}

std::string EncodeText(const std::string& text, const std::string& encoding) {
    // The 8-bit code page of this platform is UTF-8.
    if (encoding == "UTF-8 + BOM" || encoding == "UTF-8" || encoding == "ANSI") return text;
    const bool big = encoding == "Unicode Big Endian";
    std::string out;
    for (char16_t unit : ToUtf16(text)) {
        // Each UTF-16 unit is split into two bytes: 0x00E9 is E9 00 little-endian and 00 E9
        // big-endian. A surrogate pair goes out as two units.
        const char lo = static_cast<char>(unit & 0xFF);
        const char hi = static_cast<char>(unit >> 8);
        out.push_back(big ? hi : lo);
        out.push_back(big ? lo : hi);
    }
    return out;
}

namespace {

// Only a regular file may be moved aside or replaced: a folder, a device or a pipe of that
// name is the user's and stays as it is.
void RequireRegularOrNew(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(fileName, ec);
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw std::runtime_error("Cannot create file " + fileName +
                                 ": a folder or another non-regular file has that name");
}

}  // namespace

void TFlatFile::Open(const std::string& fileName, bool keepBackup) {
    namespace fs = std::filesystem;
    const fs::path path(fileName);
    // Checked before any folder is made or file moved, so a refused name changes nothing on disk.
    RequireRegularOrNew(fileName);
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::error_code ec;
    if (keepBackup && fs::exists(path, ec)) {
        const std::string backup = fileName + ".bak";
        RequireRegularOrNew(backup);
        // The error code ignores a missing backup; the rename without one raises when the move
        // fails.
        fs::remove(backup, ec);
        fs::rename(path, backup);
    }
    out_.open(fileName, std::ios::binary | std::ios::trunc);
    if (!out_) throw std::runtime_error("Cannot create file " + fileName);
    fileName_ = fileName;
    // A failure before the first Commit cuts the file back to nothing, not even the mark.
    committed_ = 0;
    errno = 0;
    out_ << ByteOrderMark(encoding_);
    if (!out_) Fail("write");
}

void TFlatFile::Fail(const char* what) const {
    // Read first, before building the message can change errno; with no code set the message has
    // no reason.
    const int error = errno;
    std::string message = std::string("Cannot ") + what + " file " + fileName_;
    if (error != 0) message += ": " + std::string(std::strerror(error));
    throw std::runtime_error(message);
}

void TFlatFile::Write(const std::string& text) {
    errno = 0;
    out_ << EncodeText(text, encoding_);
    if (!out_) Fail("write");
}

void TFlatFile::Commit() {
    errno = 0;
    out_.flush();
    if (!out_) Fail("write");
    // The stream position after flushing is the byte length of the completed rows.
    committed_ = out_.tellp();
}

void TFlatFile::CutBackToCommit() {
    if (out_.is_open()) {
        out_.clear();
        out_.close();
    }
    // Never opened: there is no file to cut back.
    if (fileName_.empty()) return;
    std::error_code ec;
    std::filesystem::resize_file(fileName_, static_cast<std::uintmax_t>(committed_), ec);
}

void TFlatFile::Close() {
    // Closing an unopened or already closed file is a no-op.
    if (!out_.is_open()) return;
    errno = 0;
    out_.close();
    // Closing flushes the rest, so a failed last write shows up here.
    if (out_.fail()) Fail("write");
}

void TFileWriter::InitBySourceTableStruct(TTableStruct& source) {
    source_ = &source;
    tableName_ = source.Table;
    // Names set before are kept; sourceNames_ always follows the source.
    if (writtenNames_.empty()) writtenNames_ = source.FieldNames.Items();
    sourceNames_ = source.FieldNames.Items();
    fieldKinds_.clear();
    for (const auto& [name, kind] : source.FieldTypes) fieldKinds_[name] = kind;
}

void TFileWriter::SetFileName(const std::string& name) {
    fileName_ = name;
    // The time is read once, here, so the name in use stays the same for the whole run.
    fileNameInUse_ = FillDatePlaceholders(name, std::chrono::system_clock::now());
}

}  // namespace quarnel
