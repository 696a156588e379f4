#pragma once
// What a conversion run takes from the program around it, handed to the executor with the run:
// a window sets the event pump, tests set the clock. Both may stay empty.
#include <functional>

namespace quarnel {

// Milliseconds of a monotonic clock.
using TTickClock = std::function<double()>;

// The clock's reading; the system's steady clock when the clock is empty.
double TickCount(const TTickClock& clock);

struct TConvertRunOptions {
    // Called once after every row so that a window can process pending events (and a Stop
    // button reach the run); empty on the command line.
    std::function<void()> ProcessMessages;
    // Times the items, their progress lines and the outputers' redraws.
    TTickClock Clock;
};

}  // namespace quarnel
