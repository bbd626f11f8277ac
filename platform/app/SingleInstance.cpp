#include "platform/app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

// The socket is a plain Unix-domain one, watched by the event loop: Qt's
// network module, and the Kerberos and proxy libraries it brings, would be
// loaded into every start for this one message.
namespace kavro {

namespace {

QString defaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

// The socket address of a path; nothing when the path does not fit in one.
std::optional<sockaddr_un> addressOf(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

// A listening socket at `path` that only this user may connect to, or -1.
// It is bound under a name of its own, made the user's alone and then moved
// into place, so that nobody else can connect in between.
int listenAt(const QByteArray& path)
{
    const QByteArray temporary = path + '.' + QByteArray::number(qint64(getpid()));
    const std::optional<sockaddr_un> address = addressOf(temporary);
    if (!address)
        return -1;
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server < 0)
        return -1;
    ::unlink(temporary.constData());
    const bool listening = ::bind(server, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0
        && ::chmod(temporary.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(server, 8) == 0
        && std::rename(temporary.constData(), path.constData()) == 0;
    if (!listening) {
        ::unlink(temporary.constData());
        ::close(server);
        return -1;
    }
    return server;
}

} // namespace

TSingleInstance::TSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent)
{
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    QDir().mkpath(dir);
    lockPath_ = QDir(dir).filePath(QStringLiteral("kavro.lock"));
    serverPath_ = QDir(dir).filePath(QStringLiteral("kavro.socket"));
}

TSingleInstance::~TSingleInstance()
{
    StopListening();
}

bool TSingleInstance::Acquire()
{
    if (lock_)
        return true;
    auto lock = std::make_unique<QLockFile>(lockPath_);
    // A lock whose owner has died is taken over at once (QLockFile checks the
    // owner's process); a living owner's lock never goes stale by age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // Without a usable lock file (an unwritable runtime folder) nobody
        // can hold the lock, so this process runs as the only one.
        if (lock->error() != QLockFile::LockFailedError)
            return true;
        // A program that no longer listens is at its end and holds the lock
        // a moment more: this start carries on once it has ended.
        constexpr int kEndingWaitMs = 10000;
        if (SendRaise(serverPath_) || !lock->tryLock(kEndingWaitMs))
            return false;
    }
    lock_ = std::move(lock);

    // Holding the lock, any socket file left here belongs to a dead process.
    const QByteArray path = QFile::encodeName(serverPath_);
    ::unlink(path.constData());
    server_ = listenAt(path); // a failure only loses the raising
    if (server_ >= 0) {
        accepting_ = new QSocketNotifier(server_, QSocketNotifier::Read, this);
        connect(accepting_, &QSocketNotifier::activated, this, &TSingleInstance::AcceptConnections);
    }
    return true;
}

void TSingleInstance::AcceptConnections()
{
    for (;;) {
        const int connection = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0)
            return;
        ReadMessage(connection);
    }
}

void TSingleInstance::ReadMessage(int connection)
{
    // The first line, within its first 64 bytes, is the message; then the
    // sender is let go.
    constexpr qsizetype kLongest = 64;
    auto* reading = new QSocketNotifier(connection, QSocketNotifier::Read, this);
    auto received = std::make_shared<QByteArray>();
    connect(reading, &QSocketNotifier::activated, this, [this, reading, connection, received] {
        char chunk[kLongest];
        const ssize_t n = ::recv(connection, chunk, size_t(kLongest - received->size()), 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n > 0)
            received->append(chunk, n);
        const qsizetype end = received->indexOf('\n');
        if (end < 0 && n > 0 && received->size() < kLongest)
            return;
        reading->setEnabled(false);
        reading->deleteLater();
        ::close(connection);
        // Only the fixed word is understood; anything else is dropped.
        if (end >= 0 && received->left(end).trimmed() == RaiseMessage)
            emit raiseRequested();
    });
}

void TSingleInstance::StopListening()
{
    if (server_ < 0)
        return;
    // Connections still being read end with the server.
    for (QSocketNotifier* reading : findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly)) {
        if (reading == accepting_)
            continue;
        ::close(int(reading->socket()));
        delete reading;
    }
    delete accepting_;
    accepting_ = nullptr;
    ::close(server_);
    server_ = -1;
    ::unlink(QFile::encodeName(serverPath_).constData());
}

bool TSingleInstance::SendRaise(const QString& serverPath)
{
    const std::optional<sockaddr_un> address = addressOf(QFile::encodeName(serverPath));
    if (!address)
        return false;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    // A running program that does not take the message is not waited for
    // long.
    const timeval limit{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const QByteArray line = QByteArray(RaiseMessage) + '\n';
    const bool sent = ::connect(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0
        && ::send(socket, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == ssize_t(line.size());
    ::close(socket);
    return sent;
}

} // namespace kavro
