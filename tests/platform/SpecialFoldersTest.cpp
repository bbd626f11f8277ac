#include "platform/app/SpecialFolders.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(SpecialFolders, PathsEndInASeparatorAndUnknownOnesAreTheDesktop)
{
    const QString documents = GetSpecialFolderPath(CSIDL_PERSONAL, true);
    EXPECT_TRUE(documents.startsWith(QLatin1Char('/')));
    EXPECT_TRUE(documents.endsWith(QLatin1Char('/')));
    // A folder the shell does not know falls back to the desktop.
    EXPECT_EQ(GetSpecialFolderPath(0x7777, true), GetSpecialFolderPath(CSIDL_DESKTOP, true));
    EXPECT_FALSE(GetSpecialFolderPath(CSIDL_DESKTOP, false).isEmpty());
}

} // namespace
} // namespace kavro
