// One running program per user session.
//
// The first start holds a lock file in the user's runtime folder and listens
// on a local socket beside it. A later start finds the lock taken, sends
// "raise" to the running program (never its own command line) and ends;
// the running program answers by emitting raiseRequested().
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace kavro {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // Lock and socket live in `folder`; an empty folder means the runtime
    // folder of the session (a private temporary folder when there is none).
    explicit TSingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this process is now the single instance. False when another
    // one runs: it has been asked to come to the front (as far as it could
    // be reached) and this process should end with exit code 0. A running
    // program that no longer listens is ending (see StopListening): its end
    // is waited for, a few seconds at most.
    bool Acquire();
    // For a program whose window is gone but which still has work to end
    // (a website's free space given back): it no longer answers, so that a
    // new start waits for it to end rather than raise a window that is gone.
    // The lock is kept until the object goes.
    void StopListening();

    const QString& LockPath() const { return lockPath_; }
    const QString& ServerPath() const { return serverPath_; }

    // The message a second start sends.
    static constexpr const char* RaiseMessage = "raise";

signals:
    void raiseRequested();

private:
    void AcceptConnections();
    void ReadMessage(int connection);
    static bool SendRaise(const QString& serverPath);

    QString lockPath_;
    QString serverPath_;
    std::unique_ptr<QLockFile> lock_;
    // The listening local socket, and what watches it; -1 and null when
    // this process does not listen.
    int server_ = -1;
    QSocketNotifier* accepting_ = nullptr;
};

} // namespace kavro
