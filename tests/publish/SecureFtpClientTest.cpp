// FTP with TLS and SFTP through the libcurl client, against pyftpdlib's TLS
// server and an SFTP server on 127.0.0.1, each with a certificate or host
// key the test made and the user trusts the way a user would.
#include "FtpFixture.h"

#include "platform/ftp/FtpClient.h"

#include <QProcessEnvironment>
#include <QThread>

namespace kavro {
namespace {

using test::FtpServer;
using test::SftpServer;

TFtpSettings secured(TFtpProtocol protocol, int port, const QString& knownHosts = QString())
{
    TFtpSettings s;
    s.Protocol = protocol;
    s.Host = "127.0.0.1";
    s.Port = port;
    s.Username = "web";
    s.Password = "secret";
    s.Passive = true;
    s.KnownHostsFile = knownHosts;
    return s;
}

// What a publish does in one session: folders made (one with its first
// file), files stored, listed, removed, an emptied folder removed.
void OneSession(TFtpClient& client)
{
    client.MakeDir("/site");
    client.MakeDir("/site/a b");
    client.ChangeDir("/site");
    client.SetTransferType(TFtpTransferType::Binary);
    const QByteArray bytes("line\r\nnext\n\0end", 15);
    client.Store(bytes, "a b/x y.html");
    client.Store("css", "candy.css");
    EXPECT_TRUE(client.MakeDirAndStore("/site/2", "page", "/site/2/index.html"));
    EXPECT_FALSE(client.MakeDirAndStore("/site/2", "again", "/site/2/index.html"));
    client.Store("gone", "/site/2/1.jpg");
    client.Delete("/site/2/1.jpg");
    client.Delete("/site/2/index.html");
    client.RemoveDir("/site/2");
    QStringList folders, files;
    for (const TFtpListEntry& e : client.List("/site"))
        (e.IsFolder ? folders : files) << e.Name;
    EXPECT_EQ(folders, QStringList{"a b"});
    EXPECT_EQ(files, QStringList{"candy.css"});
    EXPECT_EQ(client.ListNames("/site/a b"), QStringList{"x y.html"});
    try {
        client.Delete("/site/missing.html");
        ADD_FAILURE() << "a missing file was removed";
    } catch (const EFtpReplyError& e) {
        EXPECT_EQ(e.ReplyCode, 550);
        EXPECT_TRUE(e.Text().startsWith("Removing the file /site/missing.html failed")) << e.Text().toStdString();
    }
    EXPECT_THROW(client.ListNames("/missing"), EFtpReplyError);
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.LoginCount(), 1);
}

// FTP with TLS: a certificate the checks refuse is refused before the
// login, shown for what it is (for whom, signed by whom, its fingerprint,
// why). Trusted by its SHA-256 for the route, the session does everything
// over TLS, with a server that refuses anything in the clear. Another
// certificate in its place is refused as a changed one; a server that
// offers no TLS is never logged in to in the clear; and a login in the
// clear to a server that demands TLS is turned away in the server's words.
TEST(SecureFtpClientTest, TlsCertificateIsCheckedOrTrustedByItsFingerprint)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const test::TestCertificate first = test::MakeCertificate(folder, "first");
    FtpServer server(FtpServer::Tls(first, true));
    auto client = CreateCurlFtpClient();
    TFtpSettings s = secured(TFtpProtocol::FtpTls, server.Port());
    try {
        client->Connect(s);
        FAIL() << "a self-signed certificate passed";
    } catch (const EFtpCertificateError& e) {
        EXPECT_EQ(e.Certificate.Subject, "127.0.0.1 (Kavro Test)");
        EXPECT_EQ(e.Certificate.Issuer, "127.0.0.1 (Kavro Test)");
        EXPECT_EQ(e.Certificate.Sha256, first.Sha256);
        EXPECT_EQ(e.Certificate.Pin, first.Pin());
        EXPECT_EQ(e.Certificate.Problem, "self-signed certificate");
        EXPECT_FALSE(e.Certificate.Changed);
    }
    EXPECT_FALSE(client->Connected());
    EXPECT_TRUE(server.Events("LOGIN").isEmpty());

