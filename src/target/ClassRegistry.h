#pragma once
// The registry of the target side's classes by qualified name ("USqliteDBHelper.
// TSqliteDBHelper"), through which kind-neutral code makes the kind-specific objects of the
// target side.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "target/TargetObject.h"
#include "util/NamedFactory.h"

namespace quarnel {

class TTargetClassRegistry {
  public:
    using TMaker = TNamedFactory<TTargetObject>::TMaker;

    static TTargetClassRegistry& Instance();

    // Makes the class findable under its qualified name (any case). A second registration
    // replaces the first.
    void Register(const std::string& qualifiedName, TMaker maker) {
        classes_.Register(qualifiedName, std::move(maker));
    }

    bool Contains(const std::string& qualifiedName) const {
        return classes_.Contains(qualifiedName);
    }
    // Registered names, sorted without regard to case.
    std::vector<std::string> Names() const { return classes_.Names(); }

    // Raises "Can not find class type: " + name when nothing is registered under the name, and
    // "Cast Error: TObject to " + wanted + ", Real type: " + class when the class is not a
    // `Base`.
    template <class Base>
    std::unique_ptr<Base> Create(const std::string& qualifiedName, const std::string& wanted) {
        std::unique_ptr<TTargetObject> object = classes_.Make(qualifiedName);
        if (std::unique_ptr<Base> typed = DynamicUniqueCast<Base>(object)) return typed;
        throw std::runtime_error("Cast Error: TObject to " + wanted +
                                 ", Real type: " + ClassOf(qualifiedName));
    }

  private:
    TTargetClassRegistry();
    static std::string ClassOf(const std::string& qualifiedName);

    TNamedFactory<TTargetObject> classes_;
};

// Registers the SQLite classes of the target library (provider, logon settings, helper,
// catalogue) under their qualified names. Safe to call more than once.
void RegisterSqliteTargetClasses();

}  // namespace quarnel
