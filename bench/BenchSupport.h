#pragma once
// What the plain (non-Google-Benchmark) bench programs share: this process's CPU time and the
// HOST:PORT argument.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quarnel::bench {

// User plus system CPU seconds of this process so far.
inline double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Splits HOST:PORT at its last colon; false (with a message) when there is none.
inline bool SplitAddress(const std::string& address, std::string& host, int& port) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "address must be HOST:PORT\n");
        return false;
    }
    host = address.substr(0, colon);
    port = std::atoi(address.c_str() + colon + 1);
    return true;
}

}  // namespace quarnel::bench
