#pragma once
// What a harness does when a property it checks does not hold: print both sides and abort, so
// that libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quarnel::fuzz {

[[noreturn]] inline void Fail(const char* what, std::string_view expected, std::string_view got) {
    std::fprintf(stderr, "fuzz check failed: %s\n  expected: %.*s\n  got:      %.*s\n", what,
                 static_cast<int>(expected.size()), expected.data(), static_cast<int>(got.size()),
                 got.data());
    std::abort();
}

inline void CheckEqual(const char* what, std::string_view expected, std::string_view got) {
    if (expected != got) Fail(what, expected, got);
}

}  // namespace quarnel::fuzz
