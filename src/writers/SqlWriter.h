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

    // Opens the file; "Replace" writes the delete statement first.
    void BeforeWork() override;
    void BeginRow() override { current_ = template_; }
    // A number of the source in a numeric column is written as that number.
    void SetValue(int position, const std::string& text,
                  TValueKind kind = TValueKind::Unknown) override;
    void Write() override { file_.Write(current_); }
    void AfterWork() override { file_.Close(); }

  private:
    // The column at `position` is numeric (not boolean) and `text` is not its null text.
    bool SourceNumberColumn(int position, const std::string& text) const;

    TDBTableStruct* table_ = nullptr;
    TSqlCreator creator_;
    TFlatFile file_{""};
    std::string template_;
    std::string current_;
};

}  // namespace quarnel
