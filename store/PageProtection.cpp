#include "store/PageProtection.h"

#include <utility>

namespace kavro {

namespace {
TPageProtection& hooks()
{
    static TPageProtection protection;
    return protection;
}
} // namespace

TPageProtection SetPageProtection(TPageProtection protection) { return std::exchange(hooks(), std::move(protection)); }

const TPageProtection& PageProtection() { return hooks(); }

} // namespace kavro
