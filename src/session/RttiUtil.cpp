/*
 * Keeps one process-wide registry of makers, keyed by qualified name, and sends every
 * registration, lookup and creation through it.
 */
#include "session/RttiUtil.h"

#include <stdexcept>

#include "log/Log.h"
#include "util/NamedFactory.h"

namespace quarnel {

namespace {

TNamedFactory<TRttiObject>& Classes() {
    // A function-local static is built on first use, so registrations made during other static
    // initialisation still find it.
    static TNamedFactory<TRttiObject> classes(
        [](const std::string& message) { TLog::Global().Error(message); });
    return classes;
}

}  // namespace

void TRttiUtil::RegisterType(const std::string& qualifiedName, TMaker maker) {
    Classes().Register(qualifiedName, std::move(maker));
}

bool TRttiUtil::IsRegistered(const std::string& qualifiedName) {
    return Classes().Contains(qualifiedName);
}

void TRttiUtil::Unregister(const std::string& qualifiedName) {
    Classes().Unregister(qualifiedName);
}

std::vector<std::string> TRttiUtil::RegisteredNames() {
    return Classes().Names();
}

std::string TRttiUtil::QualifiedName(const std::string& name) {
    // For example, "Foo" gives "UFoo.TFoo".
    return "U" + name + ".T" + name;
}

std::unique_ptr<TRttiObject> TRttiUtil::CreateInstance(const std::string& qualifiedName) {
    return Classes().Make(qualifiedName);
}

void TRttiUtil::RaiseCastError(const std::string& expected, const std::string& real) {
    throw std::runtime_error("Cast Error: TObject to " + expected + ", Real type: " + real);
}

}  // namespace quarnel
