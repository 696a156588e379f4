#pragma once
// Makers of objects by name, so that kind-neutral code can ask for an object by its class name
// ("USqliteDBHelper.TSqliteDBHelper") and never names the class. Names are matched without regard
// to case (ASCII letters); a second registration under a name replaces the first.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quarnel {

// The start of the error text for a name that nothing is registered under.
inline constexpr const char* kUnknownClassText = "Can not find class type: ";

template <class Base, class... Args>
class TNamedFactory {
  public:
    using TMaker = std::function<std::unique_ptr<Base>(Args...)>;
    // Hears the error text before it is raised (the registries log it).
    using TErrorReporter = std::function<void(const std::string&)>;

    explicit TNamedFactory(TErrorReporter report = {},
                           std::string unknownNameText = kUnknownClassText)
        : report_(std::move(report)), unknownNameText_(std::move(unknownNameText)) {}

    void Register(const std::string& name, TMaker maker) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Erased first so that the name is listed as last registered.
        makers_.erase(name);
        makers_.emplace(name, std::move(maker));
    }

    void Unregister(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        makers_.erase(name);
    }

    bool Contains(const std::string& name) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return makers_.count(name) > 0;
    }

    // Registered names, sorted without regard to case.
    std::vector<std::string> Names() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> names;
        names.reserve(makers_.size());
        for (const auto& entry : makers_) names.push_back(entry.first);
        return names;
    }

    // Raises the unknown-name text + name when nothing is registered under the name.
    std::unique_ptr<Base> Make(const std::string& name, Args... args) const {
        TMaker maker;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = makers_.find(name);
            if (it != makers_.end()) maker = it->second;
        }
        // The maker runs outside the lock: a constructor may itself make objects by name.
        if (!maker) {
            const std::string message = unknownNameText_ + name;
            if (report_) report_(message);
            throw std::runtime_error(message);
        }
        return maker(std::forward<Args>(args)...);
    }

  private:
    struct NoCaseLess {
        // ASCII only, whatever the process locale.
        static unsigned char Fold(unsigned char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
        }
        bool operator()(const std::string& a, const std::string& b) const {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [](char x, char y) {
                                                    return Fold(static_cast<unsigned char>(x)) <
                                                           Fold(static_cast<unsigned char>(y));
                                                });
        }
    };

    TErrorReporter report_;
    std::string unknownNameText_;
    mutable std::mutex mutex_;
    std::map<std::string, TMaker, NoCaseLess> makers_;
};

// The object as a T; empty, leaving the object where it was, when it is not a T.
template <class T, class Base>
std::unique_ptr<T> DynamicUniqueCast(std::unique_ptr<Base>& object) {
    T* typed = dynamic_cast<T*>(object.get());
    if (!typed) return nullptr;
    object.release();
    return std::unique_ptr<T>(typed);
}

}  // namespace quarnel
