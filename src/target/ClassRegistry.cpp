#include "target/ClassRegistry.h"

#include "log/Log.h"

namespace quarnel {

TTargetClassRegistry& TTargetClassRegistry::Instance() {
    static TTargetClassRegistry registry;
    return registry;
}

bool TTargetClassRegistry::Contains(const std::string& qualifiedName) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.count(qualifiedName) > 0;
}

std::vector<std::string> TTargetClassRegistry::Names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries_) names.push_back(name);
    return names;
}

TTargetClassRegistry::Entry TTargetClassRegistry::Find(const std::string& qualifiedName) const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(qualifiedName);
        if (it != entries_.end()) return it->second;
    }
    const std::string message = "Can not find class type: " + qualifiedName;
    TLog::Global().Error(message);
    throw std::runtime_error(message);
}

std::string TTargetClassRegistry::ClassOf(const std::string& qualifiedName) {
    const auto dot = qualifiedName.find('.');
    return dot == std::string::npos ? qualifiedName : qualifiedName.substr(dot + 1);
}

}  // namespace quarnel
