// The signals a logout or a shutdown ends a program with (SIGTERM, and
// SIGHUP when the terminal or session goes), turned into a Qt signal of the
// thread that made the watcher, so that the program can close as its window
// does instead of dying on the spot.
//
// The handler only writes the signal's number into a pipe, which is all a
// signal handler may safely do; the event loop reads it. The first signal
// also puts the default action back, so that a second one (a session that
// stops waiting) ends the program at once.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kavro {

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // One watcher at a time: a second one made while the first lives
    // watches nothing (IsWatching says so).
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

    bool IsWatching() const { return notifier_ != nullptr; }

signals:
    // The signal's number (SIGTERM or SIGHUP).
    void terminationRequested(int signalNumber);

private:
    void Read();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kavro
