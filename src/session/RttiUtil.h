#pragma once
// Name-based creation of the session's classes. Kind-neutral code asks for an object by its
// qualified name ("UMongoCollectionSourceOptions.TMongoCollectionSourceOptions") and never names
// the product's classes; the product enters its makers once at start-up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/NamedFactory.h"

namespace quarnel {

// Root of every class made by name: it can tell its class name for the cast error.
class TRttiObject {
  public:
    virtual ~TRttiObject() = default;
    virtual std::string ClassName() const = 0;
};

class TRttiUtil {
  public:
    using TMaker = std::function<std::unique_ptr<TRttiObject>()>;

    TRttiUtil() = delete;

    // Makes the class findable under its qualified name (any case); a second registration
    // replaces the first.
    static void RegisterType(const std::string& qualifiedName, TMaker maker);
    // Registers T under "U" + name + ".T" + name.
    template <class T>
    static void RegisterClass(const std::string& name) {
        RegisterType(QualifiedName(name), [] { return std::unique_ptr<TRttiObject>(new T()); });
    }
    static bool IsRegistered(const std::string& qualifiedName);
    static void Unregister(const std::string& qualifiedName);
    // Registered names, sorted without regard to case.
    static std::vector<std::string> RegisteredNames();

    // "U" + name + ".T" + name.
    static std::string QualifiedName(const std::string& name);

    // Logs with Error to "Global" and raises "Can not find class type: " + name when nothing is
    // registered under the name.
    static std::unique_ptr<TRttiObject> CreateInstance(const std::string& qualifiedName);

    // CreateInstance, then checks that the object is a T; raises "Cast Error: TObject to " +
    // expected + ", Real type: " + the class made, when it is not.
    template <class T>
    static std::unique_ptr<T> CreateInstance(const std::string& qualifiedName,
                                             const std::string& expectedClassName) {
        std::unique_ptr<TRttiObject> object = CreateInstance(qualifiedName);
        if (std::unique_ptr<T> typed = DynamicUniqueCast<T>(object)) return typed;
        RaiseCastError(expectedClassName, object->ClassName());
    }

  private:
    [[noreturn]] static void RaiseCastError(const std::string& expected, const std::string& real);
};

}  // namespace quarnel
