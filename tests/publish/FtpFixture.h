// Real FTP peers on 127.0.0.1 for the publish tests: the pyftpdlib server
// (ftp_server.py) with an event log of logins, folders made and files
// received, and a scripted server (scripted_ftp.py) that records every
// command it is sent.
#pragma once

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>

namespace kavro::test {

class FtpServer {
public:
    // dropAfter > 0: the server ends the session after that many files.
    // slow: uploads are read at 64 KB a second. commands: every command's
    // name is logged as well ("CMD EPSV"), see Commands().
    explicit FtpServer(const QString& user = "web", const QString& password = "secret", int dropAfter = 0,
                       bool slow = false, bool commands = false)
    {
        QDir().mkpath(Root());
        QStringList args{KAVRO_FTP_SERVER_SCRIPT, Root(), user, password, LogPath()};
        if (dropAfter > 0)
            args << "--drop-after" << QString::number(dropAfter);
        if (slow)
            args << "--slow";
        if (commands)
            args << "--commands";
        start(args);
    }
    ~FtpServer()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    int Port() const { return port_; }
    QString Root() const { return QString::fromStdString(dir_.path()) + "/root"; }
    QString LogPath() const { return QString::fromStdString(dir_.path()) + "/events.log"; }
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
    void start(const QStringList& args)
    {
        process_.setProgram("/usr/bin/python3");
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine() && clock.elapsed() < 10000)
            process_.waitForReadyRead(100);
        port_ = process_.readLine().trimmed().toInt();
        if (port_ <= 0)
            ADD_FAILURE() << "FTP server did not start: " << process_.readAllStandardError().toStdString();
    }

    TempDir dir_;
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
