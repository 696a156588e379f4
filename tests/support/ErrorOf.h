#pragma once
// The message of the exception a call raises, for tests that compare error texts.
#include <exception>
#include <functional>
#include <string>

namespace quarnel::test {

// The call's exception message, or "(no error)" when it returns normally.
inline std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace quarnel::test
