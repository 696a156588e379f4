#pragma once
// File writers: the shared base, text encodings with their byte-order marks, and the date
// placeholders of output file names.
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "rows/FieldType.h"
#include "rows/TableStruct.h"
#include "writers/DataWriter.h"

namespace quarnel {

// "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" (any letter case) replaced by the parts of
// the given local time.
std::string FillDatePlaceholders(const std::string& fileName,
                                 std::chrono::system_clock::time_point when);

// The bytes of a UTF-8 text in an encoding of the options ("UTF-8 + BOM", "UTF-8", "Unicode",
// "Unicode Big Endian", "ANSI"; anything else is UTF-16 little-endian), and its byte-order mark.
std::string EncodeText(const std::string& text, const std::string& encoding);
std::string ByteOrderMark(const std::string& encoding);

// A text file written in one encoding. Opening makes the folders, moves an existing file to
// name + ".bak" (replacing an older one) and writes the byte-order mark. A name (or backup
// name) held by anything but a regular file is refused.
class TFlatFile {
  public:
    explicit TFlatFile(std::string encoding) : encoding_(std::move(encoding)) {}
    void Open(const std::string& fileName, bool keepBackup = true);
    // Raise "Cannot write file " + name + ": " + the system's reason.
    void Write(const std::string& text);
    void Close();
    bool IsOpen() const { return out_.is_open(); }
    // Hands what was written to the system and marks the end of it as the point a failure
    // goes back to.
    void Commit();
    // After a failed write: closes the file and cuts it back to the last commit, so that it
    // ends with whole rows. Raises nothing.
    void CutBackToCommit();

  private:
    [[noreturn]] void Fail(const char* what) const;

    std::string encoding_;
    std::ofstream out_;
    std::string fileName_;
    std::streamoff committed_ = 0;
};

class TFileWriter : public TDataWriter {
  public:
    std::vector<std::string> GetFieldNames() const override { return writtenNames_; }
    // "To File: " + the file name in use.
    std::string GetDescription() const override { return "To File: " + fileNameInUse_; }
    void InitBySourceTableStruct(TTableStruct& source) override;

    void SetFileName(const std::string& name);
    const std::string& FileNameInUse() const { return fileNameInUse_; }
    void SetEncoding(const std::string& encoding) { encoding_ = encoding; }
    const std::string& Encoding() const { return encoding_; }

  protected:
    std::string tableName_;
    std::map<std::string, TFieldType> fieldKinds_;
    std::string encoding_;
    std::string fileName_;
    std::string fileNameInUse_;
    TTableStruct* source_ = nullptr;
    std::vector<std::string> writtenNames_;
    std::vector<std::string> sourceNames_;
};

}  // namespace quarnel
