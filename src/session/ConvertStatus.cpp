/*
 * Resets, stamps and fires a conversion item's progress record; Start clears counters and texts
 * before taking the start tick, and every time comes from the record's clock.
 */
#include "session/ConvertStatus.h"

#include <chrono>

namespace quarnel {

double TickCount(const TTickClock& clock) {
    if (clock) return clock();
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TConvertStatus::Start() {
    Converted = 0;
    Errors = 0;
    StopMessage.clear();
    ErrorText.clear();
    StartTick = Now();
    Fire(OnStart);
}

void TConvertStatus::Finish() {
    EndTick = Now();
    Fire(OnFinish);
}

double TConvertStatus::Elapsed() const {
    return Now() - StartTick;
}

void TConvertStatus::Settle() {
    // An error-free run that stopped short, say Total 100 and Converted 40, ends with Total 40.
    if (Converted != Total && Errors == 0) Total = Converted;
}

}  // namespace quarnel