    // Active mode asked for: the client opens the data connections all the
    // same, as this libcurl does not secure one the server opens.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        s.TrustedCertificate = first.Pin();
        s.Passive = passive;
        auto session = CreateCurlFtpClient();
        session->Connect(s);
        OneSession(*session);
        session->Disconnect();
        QDir(server.Root()).removeRecursively();
        QDir().mkpath(server.Root());
    }
    EXPECT_EQ(server.Events("DELE").size(), 4);
    EXPECT_EQ(server.Events("RMD"), (QStringList{"RMD /site/2", "RMD /site/2"}));

    const test::TestCertificate second = test::MakeCertificate(folder, "second");
    ASSERT_TRUE(server.Restart(FtpServer::Tls(second, true)));
    try {
        client->Connect(s);
        FAIL() << "another certificate passed for the trusted one";
    } catch (const EFtpCertificateError& e) {
        EXPECT_TRUE(e.Certificate.Changed);
        EXPECT_EQ(e.Certificate.Sha256, second.Sha256);
    }

    FtpServer plain(QStringList{"--commands"});
    try {
        client->Connect(secured(TFtpProtocol::FtpTls, plain.Port()));
        FAIL() << "connected without TLS";
    } catch (const EFtpError& e) {
        EXPECT_TRUE(e.Text().contains("does not offer FTP with TLS")) << e.Text().toStdString();
    }
    EXPECT_TRUE(plain.CommandNames().filter(QRegularExpression("^(USER|PASS)$")).isEmpty())
        << plain.CommandNames().join(' ').toStdString();

    try {
        client->Connect(secured(TFtpProtocol::Ftp, server.Port()));
        FAIL() << "logged in in the clear";
    } catch (const EFtpReplyError& e) {
        EXPECT_EQ(e.ReplyCode, 550);
        EXPECT_EQ(e.Reply, "550 SSL/TLS required on the control channel.");
    }
}

// SFTP: a host key not known yet is refused before the login and shown for
// what it is; the fingerprint the user agreed to goes into the known hosts
// file when the server shows it, and the next session needs nothing more.
// The session does everything under the login's home folder. Another key
// on the same host and port is refused as a changed one, whatever the user
// agreed to before.
TEST(SecureFtpClientTest, SftpHostKeyIsAskedForOnceAndAChangedOneRefused)
{
    test::TempDir dir;
    const QString known = QString::fromStdString(dir.path()) + "/known_hosts";
    SftpServer server;
    auto client = CreateCurlFtpClient();
    TFtpSettings s = secured(TFtpProtocol::Sftp, server.Port(), known);
    THostKeyInfo shown;
    try {
        client->Connect(s);
        FAIL() << "an unknown host key passed";
    } catch (const EFtpHostKeyError& e) {
        shown = e.Key;
    }
    EXPECT_EQ(shown.Type, "ssh-ed25519");
    EXPECT_EQ(shown.Fingerprint, server.HostKey.Fingerprint);
    EXPECT_FALSE(shown.Changed);
    EXPECT_TRUE(server.Events("LOGIN").isEmpty());
    EXPECT_THROW(CreateCurlFtpClient()->Connect(secured(TFtpProtocol::Sftp, server.Port())), EFtpError);

    s.AcceptedHostKey = shown.Fingerprint;
    client->Connect(s);
    OneSession(*client);
    client->Disconnect();
    QFile file(known);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("[127.0.0.1]:" + QByteArray::number(server.Port()) + " ssh-ed25519 "));
    EXPECT_EQ(server.Events("RMD"), QStringList{"RMD /site/2"});

    s.AcceptedHostKey.clear();
    client->Connect(s);
    EXPECT_EQ(client->ListNames("/site"), (QStringList{"a b", "candy.css"}));
    client->Disconnect();

    ASSERT_TRUE(server.NewHostKey());
    s.AcceptedHostKey = server.HostKey.Fingerprint;
    try {
        client->Connect(s);
        FAIL() << "a changed host key passed";
    } catch (const EFtpHostKeyError& e) {
        EXPECT_TRUE(e.Key.Changed);
        EXPECT_EQ(e.Key.Fingerprint, server.HostKey.Fingerprint);
        EXPECT_TRUE(e.Text().contains("has changed")) << e.Text().toStdString();
        EXPECT_TRUE(e.Text().contains(known)) << e.Text().toStdString();
    }
    EXPECT_EQ(server.Events("LOGIN").size(), 2);
}

