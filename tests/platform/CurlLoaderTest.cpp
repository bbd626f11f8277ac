// libcurl, and the thirty libraries that come with it, stay out of a
// program until its FTP client is made: a start that never publishes never
// loads them.
#include "platform/ftp/FtpClient.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace kavro {
namespace {

bool loaded(const char* name)
{
    void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

TEST(CurlLoader, LoadedWhenTheFtpClientIsFirstMade)
{
    // Nor the OpenSSL whose checks FTP with TLS installs.
    EXPECT_FALSE(loaded("libcurl.so.4")) << "libcurl was loaded before anything asked for it";
    EXPECT_FALSE(loaded("libssl.so.3")) << "OpenSSL was loaded before anything asked for it";
    auto client = CreateCurlFtpClient();
    EXPECT_TRUE(loaded("libcurl.so.4"));
    // A refused connection is told as one: the calls reach libcurl.
    TFtpSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = 1;
    settings.ConnectTimeoutSeconds = 5;
    EXPECT_THROW(client->Connect(settings), EFtpConnectError);
    EXPECT_FALSE(client->Connected());
}

} // namespace
} // namespace kavro
