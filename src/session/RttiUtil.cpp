#include "session/RttiUtil.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "log/Log.h"

namespace quarnel {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, TRttiUtil::TMaker> makers;
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void TRttiUtil::RegisterType(const std::string& qualifiedName, TMaker maker) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.makers[qualifiedName] = std::move(maker);
}

bool TRttiUtil::IsRegistered(const std::string& qualifiedName) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.makers.count(qualifiedName) > 0;
}

void TRttiUtil::Unregister(const std::string& qualifiedName) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.makers.erase(qualifiedName);
}

std::vector<std::string> TRttiUtil::RegisteredNames() {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& entry : r.makers) names.push_back(entry.first);
    return names;
}

std::string TRttiUtil::QualifiedName(const std::string& name) {
    return "U" + name + ".T" + name;
}

std::unique_ptr<TRttiObject> TRttiUtil::CreateInstance(const std::string& qualifiedName) {
    TMaker maker;
    {
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.makers.find(qualifiedName);
        if (it != r.makers.end()) maker = it->second;
    }
    // The maker runs outside the lock: a constructor may itself make objects by name.
    if (!maker) {
        const std::string message = "Can not find class type: " + qualifiedName;
        TLog::Global().Error(message);
        throw std::runtime_error(message);
    }
    return maker();
}

void TRttiUtil::RaiseCastError(const std::string& expected, const std::string& real) {
    throw std::runtime_error("Cast Error: TObject to " + expected + ", Real type: " + real);
}

}  // namespace quarnel
