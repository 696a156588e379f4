#pragma once
// The progress record of one conversion item, shared by the converter that fills it and the
// outputer that shows it.
#include <cstdint>
#include <functional>
#include <string>

#include "session/ConvertRunOptions.h"

namespace quarnel {

class TConvertStatus;

using TStatusEvent = std::function<void(TConvertStatus&)>;

class TConvertStatus {
  public:
    TStatusEvent OnStart;
    TStatusEvent OnFinish;
    TStatusEvent OnError;
    TStatusEvent OnStop;
    TStatusEvent OnProgress;

    int32_t Total = 0;  // -1: unknown
    int32_t Converted = 0;
    int32_t Errors = 0;
    double StartTick = 0;
    double EndTick = 0;
    std::string StopMessage;
    std::string ErrorText;
    std::string SourceInfo;
    std::string DestInfo;
    // The run's clock (empty: the steady clock); outputers read the time from it too.
    TTickClock Clock;

    double Now() const { return TickCount(Clock); }
    void Start();
    void Finish();
    // Milliseconds since Start.
    double Elapsed() const;
    // An item that ran without row errors delivered exactly what it converted.
    void Settle();

    void DoError() { Fire(OnError); }
    void DoStop() { Fire(OnStop); }
    void DoProgress() { Fire(OnProgress); }

  private:
    void Fire(const TStatusEvent& event) {
        if (event) event(*this);
    }
};

}  // namespace quarnel
