/*
 * Helpers behind the class registry's name handling. SameText compares names without regard to
 * letter case, and AfterUnderscore and DefaultName turn a class name into the short name the
 * registry files and looks up.
 */
#include "crypto/ClassRegistry.h"

namespace kavro::registry_detail {

// Folds only the ASCII letters a to z to upper case, so any other byte must match exactly; a
// different length is unequal before any byte is looked at.
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string AfterUnderscore(std::string_view name)
{
    size_t p = name.find('_');
    return std::string(p == std::string_view::npos ? name : name.substr(p + 1));
}

// An underscore wins over the leading T: "T_Foo" gives "Foo" and "TFoo" gives "Foo", while "Foo"
// stays "Foo".
std::string DefaultName(std::string_view className)
{
    if (className.find('_') != std::string_view::npos)
        return AfterUnderscore(className);
    if (!className.empty() && className[0] == 'T')
        className.remove_prefix(1);
    return std::string(className);
}

} // namespace kavro::registry_detail
