// The FTP client over libcurl against real servers on 127.0.0.1.
#include "FtpFixture.h"

#include "platform/ftp/FtpClient.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <iterator>

namespace kavro {
namespace {

using test::FtpServer;
using test::ScriptedFtpServer;

TFtpSettings account(int port, bool passive, const QString& password = "secret")
{
    TFtpSettings s;
    s.Host = "127.0.0.1";
    s.Port = port;
    s.Username = "web";
    s.Password = password;
    s.Passive = passive;
    return s;
}

class FtpClientModes : public ::testing::TestWithParam<bool> {};

// One session does everything with one login, in either data mode: nested
// folders, bytes stored exactly (binary, CR LF kept), listings that tell
// folders from files, names with blanks, a refused MKD that leaves the
// session usable.
TEST_P(FtpClientModes, OneSessionOneLogin)
{
    FtpServer server;
    auto client = CreateCurlFtpClient();
    client->Connect(account(server.Port(), GetParam()));
    ASSERT_TRUE(client->Connected());

    client->MakeDir("/a");
    client->MakeDir("/a/b c");
    try {
        client->MakeDir("/a");
        FAIL() << "MKD of an existing folder succeeded";
    } catch (const EFtpReplyError& e) {
        EXPECT_EQ(e.ReplyCode, 550);
    }
    client->ChangeDir("/a");
    EXPECT_EQ(client->CurrentDir(), "/a");
    client->SetTransferType(TFtpTransferType::Binary);
    const QByteArray bytes("line\r\nnext\n\0end", 15);
    client->Store(bytes, "b c/x y.html");
    client->Store(QByteArray(), "empty.css");

    const QList<TFtpListEntry> entries = client->List("/a");
    QStringList folders, files;
    for (const TFtpListEntry& e : entries)
        (e.IsFolder ? folders : files) << e.Name;
    EXPECT_EQ(folders, QStringList{"b c"});
    EXPECT_EQ(files, QStringList{"empty.css"});
    EXPECT_EQ(client->ListNames("/a/b c"), QStringList{"x y.html"});
    EXPECT_THROW(client->ListNames("/missing"), EFtpReplyError);
    EXPECT_THROW(client->ChangeDir("/missing"), EFtpReplyError);

    EXPECT_EQ(server.Tree(), (QMap<QString, QByteArray>{{"a/b c/x y.html", bytes}, {"a/empty.css", {}}}));
    EXPECT_EQ(client->LoginCount(), 1);
    EXPECT_EQ(server.Events("LOGIN").size(), 1);
    client->Disconnect();
    EXPECT_FALSE(client->Connected());
    EXPECT_THROW(client->Store("x", "/late"), EFtpNotConnected);
}

INSTANTIATE_TEST_SUITE_P(ActiveAndPassive, FtpClientModes, ::testing::Bool());

TEST(FtpClientTest, FailuresByKind)
{
    FtpServer server;
    auto client = CreateCurlFtpClient();
    try {
        client->Connect(account(server.Port(), true, "wrong"));
        FAIL() << "a wrong password logged in";
    } catch (const EFtpReplyError& e) {
        EXPECT_EQ(e.ReplyCode, 530);
        EXPECT_FALSE(e.Text().contains("wrong"));
    }
    EXPECT_FALSE(client->Connected());
    EXPECT_THROW(client->Connect(account(test::ClosedPort(), true)), EFtpConnectError);
    EXPECT_THROW(client->ChangeDir("/"), EFtpNotConnected);
}

// A server that ends the session is not logged in to again behind the
// caller's back: the next operation fails as "not connected".
TEST(FtpClientTest, DroppedSessionIsNotReopened)
{
    FtpServer server("web", "secret", 2);
    auto client = CreateCurlFtpClient();
    client->Connect(account(server.Port(), true));
    client->SetTransferType(TFtpTransferType::Binary);
    client->Store("1", "/one");
    client->Store("2", "/two");
    EXPECT_THROW(client->Store("3", "/three"), EFtpNotConnected);
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(server.Events("LOGIN").size(), 1);
    EXPECT_EQ(server.Events("STOR"), (QStringList{"STOR /one", "STOR /two"}));
}

// What a publish pays per folder and per file, as the server counts it: a
// new folder costs its MKD, each file one data connection and its STOR (by
// its full path, so no folder is changed); nothing is asked again per file.
// A folder whose parent is missing is refused, and the session goes on.
TEST(FtpClientTest, RoundTripsPerFolderAndFile)
{
    FtpServer server("web", "secret", 0, false, true);
    auto client = CreateCurlFtpClient();
    client->Connect(account(server.Port(), true));
    client->MakeDir("/site");
    client->ChangeDir("/site");
    client->SetTransferType(TFtpTransferType::Binary);
    client->Store("css", "candy.css");
    for (const QString folder : {"2", "3", "4"}) {
        // From the second folder on, as every folder of a publish but its
        // first.
        if (folder == "3")
            server.ClearEvents();
        client->MakeDir(folder);
        client->Store("page", folder + "/index.html");
        client->Store("picture", folder + "/1.jpg");
    }
    EXPECT_EQ(server.CommandNames().join(' '),
              "MKD EPSV STOR EPSV STOR "
              "MKD EPSV STOR EPSV STOR");
    try {
        client->MakeDir("/missing/x");
        FAIL() << "MKD below a missing folder succeeded";
    } catch (const EFtpReplyError& e) {
        EXPECT_EQ(e.ReplyCode, 550);
    }
    client->Store("late", "/site/3/late.html");
    EXPECT_EQ(server.Tree("/site").keys(), (QStringList{"2/1.jpg", "2/index.html", "3/1.jpg", "3/index.html",
                                                         "3/late.html", "4/1.jpg", "4/index.html", "candy.css"}));
    EXPECT_EQ(client->LoginCount(), 1);
}

// A folder made with its first file: a new folder costs its MKD and the
// file's own commands; a folder that is there already takes the file all
// the same; one whose parent is missing is refused with the MKD's reply,
// nothing is stored, and the session goes on.
TEST(FtpClientTest, FolderMadeWithItsFirstFile)
{
    FtpServer server("web", "secret", 0, false, true);
    auto client = CreateCurlFtpClient();
    client->Connect(account(server.Port(), true));
    client->SetTransferType(TFtpTransferType::Binary);
    client->MakeDir("/there");
    client->Store("css", "/there/candy.css");
    server.ClearEvents();

    client->MakeDirAndStore("/new", "page", "/new/index.html");
    EXPECT_EQ(server.CommandNames().join(' '), "MKD EPSV STOR");
    client->ChangeDir("/there");
    client->MakeDirAndStore("/there", "again", "index.html");
    try {
        client->MakeDirAndStore("/missing/x", "lost", "/missing/x/index.html");
        FAIL() << "a folder below a missing one was made";
    } catch (const EFtpReplyError& e) {
        EXPECT_EQ(e.ReplyCode, 550);
        EXPECT_TRUE(e.Text().startsWith("Making the folder /missing/x failed")) << e.Text().toStdString();
    }
    ASSERT_TRUE(client->Connected());
    client->Store("late", "/new/late.html");
    EXPECT_EQ(server.Tree(), (QMap<QString, QByteArray>{
                                 {"new/index.html", "page"},
                                 {"new/late.html", "late"},
                                 {"there/candy.css", "css"},
                                 {"there/index.html", "again"}}));
    EXPECT_EQ(client->LoginCount(), 1);
}

// The proxy forwards the login: without a proxy login the server is named
// in USER; with one, the proxy's login comes first. The command sequence is
// what the proxy sees.
TEST(FtpClientTest, ProxyLoginSequence)
{
    struct Case {
        QString proxyUser, proxyPassword;
        int serverPort;
        QStringList login;
    } cases[] = {
        {"", "", 21, {"USER web@ftp.example.com", "PASS secret"}},
        {"", "", 2121, {"USER web@ftp.example.com:2121", "PASS secret"}},
        {"gate", "keeper", 21, {"USER gate", "PASS keeper", "USER web@ftp.example.com", "PASS secret"}},
    };
    for (const Case& c : cases) {
        ScriptedFtpServer proxy;
        TFtpSettings s = account(c.serverPort, true);
        s.Host = "ftp.example.com";
        s.UseProxy = true;
        s.ProxyHost = "127.0.0.1";
        s.ProxyPort = proxy.Port();
        s.ProxyUsername = c.proxyUser;
        s.ProxyPassword = c.proxyPassword;
        auto client = CreateCurlFtpClient();
        client->Connect(s);
        client->MakeDir("/site");
        client->Disconnect();
        QStringList logins = proxy.Commands().filter(QRegularExpression("^(USER|PASS) "));
        EXPECT_EQ(logins, c.login) << c.proxyUser.toStdString() << " " << c.serverPort;
        EXPECT_TRUE(proxy.Commands().contains("MKD /site"));
    }
}

// Stop is a flag: raised from the event pump while a transfer is stuck, the
// call ends at once with EFtpAbort. The pump keeps running while the server
// holds the transfer, whether it stops reading the data or, having read it
// all, never sends the reply that ends it (libcurl waits a minute for that
// reply inside one of its calls).
TEST(FtpClientTest, StopEndsAStalledTransferPromptly)
{
    for (const char* stall : {"--stall-store", "--hold-226"}) {
        SCOPED_TRACE(stall);
        ScriptedFtpServer server(QStringList{stall});
        QElapsedTimer clock;
        qint64 stopAt = -1;
        qint64 lastIdle = 0;
        qint64 longestGap = 0;
        auto client = CreateCurlFtpClient();
        TFtpSettings s = account(server.Port(), true);
        client->Connect(s);
        client->SetTransferType(TFtpTransferType::Binary);
        client->OnIdle = [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastIdle);
            lastIdle = clock.elapsed();
            if (stopAt < 0 && clock.elapsed() > 300) {
                stopAt = clock.elapsed();
                client->RequestStop();
            }
        };
        clock.start();
        EXPECT_THROW(client->Store(QByteArray(4 << 20, 'x'), "/big.jpg"), EFtpAbort);
        client->OnIdle = nullptr;
        ASSERT_GE(stopAt, 0);
        EXPECT_LT(clock.elapsed() - stopAt, 1000);
        EXPECT_LT(longestGap, 1000);
        EXPECT_FALSE(client->Connected());
    }
}

// Every value that goes on a command line, with each kind of control
// character in it, against a server that logs every line it gets: refused
// before anything is sent, with a message naming the value, and the line
// after the break never arrives as a command of its own.
TEST(FtpClientTest, ControlCharactersNeverReachTheServer)
{
    const QString controls[] = {"\r", "\n", "\r\n", QString(QChar(0)), "\x1b", "\t", "\x7f"};
    using Setting = std::function<void(TFtpSettings&, const QString&)>;
    const struct {
        const char* named;
        Setting set;
    } settings[] = {
        {"the username", [](TFtpSettings& s, const QString& v) { s.Username = v; }},
        {"the password", [](TFtpSettings& s, const QString& v) { s.Password = v; }},
        {"the FTP host address", [](TFtpSettings& s, const QString& v) { s.Host = v; }},
        {"the proxy's server address", [](TFtpSettings& s, const QString& v) { s.ProxyHost = v; }},
        {"the proxy's username", [](TFtpSettings& s, const QString& v) { s.ProxyUsername = v; }},
        {"the proxy's password", [](TFtpSettings& s, const QString& v) { s.ProxyPassword = v; }},
    };
    using Operation = std::function<void(TFtpClient&, const QString&)>;
    const struct {
        const char* named;
        Operation run;
    } operations[] = {
        {"folder name", [](TFtpClient& c, const QString& v) { c.MakeDir("/" + v); }},
        {"folder name", [](TFtpClient& c, const QString& v) { c.ChangeDir(v); }},
        {"folder name", [](TFtpClient& c, const QString& v) { c.ListNames("/site/" + v); }},
        {"folder name", [](TFtpClient& c, const QString& v) { c.List(v); }},
        {"file name", [](TFtpClient& c, const QString& v) { c.Store("x", v + ".html"); }},
    };
    ScriptedFtpServer server;
    int sessions = 0;
    for (const QString& control : controls) {
        const QString value = "x" + control + "DELE victim.html";
        SCOPED_TRACE(QString::number(control.at(control.size() - 1).unicode()).toStdString());
        for (const auto& setting : settings) {
            SCOPED_TRACE(setting.named);
            TFtpSettings s = account(server.Port(), true);
            s.UseProxy = QString(setting.named).contains("proxy");
            s.ProxyHost = "127.0.0.1";
            s.ProxyPort = server.Port();
            s.ProxyUsername = "gate";
            s.ProxyPassword = "keeper";
            setting.set(s, value);
            auto client = CreateCurlFtpClient();
            try {
                client->Connect(s);
                ++sessions;
                ADD_FAILURE() << "connected";
            } catch (const EFtpError& e) {
                EXPECT_TRUE(e.Text().contains(setting.named)) << e.Text().toStdString();
                EXPECT_FALSE(e.Text().contains("DELE")) << e.Text().toStdString();
            }
            EXPECT_FALSE(client->Connected());
        }
        auto client = CreateCurlFtpClient();
        client->Connect(account(server.Port(), true));
        ++sessions;
        client->SetTransferType(TFtpTransferType::Binary);
        for (const auto& operation : operations) {
            try {
                operation.run(*client, value);
                ADD_FAILURE() << operation.named << " sent";
            } catch (const EFtpError& e) {
                EXPECT_TRUE(e.Text().contains(operation.named)) << e.Text().toStdString();
            }
        }
        // The session goes on: nothing of the refused values was sent.
        client->ChangeDir("/after");
        client->Disconnect();
    }
    // Every line the server got, once it got the last session's last one.
    QElapsedTimer clock;
    clock.start();
    while (server.Commands().filter("CWD /after").size() < int(std::size(controls)) && clock.elapsed() < 10000)
        QThread::msleep(20);
    const QStringList lines = server.Commands();
    EXPECT_EQ(lines.filter("CWD /after").size(), int(std::size(controls)));
    EXPECT_EQ(lines.filter(QRegularExpression("^USER ")).size(), sessions) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("^(DELE|x)", QRegularExpression::CaseInsensitiveOption)).isEmpty())
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("victim").isEmpty()) << lines.join('\n').toStdString();
}

TEST(FtpClientTest, ListingForms)
{
    const QByteArray listing =
        "total 8\r\n"
        "drwxr-xr-x   2 web  web      4096 Dec 13 04:00 2\r\n"
        "-rw-r--r--   1 web  web       120 Dec 13 04:00 index.html\r\n"
        "drwxr-xr-x   2 web  web      4096 Jan  1  2025 with blanks\r\n"
        "lrwxrwxrwx   1 web  web         4 Dec 13 04:00 link -> 2\r\n"
        "drwxr-xr-x   2 web  web      4096 Dec 13 04:00 .\r\n"
        "12-13-25  04:00AM       <DIR>          Pics\r\n"
        "12-13-25  04:00AM                  512 candy.css\r\n"
        "garbage\r\n";
    const QList<TFtpListEntry> entries = ParseFtpListing(listing);
    QStringList seen;
    for (const TFtpListEntry& e : entries)
        seen << QString(e.IsFolder ? "d:" : "f:") + e.Name;
    EXPECT_EQ(seen, (QStringList{"d:2", "f:index.html", "d:with blanks", "f:link", "d:Pics", "f:candy.css"}));
}

} // namespace
} // namespace kavro
