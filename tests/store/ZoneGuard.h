// Runs a test in a fixed local time zone and puts the machine's back when it
// ends, so that times shown in local time have known values.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kavro::test {

class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard()
    {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    std::optional<std::string> saved;
};

} // namespace kavro::test
