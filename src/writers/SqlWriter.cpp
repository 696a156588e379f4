/*
 * Writes each row as one literal SQL statement into a flat file instead of sending it to a
 * database. BeforeWork asks the statement generator for the write statement, opens the file,
 * writes the delete statement first when loading with Replace, and keeps the statement plus CR LF
 * as the row template. BeginRow copies that template, SetValue replaces one column's parameter
 * marker per call, and Write appends the finished text. The file is committed every CommitInterval
 * rows, and pendingRows_ counts the rows since then. On any file failure, GiveUpPending cuts the
 * file back to that commit and raises ETargetWriteError with that count.
 */
#include "writers/SqlWriter.h"

#include <cctype>

#include "target/SqlConnection.h"

namespace quarnel {

TSqlWriter::TSqlWriter() = default;
TSqlWriter::~TSqlWriter() = default;

std::vector<std::string> TSqlWriter::GetFieldNames() const {
    return table_ ? table_->FieldNames.Items() : TFileWriter::GetFieldNames();
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct& source) {
    TFileWriter::InitBySourceTableStruct(source);
    creator_.SetNumericFields(fieldKinds_);
}

void TSqlWriter::ReadSourceSample(const TSamples& samples) {
    creator_.ReadSample(samples);
}

void TSqlWriter::SetTableStruct(TDBTableStruct* structure) {
    table_ = structure;
    creator_.SetTableStruct(structure);
}

void TSqlWriter::BeforeWork() {
    // The statement is made first, so a refused one leaves no file behind.
    const std::string statement = creator_.GetWriteSql();
    file_ = TFlatFile(encoding_);
    file_.Open(fileNameInUse_);
    // Reset before the first write, so a failure here reports 0 lost rows.
    pendingRows_ = 0;
    try {
        if (table_->LoadType == TLoadType::Replace) file_.Write(creator_.GetDeleteSql() + ";\r\n");
        file_.Commit();
    } catch (const std::exception& e) {
        GiveUpPending(e);
    }
    // Only set once the file is ready, because GiveUpPending never returns.
    template_ = statement + ";\r\n";
}

void TSqlWriter::Write() {
    // The row being written is not counted by the caller when this fails: only the ones
    // before it are lost rows.
    try {
        file_.Write(current_);
        if (pendingRows_ + 1 == CommitInterval) file_.Commit();
    } catch (const std::exception& e) {
        GiveUpPending(e);
    }
    // Only reached after a successful write, since GiveUpPending throws.
    pendingRows_ = pendingRows_ + 1 == CommitInterval ? 0 : pendingRows_ + 1;
}

void TSqlWriter::AfterWork() {
    try {
        file_.Close();
    } catch (const std::exception& e) {
        GiveUpPending(e);
    }
    pendingRows_ = 0;
}

void TSqlWriter::GiveUpPending(const std::exception& error) {
    file_.CutBackToCommit();
    // Read before the reset so the error can report how many rows the cut-back dropped.
    const int lost = pendingRows_;
    pendingRows_ = 0;
    throw ETargetWriteError(std::string(error.what()) + "\r\n" + std::to_string(lost) +
                                " rows written since the last commit were not stored.",
                            lost);
}

void TSqlWriter::SetValue(int position, const std::string& text, TValueKind kind) {
    // An empty literal from SourceNumberLiteral falls through to the generator's ordinary literal
    // for the text.
    if (kind != TValueKind::Unknown && SourceNumberColumn(position, text)) {
        const std::string literal = SourceNumberLiteral(text, kind);
        if (!literal.empty()) {
            current_ = ReplaceParamMarker(current_, creator_.ParamName(position), literal);
            return;
        }
    }
    current_ = creator_.GetValueLiteral(current_, position, text);
}

bool TSqlWriter::SourceNumberColumn(int position, const std::string& text) const {
    // Without a table, or with a position outside its field names, the generator's ordinary
    // literal is used.
    if (!table_ || position < 0 || static_cast<std::size_t>(position) >= table_->FieldNames.Count())
        return false;
    const std::string& name = table_->FieldNames[static_cast<std::size_t>(position)];
    // A null text of the column and the boolean column keep their own rules.
    return creator_.IsNumericColumn(name) && !creator_.IsNullValue(name, text) &&
           creator_.FieldKind(position) != TFieldType::ftBoolean;
}

}  // namespace quarnel
