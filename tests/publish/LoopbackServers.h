// Real peers on 127.0.0.1 for the publish tests and benchmark: the
// pyftpdlib server (ftp_server.py, also with TLS) with an event log of
// logins, folders made and removed and files received and removed, an SFTP
// server (sftp_server.py) with the same log, and a scripted server
// (scripted_ftp.py) that records every command it is sent; and the
// certificates and SSH keys made for them. The includer defines where the
// scripts are (KAVRO_FTP_SERVER_SCRIPT, KAVRO_SFTP_SERVER_SCRIPT,
// KAVRO_PROXY_SCRIPT).
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <string>

namespace kavro::test {

// A certificate the test makes for a server on 127.0.0.1 (self-signed,
// as a small host's may be), with its SHA-256 fingerprint as OpenSSL
// prints it.
struct TestCertificate {
    QString Certificate;
    QString Key;
    QString Sha256;  // "AB:CD:..."
    QString Pin() const { return QString(Sha256).remove(':').toLower(); }
};

// How a server or tool that would not start is reported: on the error
// output by default; the tests make it a failure of the running test.
inline void (*ServerFailure)(const std::string& what) = [](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
};

inline QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        ServerFailure(program.toStdString() + " failed: " + p.readAllStandardError().toStdString());
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline TestCertificate MakeCertificate(const QString& folder, const QString& name,
                                       const QString& commonName = "127.0.0.1")
{
    TestCertificate c{folder + "/" + name + ".pem", folder + "/" + name + ".key", {}};
    RunTool("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", c.Key, "-out", c.Certificate, "-days", "2", "-subj",
                        "/CN=" + commonName + "/O=Kavro Test", "-addext", "subjectAltName=IP:127.0.0.1"});
    const QString printed = RunTool("openssl", {"x509", "-in", c.Certificate, "-noout", "-fingerprint", "-sha256"});
    c.Sha256 = printed.section('=', 1).trimmed();
    return c;
}

// An SSH key the test makes (ed25519, no passphrase unless given), with its
// fingerprint as ssh-keygen prints it ("SHA256:...").
struct TestSshKey {
    QString Private;
    QString Public;
    QString Fingerprint;
};

inline TestSshKey MakeSshKey(const QString& folder, const QString& name, const QString& passphrase = QString())
{
    TestSshKey k{folder + "/" + name, folder + "/" + name + ".pub", {}};
    QFile::remove(k.Private);
    QFile::remove(k.Public);
    RunTool("ssh-keygen", {"-q", "-t", "ed25519", "-N", passphrase, "-C", name, "-f", k.Private});
    k.Fingerprint = RunTool("ssh-keygen", {"-l", "-f", k.Public}).section(' ', 1, 1);
    return k;
}

class FtpServer {
public:
    // dropAfter > 0: the server ends the session after that many files.
    // slow: uploads are read at 64 KB a second. commands: every command's
    // name is logged as well ("CMD EPSV"), see Commands().
    explicit FtpServer(const QString& user = "web", const QString& password = "secret", int dropAfter = 0,
                       bool slow = false, bool commands = false)
    {
        QStringList options;
        if (dropAfter > 0)
            options << "--drop-after" << QString::number(dropAfter);
        if (slow)
            options << "--slow";
        if (commands)
            options << "--commands";
        startFtp(user, password, options);
    }
    // With ftp_server.py's options ("--tls", certificate, key, ...).
    explicit FtpServer(const QStringList& options) { startFtp("web", "secret", options); }
    // Offering FTP with TLS with the certificate; turning away a login in
    // the clear when `required`.
    static QStringList Tls(const TestCertificate& certificate, bool required = false);

