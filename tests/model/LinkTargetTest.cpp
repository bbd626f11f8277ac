// What web and e-mail links open: the scheme added when missing, and
// nothing at all for any address that is not a web page or a mail message.
#include "model/LinkTarget.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(LinkTarget, WebAddresses)
{
    const struct {
        const char* address;
        const char* opened;  // "" opens nothing
    } cases[] = {
        {"example.com", "http://example.com"},
        {"https://example.com/shop", "https://example.com/shop"},
        {"HTTP://Example.com", "http://example.com"},
        {"  example.com  ", "http://example.com"},
        {"", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"javascript://example.com/%0Aalert(1)", ""},
        {"ftp://example.com/file", ""},
        // Anything without "://" is taken for a web address.
        {"mailto:someone@example.com", "http://mailto:someone@example.com"},
        {"http://", ""},
        {"smb://server/share", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebLinkUrl(QString::fromUtf8(c.address)).toString(QUrl::FullyEncoded), c.opened) << c.address;
}

TEST(LinkTarget, EmailAddresses)
{
    const struct {
        const char* address;
        const char* opened;
    } cases[] = {
        {"someone@example.com", "mailto:someone@example.com"},
        {"mailto:someone@example.com?subject=Hi", "mailto:someone@example.com?subject=Hi"},
        {"MAILTO:a@b.c", "mailto:a@b.c"},
        {"", ""},
        {"mailto:", ""},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"http://example.com", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmailLinkUrl(QString::fromUtf8(c.address)).toString(QUrl::FullyEncoded), c.opened) << c.address;
}

} // namespace
} // namespace kavro
