#include "session/ConvertStatus.h"

#include <chrono>

namespace quarnel {

namespace {

std::function<double()>& TickSource() {
    static std::function<double()> source;
    return source;
}

}  // namespace

double TickCount() {
    if (TickSource()) return TickSource()();
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void SetTickSource(std::function<double()> source) {
    TickSource() = std::move(source);
}

void TConvertStatus::Start() {
    Converted = 0;
    Errors = 0;
    StopMessage.clear();
    ErrorText.clear();
    StartTick = TickCount();
    Fire(OnStart);
}

void TConvertStatus::Finish() {
    EndTick = TickCount();
    Fire(OnFinish);
}

double TConvertStatus::Elapsed() const {
    return TickCount() - StartTick;
}

void TConvertStatus::Settle() {
    if (Converted != Total && Errors == 0) Total = Converted;
}

}  // namespace quarnel