    // Started again in the same place (the same port and files) with other
    // options: another certificate, say. False (with the failure added) when
    // it could not be.
    [[nodiscard]] bool Restart(const QStringList& options)
    {
        stop();
        return restartFtp("web", "secret", options);
    }
    ~FtpServer() { stop(); }
    int Port() const { return port_; }
    QString Root() const { return dir_.path() + "/root"; }
    QString LogPath() const { return dir_.path() + "/events.log"; }
    QStringList Events() const
    {
        QFile f(LogPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList Events(const QString& kind) const { return Events().filter(QRegularExpression("^" + kind + " ")); }
    void ClearEvents() { QFile::remove(LogPath()); }
    // The names of the commands received, in order (a server started with
    // commands).
    QStringList CommandNames() const
    {
        QStringList names;
        for (const QString& line : Events("CMD"))
            names << line.mid(4);
        return names;
    }

    // Every file below the root, by its path from there, with its bytes.
    QMap<QString, QByteArray> Tree(const QString& below = QString()) const
    {
        QMap<QString, QByteArray> files;
        const QString base = Root() + below;
        QDirIterator it(base, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            files.insert(QDir(base).relativeFilePath(path), f.readAll());
        }
        return files;
    }

protected:
    FtpServer(bool) {}
    void stop()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    QStringList ftpArguments(const QString& user, const QString& password, const QStringList& options) const
    {
        QDir().mkpath(Root());
        return QStringList{KAVRO_FTP_SERVER_SCRIPT, Root(), user, password, LogPath()} + options;
    }
    void startFtp(const QString& user, const QString& password, const QStringList& options)
    {
        startOnOwnPort(ftpArguments(user, password, options));
    }
    bool restartFtp(const QString& user, const QString& password, const QStringList& options)
    {
        return restartOnPort(ftpArguments(user, password, options));
    }

    // A server that may be started again on its port (a new certificate or
    // host key at the same address) takes a port below the range the system
    // hands out by itself, to servers bound to port 0 and to outgoing
    // connections: otherwise a parallel test's connection could take the
    // port while the server is down, and the restart would fail.
    void startOnOwnPort(const QStringList& args)
    {
        const int below = firstSystemPort();
        if (below <= kLowestOwnPort + 1000) {
            start(args);
            return;
        }
        QString error;
        for (int attempt = 0; attempt < 30; ++attempt) {
            const int port = int(QRandomGenerator::global()->bounded(kLowestOwnPort, below));
            if (launch(args + QStringList{"--port", QString::number(port)}, &error))
                return;
            if (!error.contains("in use", Qt::CaseInsensitive))
                break;
        }
        ServerFailure("FTP server did not start: " + error.toStdString());
    }
    // The port is taken again; the old server's socket may take a moment
    // to go.
    bool restartOnPort(const QStringList& args)
    {
        const int port = port_;
        QString error;
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (launch(args + QStringList{"--port", QString::number(port)}, &error))
                return true;
            if (!error.contains("in use", Qt::CaseInsensitive))
                break;
            QThread::msleep(100);
        }
        ServerFailure("FTP server did not start again on port " + std::to_string(port) + ": " + error.toStdString());
        return false;
    }
    void start(const QStringList& args)
    {
        QString error;
        if (!launch(args, &error))
            ServerFailure("FTP server did not start: " + error.toStdString());
    }
    // Starts the script and reads the port it listens on; false with what
    // it printed on its error output when it ended first.
    bool launch(const QStringList& args, QString* error)
    {
        process_.kill();
        process_.waitForFinished(3000);
        process_.setProgram("/usr/bin/python3");
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine() && process_.state() != QProcess::NotRunning && clock.elapsed() < 10000)
            process_.waitForReadyRead(100);
        port_ = process_.readLine().trimmed().toInt();
        if (port_ > 0)
            return true;
        process_.waitForFinished(1000);
        *error = QString::fromUtf8(process_.readAllStandardError());
        return false;
    }
    static int firstSystemPort()
    {
        QFile range("/proc/sys/net/ipv4/ip_local_port_range");
        if (!range.open(QIODevice::ReadOnly))
            return 0;
        return QString::fromLatin1(range.readAll()).simplified().section(' ', 0, 0).toInt();
    }
    static constexpr int kLowestOwnPort = 20000;

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// A server that speaks just enough FTP to record the commands it gets
// (one per line in its log) and answers as a forwarding proxy would, or
// misbehaves as its options say (see scripted_ftp.py).
// stallStore: a STOR opens the data connection and then never reads.
class ScriptedFtpServer : public FtpServer {
public:
    explicit ScriptedFtpServer(bool stallStore = false)
        : ScriptedFtpServer(stallStore ? QStringList{"--stall-store"} : QStringList{})
    {
    }
    explicit ScriptedFtpServer(const QStringList& options) : FtpServer(false)
    {
        start(QStringList{KAVRO_PROXY_SCRIPT, LogPath()} + options);
    }
    QStringList Commands() const { return Events(); }
    // The bytes the server got out of an endless reply or listing before
    // the client hung up (-1 while it is still sending).
    qint64 BytesSent() const
    {
        QElapsedTimer clock;
        clock.start();
        do {
            const QStringList sent = Events("SENT");
            if (!sent.isEmpty())
                return sent.last().section(' ', -1).toLongLong();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (clock.elapsed() < 5000);
        return -1;
    }
};

// The SFTP server, chrooted in its root (the user's home is "/"), with a
// host key the test makes; the password logs in, and so does any key of
// `authorizedKeys` (an OpenSSH authorized keys file) when one is given.
class SftpServer : public FtpServer {
public:
    explicit SftpServer(const QString& authorizedKeys = QString()) : FtpServer(false), authorized_(authorizedKeys)
    {
        HostKey = MakeSshKey(dir_.path(), "host");
        startOnOwnPort(sftpArguments());
    }
    // Started again on the same port and files with a new host key. False
    // (with the failure added) when it could not be.
    [[nodiscard]] bool NewHostKey()
    {
        stop();
        HostKey = MakeSshKey(dir_.path(), "host");
        return restartOnPort(sftpArguments());
    }
    TestSshKey HostKey;

private:
    QStringList sftpArguments() const
    {
        QDir().mkpath(Root());
        QStringList args{KAVRO_SFTP_SERVER_SCRIPT, Root(), "web", "secret", LogPath(), HostKey.Private};
        if (!authorized_.isEmpty())
            args << "--authorized-keys" << authorized_;
        return args;
    }
    QString authorized_;
};

inline QStringList FtpServer::Tls(const TestCertificate& certificate, bool required)
{
    QStringList options{"--tls", certificate.Certificate, certificate.Key};
    if (required)
        options << "--tls-required";
    return options;
}

// A port on 127.0.0.1 where nothing listens.
inline int ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace kavro::test
