#pragma once
// A registry of factory functions keyed by qualified class names ("USqliteDBHelper.
// TSqliteDBHelper"), through which kind-neutral code makes the kind-specific objects of the
// target side. Each factory is registered for the base class that callers ask for.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarnel {

class TTargetClassRegistry {
  public:
    template <class Base>
    using Maker = std::function<std::unique_ptr<Base>()>;

    static TTargetClassRegistry& Instance();

    // Makes the class findable under its qualified name; `baseName` names the base class the
    // factory returns (for the cast error text). A second registration replaces the first.
    template <class Base>
    void Register(const std::string& qualifiedName, const std::string& baseName,
                  Maker<Base> maker) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_[qualifiedName] = Entry{std::any(std::move(maker)), baseName};
    }

    bool Contains(const std::string& qualifiedName) const;
    // Registered names in registration-independent (sorted) order.
    std::vector<std::string> Names() const;

    // Raises "Can not find class type: " + name when nothing is registered under the name, and
    // "Cast Error: TObject to " + wanted + ", Real type: " + class when the class is not a
    // `wanted`.
    template <class Base>
    std::unique_ptr<Base> Create(const std::string& qualifiedName, const std::string& wanted) {
        Entry entry = Find(qualifiedName);
        if (const auto* maker = std::any_cast<Maker<Base>>(&entry.maker)) return (*maker)();
        throw std::runtime_error("Cast Error: TObject to " + wanted +
                                 ", Real type: " + ClassOf(qualifiedName));
    }

  private:
    struct Entry {
        std::any maker;
        std::string baseName;
    };
    Entry Find(const std::string& qualifiedName) const;
    static std::string ClassOf(const std::string& qualifiedName);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// Registers the SQLite classes of the target library (provider, logon settings, helper,
// catalogue) under their qualified names. Safe to call more than once.
void RegisterSqliteTargetClasses();

}  // namespace quarnel
