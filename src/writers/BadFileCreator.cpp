/*
 * Writes rows that a data reader refused to a comma-separated file of quoted cells, opening the
 * file only when the first row arrives. SetReader comes first: it takes the file name, header flag
 * and column names, and WriteCurrentRow later reads the current row's cells from the same reader.
 * Open and write failures are logged and swallowed, so reporting rejected rows never stops the
 * run. Finish closes the file and deletes it when no row line was written.
 */
#include "writers/BadFileCreator.h"

#include <filesystem>
#include <fstream>

#include "log/Log.h"
#include "util/Folders.h"
#include "util/TextUtil.h"

namespace quarnel {

std::string BadFileCell(const std::string& value) {
    std::string out = "\"";
    // Quotes are doubled, CR becomes a blank and LF is dropped, so a cell never breaks its line:
    // a"b, CR, LF, c becomes "a""b c".
    for (char c : value) {
        if (c == '"') {
            out += "\"\"";
        } else if (c == '\r') {
            out += ' ';
        } else if (c != '\n') {
            out += c;
        }
    }
    return out + "\"";
}

TBadFileCreator::TBadFileCreator() = default;

TBadFileCreator::~TBadFileCreator() {
    try {
        file_.Close();
    } catch (const std::exception&) {
    }
}

void TBadFileCreator::SetReader(TDataReader* reader) {
    reader_ = reader;
    fileName_ = reader->BadFileName();
    header_ = reader->HasHeaderRow();
    columnCount_ = reader->ColumnCount();
    columns_.clear();
    for (int i = 0; i < columnCount_; ++i) columns_.push_back(reader->ColumnName(i));
}

bool TBadFileCreator::EnsureOpen() {
    if (open_) return true;
    namespace fs = std::filesystem;
    try {
        if (fileName_.empty()) throw std::runtime_error("no file name for rejected rows");
        // A folder that cannot be written sends the file to the documents folder instead.
        bool writable = false;
        {
            std::error_code ec;
            const fs::path path(fileName_);
            if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
            // Opening with trunc creates or empties the file; whether that open succeeds is the
            // test for a writable folder.
            std::ofstream probe(fileName_, std::ios::binary | std::ios::trunc);
            writable = static_cast<bool>(probe);
        }
        if (!writable) {
            const fs::path folder = fs::path(GetDocumentsFolder()) / "Quarnel";
            fs::create_directories(folder);
            // Only the file part of the name is kept, placed in the Quarnel folder under the
            // documents folder.
            fileName_ = (folder / fs::path(fileName_).filename()).string();
        }
        file_.Open(fileName_, false);
        if (header_) {
            std::string line;
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                if (i) line += ",";
                line += BadFileCell(columns_[i]);
            }
            file_.Write(line + "\r\n");
        }
        open_ = true;
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("Create bad file error: ") + e.what());
    }
    // After a failure open_ stays false, so the next row tries again.
    return open_;
}

void TBadFileCreator::WriteCurrentRow() {
    if (!EnsureOpen()) return;
    std::string line;
    try {
        const int count = reader_->ColumnCount();
        for (int i = 0; i < count; ++i) {
            if (i) line += ",";
            // The whole line is built before writing, so a cell that throws leaves no partial row
            // in the file.
            line += BadFileCell(reader_->ColumnValue(i));
        }
    } catch (const std::exception& e) {
        // A cell that cannot be rendered (the row was refused for another cell first): the
        // row is still reported, by its position and the reason its cells cannot be shown.
        WriteUnreadableRow(reader_->PositionInfo(), e.what());
        return;
    }
    WriteLine(line + "\r\n");
}

void TBadFileCreator::WriteUnreadableRow(const std::string& position, const std::string& reason) {
    if (!EnsureOpen()) return;
    std::string line = BadFileCell(Trim(position) + ": " + reason);
    const int count = reader_ ? reader_->ColumnCount() : 1;
    // Pads with empty cells so the line has as many columns as the reader; without a reader it is
    // one cell.
    for (int i = 1; i < count; ++i) line += ",\"\"";
    WriteLine(line + "\r\n");
}

void TBadFileCreator::WriteRowsText(const std::string& text) {
    if (!EnsureOpen()) return;
    // The text is written as given, without quoting.
    WriteLine(text + "\r\n");
}

void TBadFileCreator::WriteLine(const std::string& line) {
    try {
        file_.Write(line);
        // Only a successful row write sets this; the header is written directly and does not, so a
        // header-only file counts as empty.
        written_ = true;
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("Write bad file error: ") + e.what());
    }
}

void TBadFileCreator::Finish() {
    if (open_) {
        try {
            file_.Close();
        } catch (const std::exception& e) {
            TLog::Global().Debug(std::string("Close bad file error: ") + e.what());
        }
        open_ = false;
    }
    // This also removes the empty file left by the probe, a header-only file and, when nothing was
    // opened, any earlier file of that name.
    if (!written_ && !fileName_.empty()) {
        std::error_code ec;
        std::filesystem::remove(fileName_, ec);
    }
}

}  // namespace quarnel
