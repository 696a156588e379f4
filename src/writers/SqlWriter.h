#pragma once
// The SQL-script writer: one literal INSERT, UPDATE or upsert statement per row, in a file
// instead of the database.
#include <string>

#include "target/SqlCreator.h"
#include "writers/FileWriter.h"

namespace quarnel {

class TSqlWriter : public TFileWriter {
  public:
    TSqlWriter();
    ~TSqlWriter() override;

    std::string ClassName() const override { return "TSqlWriter"; }
    std::vector<std::string> GetFieldNames() const override;
    bool NeedInitBySourceTableStruct() const override { return true; }
    // Also takes the numeric source columns into the statement generator.
    void InitBySourceTableStruct(TTableStruct& source) override;
    bool NeedReadSourceSample() const override { return true; }
    void ReadSourceSample(const TSamples& samples) override;

    // The destination structure (not owned).
    void SetTableStruct(TDBTableStruct* structure);

    // Opens the file; "Replace" writes the delete statement first. A statement the generator
    // refuses raises its error before the file is touched; a name that is no regular file or
    // a file that cannot be made raises std::runtime_error; a failed first write raises
    // ETargetWriteError with RowsLost 0.
    void BeforeWork() override;
    // Required before each row's first SetValue: starts the row's statement from the template.
    void BeginRow() override { current_ = template_; }
    // A number of the source in a numeric column is written as that number.
    void SetValue(int position, const std::string& text,
                  TValueKind kind = TValueKind::Unknown) override;
    // A file that cannot be written (a full disk, the file-size limit, an I/O error) is a
    // failure of the target: the file is cut back to the last commit (every CommitInterval
    // rows) and ETargetWriteError says how many rows that took with it.
    void Write() override;
    // Closes the file; a close that fails raises ETargetWriteError like Write.
    void AfterWork() override;
    static constexpr int CommitInterval = 1000;

  private:
    [[noreturn]] void GiveUpPending(const std::exception& error);

    // The column at `position` is numeric (not boolean) and `text` is not its null text.
    bool SourceNumberColumn(int position, const std::string& text) const;

    TDBTableStruct* table_ = nullptr;
    TSqlCreator creator_;
    TFlatFile file_{""};
    std::string template_;
    std::string current_;
    // Rows written since the last commit.
    int pendingRows_ = 0;
};

}  // namespace quarnel
