#include "platform/app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kavro {

namespace {

QString defaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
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
    if (server_)
        server_->close();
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
        if (lock->error() == QLockFile::LockFailedError) {
            SendRaise(serverPath_);
            return false;
        }
        // Without a usable lock file (an unwritable runtime folder) nobody
        // can hold the lock, so this process runs as the only one.
        return true;
    }
    lock_ = std::move(lock);

    // Holding the lock, any socket file left here belongs to a dead process.
    QLocalServer::removeServer(serverPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::ReadMessage);
    server_->listen(serverPath_);  // a failure only loses the raising
    return true;
}

void TSingleInstance::ReadMessage()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto read = [this, socket] {
            if (!socket->canReadLine())
                return;
            // Only the fixed word is understood; anything else is dropped.
            if (socket->readLine(64).trimmed() == RaiseMessage)
                emit raiseRequested();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();  // what arrived before the connection was handled
    }
}

bool TSingleInstance::SendRaise(const QString& serverPath)
{
    QLocalSocket socket;
    socket.connectToServer(serverPath);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(RaiseMessage);
    socket.write("\n");
    const bool sent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return sent;
}

} // namespace kavro
