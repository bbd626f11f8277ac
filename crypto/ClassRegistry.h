// Named lists of cipher or hash classes. Each line is "name=description"
// with the class attached; a class is found by its short class name or by
// the name it was registered under.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

namespace registry_detail {
bool SameText(std::string_view a, std::string_view b);
// "TCipher_Rijndael" -> "Rijndael"; "TFoo" -> "Foo".
std::string DefaultName(std::string_view className);
std::string AfterUnderscore(std::string_view name);
} // namespace registry_detail

// `Class` is a pointer to a class description with a ClassName() member.
template <class Class>
class TClassRegistry {
public:
    struct Entry {
        std::string line;  // name=description
        Class cls;
    };

    // The class used when none is named; `fallback` takes the place of none.
    explicit TClassRegistry(Class fallback = nullptr) : fallback_(fallback), default_(fallback) {}

    Class Default() const
    {
        std::lock_guard lock(mutex_);
        return default_;
    }
    void SetDefault(Class cls)
    {
        std::lock_guard lock(mutex_);
        default_ = cls ? cls : fallback_;
    }

    // Registering a class again replaces its line.
    void Register(Class cls, std::string_view name, std::string_view description)
    {
        if (!cls)
            return;
        std::lock_guard lock(mutex_);
        std::string n = name.empty() ? registry_detail::DefaultName(cls->ClassName()) : std::string(name);
        std::string line = n + "=" + std::string(description);
        for (auto& e : entries_)
            if (e.cls == cls) {
                e.line = line;
                return;
            }
        entries_.push_back({line, cls});
    }

    void Unregister(Class cls)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [cls](const Entry& e) { return e.cls == cls; });
    }

    std::vector<Entry> List() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    std::vector<std::string> Names() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> names;
        for (const auto& e : entries_)
            names.push_back(e.line.substr(0, e.line.find('=')));
        return names;
    }

    // The part of `name` after its first "_" against the short class names,
    // then against the registered names; none when nothing matches.
    Class Find(std::string_view name) const
    {
        std::lock_guard lock(mutex_);
        std::string key = registry_detail::AfterUnderscore(name);
        for (const auto& e : entries_)
            if (registry_detail::SameText(registry_detail::AfterUnderscore(e.cls->ClassName()), key))
                return e.cls;
        for (const auto& e : entries_)
            if (registry_detail::SameText(e.line.substr(0, e.line.find('=')), key))
                return e.cls;
        return nullptr;
    }

    // The registered name, or the default name of an unregistered class.
    std::string NameOf(Class cls) const
    {
        if (!cls)
            return {};
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_)
            if (e.cls == cls)
                return e.line.substr(0, e.line.find('='));
        return registry_detail::DefaultName(cls->ClassName());
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Class fallback_;
    Class default_;
};

} // namespace kavro