// Every way to log in over SFTP: the password, a key file (with its
// passphrase in the password's place when it has one) and a key the SSH
// agent holds. A refused login is a 530, as over FTP; a key file that cannot
// be read or unlocked says so, and the server sees no login.
TEST(SecureFtpClientTest, SftpLogins)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const test::TestSshKey open = test::MakeSshKey(folder, "open");
    const test::TestSshKey locked = test::MakeSshKey(folder, "locked", "unlock");
    const test::TestSshKey stranger = test::MakeSshKey(folder, "stranger");
    const QString authorized = folder + "/authorized_keys";
    {
        QFile keys(authorized);
        ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
        for (const test::TestSshKey& k : {open, locked}) {
            QFile pub(k.Public);
            ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
            keys.write(pub.readAll());
        }
    }
    SftpServer server(authorized);
    const QString known = folder + "/known_hosts";
    TFtpSettings s = secured(TFtpProtocol::Sftp, server.Port(), known);
    s.AcceptedHostKey = server.HostKey.Fingerprint;

    // An agent of the test's own, holding the open key.
    const QString socket = folder + "/agent.sock";
    QProcess agent;
    agent.start("ssh-agent", {"-D", "-a", socket});
    ASSERT_TRUE(agent.waitForStarted());
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
        QThread::msleep(20);
    const QByteArray savedSocket = qgetenv("SSH_AUTH_SOCK");
    qputenv("SSH_AUTH_SOCK", socket.toUtf8());
    QProcess add;
    add.start("ssh-add", {open.Private});
    ASSERT_TRUE(add.waitForFinished(10000));
    EXPECT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();

    // How each login ends: in, refused by the server (530), or stopped at
    // the key before the server saw one.
    using Key = EFtpKeyError::TKind;
    enum class Outcome { In, Refused, KeyError };
    const struct {
        const char* what;
        TSshLogin login;
        QString key;
        QString password;
        Outcome outcome;
        Key kind = Key::Unreadable;
    } cases[] = {
        {"password", TSshLogin::Password, "", "secret", Outcome::In},
        {"wrong password", TSshLogin::Password, "", "wrong", Outcome::Refused},
        {"key file", TSshLogin::KeyFile, open.Private, "", Outcome::In},
        {"locked key file", TSshLogin::KeyFile, locked.Private, "unlock", Outcome::In},
        {"locked key file, wrong passphrase", TSshLogin::KeyFile, locked.Private, "not-it", Outcome::KeyError,
         Key::WrongPassphrase},
        {"locked key file, no passphrase", TSshLogin::KeyFile, locked.Private, "", Outcome::KeyError,
         Key::NeedsPassphrase},
        {"no such key file", TSshLogin::KeyFile, folder + "/gone", "", Outcome::KeyError, Key::Unreadable},
        {"not a key", TSshLogin::KeyFile, authorized, "", Outcome::KeyError, Key::NotAKey},
        {"a key the server does not know", TSshLogin::KeyFile, stranger.Private, "", Outcome::Refused},
        {"agent", TSshLogin::Agent, "", "", Outcome::In},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFtpSettings login = s;
        login.SshLogin = c.login;
        login.SshKeyFile = c.key;
        login.Password = c.password;
        auto client = CreateCurlFtpClient();
        server.ClearEvents();
        if (c.outcome == Outcome::In) {
            client->Connect(login);
            EXPECT_TRUE(client->Connected());
            client->Store("x", "/" + QString(c.what).replace(' ', '-') + ".txt");
            client->Disconnect();
            EXPECT_EQ(server.Events("LOGIN"), QStringList{"LOGIN web"});
            continue;
        }
        try {
            client->Connect(login);
            ADD_FAILURE() << "logged in";
        } catch (const EFtpKeyError& e) {
            EXPECT_EQ(c.outcome, Outcome::KeyError) << e.Text().toStdString();
            EXPECT_EQ(e.Kind, c.kind) << e.Text().toStdString();
            EXPECT_TRUE(e.Text().contains(QDir::toNativeSeparators(c.key))) << e.Text().toStdString();
            EXPECT_FALSE(!c.password.isEmpty() && e.Text().contains(c.password));
        } catch (const EFtpReplyError& e) {
            EXPECT_EQ(c.outcome, Outcome::Refused) << e.Text().toStdString();
            EXPECT_EQ(e.ReplyCode, 530) << e.Text().toStdString();
            EXPECT_FALSE(e.Text().contains(c.password.isEmpty() ? QString("\x01") : c.password));
        }
        EXPECT_FALSE(client->Connected());
        EXPECT_TRUE(server.Events("LOGIN").isEmpty());
    }
    EXPECT_EQ(server.Tree().keys(), (QStringList{"agent.txt", "key-file.txt", "locked-key-file.txt", "password.txt"}));
    savedSocket.isNull() ? qunsetenv("SSH_AUTH_SOCK") : qputenv("SSH_AUTH_SOCK", savedSocket);
    agent.kill();
    agent.waitForFinished(3000);
}

} // namespace
} // namespace kavro
