#pragma once
// Row converters: the loop that copies the rows of one conversion item from its reader to its
// writer, counting, reporting and filing away the rows that fail.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "session/ConvertStatus.h"

namespace quarnel {

class TConvertItem;
class TDataReader;
class TDataWriter;
class TBadFileCreator;
class ETargetWriteError;

class TIterativeConverter {
  public:
    TIterativeConverter();
    virtual ~TIterativeConverter();

    bool Stopped = false;
    int32_t ErrorsToAllow = 50;  // 0: no limit
    int32_t LoggedErrors = 0;
    int32_t RowsDone = 0;
    // The step of the row loop under way (a literal: it is set several times for every row).
    std::string_view Step;
    // Called once after every row (the run's event pump); may be empty.
    std::function<void()> ProcessMessages;

    TConvertStatus& Status() { return *FStatus; }

    // Init, StartConvert, the row loop, EndConvert, then Cleanup (also when a step fails; the
    // error then propagates).
    bool Execute();
    void Stop() { Stopped = true; }
    bool IsStopped() const { return Stopped; }

  protected:
    virtual void Init() {}
    virtual void StartConvert();
    virtual void EndConvert();
    virtual void Cleanup() {}
    virtual bool HasNext() = 0;
    virtual void Next() = 0;
    virtual void ConvertOneRecord() = 0;
    virtual bool TotalUnknown() const { return FStatus->Total == -1; }
    virtual void CalcTotalRows() = 0;
    virtual int CurrentIndex() = 0;
    virtual bool ShouldStop();

  private:
    void RowLoop();

    std::unique_ptr<TConvertStatus> FStatus;
};

class TGridDataConverter : public TIterativeConverter {
  public:
    void SetConvertItem(TConvertItem* item) { FItem = item; }
    TConvertItem* ConvertItem() const { return FItem; }
    // After a failure of a table shared by several items: the rows of earlier items that the
    // failure took with it (they were counted when their items ended).
    int32_t LostOfEarlierItems() const { return FLostOfEarlierItems; }

  protected:
    void Init() override;
    void StartConvert() override;
    void EndConvert() override;
    void Cleanup() override;
    bool HasNext() override;
    void Next() override;
    void ConvertOneRecord() override;
    void CalcTotalRows() override;
    int CurrentIndex() override;

  private:
    // Status ErrorText "On record index <i>, " + message, OnError and an Error log line.
    void ReportError(const std::string& message);
    // Counts a failed row and reports it under the heading `text`.
    void RowError(const std::string& text, const std::string& message);
    // A failure of the target: the rows it did not store leave Converted, and the error is
    // reported.
    void TargetFailure(const ETargetWriteError& error);

    TConvertItem* FItem = nullptr;
    int32_t ColumnCount = 0;
    TDataReader* FReader = nullptr;
    TDataWriter* FWriter = nullptr;
    TBadFileCreator* FBadFile = nullptr;
    int32_t FLostOfEarlierItems = 0;
    // The cell being copied; one buffer for every cell keeps its capacity from row to row.
    std::string FCell;
};

}  // namespace quarnel
