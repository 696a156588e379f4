#pragma once
// The rejected-row file of a conversion item: the source rows that failed, as CSV in UTF-8 with
// a byte-order mark. Failures are logged and never stop the conversion.
#include <string>
#include <vector>

#include "rows/DataReader.h"
#include "writers/FileWriter.h"

namespace quarnel {

class TBadFileCreator {
  public:
    TBadFileCreator();
    ~TBadFileCreator();

    // Takes the file name, header flag and column names from the reader (not owned).
    void SetReader(TDataReader* reader);
    void ResetWritten() { written_ = false; }
    // Writes the reader's current row, opening the file first when needed; a row with a cell
    // that cannot be rendered is written as WriteUnreadableRow writes it.
    void WriteCurrentRow();
    // A row that could not be read: one line of as many cells as the reader has columns, the
    // first "<position>: <reason>" (position as PositionInfo gives it, trimmed), the rest empty.
    void WriteUnreadableRow(const std::string& position, const std::string& reason);
    void WriteRowsText(const std::string& text);
    // Closes the file; deletes it when no row was written in this run.
    void Finish();

    const std::string& FileName() const { return fileName_; }
    bool RowWritten() const { return written_; }

  private:
    bool EnsureOpen();
    void WriteLine(const std::string& line);

    std::string fileName_;
    bool written_ = false;
    TDataReader* reader_ = nullptr;
    TFlatFile file_{"UTF-8 + BOM"};
    bool open_ = false;
    int columnCount_ = 0;
    bool header_ = false;
    std::vector<std::string> columns_;
};

// A value as a CSV cell: double quotes doubled, CR as a blank, LF removed, in double quotes.
std::string BadFileCell(const std::string& value);

}  // namespace quarnel
