/*
 * Builds the single lazily created registry, whose factory sends its error messages to the global
 * log, and cuts qualified names for cast errors.
 */
#include "target/ClassRegistry.h"

#include "log/Log.h"

namespace quarnel {

TTargetClassRegistry::TTargetClassRegistry()
    : classes_([](const std::string& message) { TLog::Global().Error(message); }) {}

TTargetClassRegistry& TTargetClassRegistry::Instance() {
    static TTargetClassRegistry registry;
    return registry;
}

std::string TTargetClassRegistry::ClassOf(const std::string& qualifiedName) {
    // Cuts after the first dot only: "A.B.C" gives "B.C"; a name with no dot comes back whole.
    const auto dot = qualifiedName.find('.');
    return dot == std::string::npos ? qualifiedName : qualifiedName.substr(dot + 1);
}

}  // namespace quarnel
