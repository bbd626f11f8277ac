/*
 * Checks TrimWideString against a table of inputs. Blanks, tabs, line ends and other control
 * characters are removed from both ends, inner runs of blanks stay, and a non-breaking space
 * counts as neither, so it is kept.
 */
#include "controls/TrimWideString.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(TrimWideString, StripsControlCharactersAndBlanksAtBothEnds)
{
    struct Case {
        QString in, out;
    } cases[] = {
        {QStringLiteral("  \t text with  inner blanks \r\n"), QStringLiteral("text with  inner blanks")},
        {QStringLiteral(" \t  \t"), QString()},
        {QString(), QString()},
        {QStringLiteral("\x01x\x1F"), QStringLiteral("x")},
        {QStringLiteral("\u00A0kept\u00A0"), QStringLiteral("\u00A0kept\u00A0")},
    };
    // Each input is streamed into the failure message so that a failing row can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(TrimWideString(c.in), c.out) << c.in.toStdString();
}

} // namespace
} // namespace kavro
