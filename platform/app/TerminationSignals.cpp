#include "platform/app/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace kavro {

namespace {

constexpr int kWatched[] = {SIGTERM, SIGHUP};
// What each signal did before it was watched.
struct sigaction before[std::size(kWatched)];
bool taken[std::size(kWatched)];

// The pipe's writing end while a watcher lives; the handler reads it.
std::atomic<int> writeEnd{-1};

void OnTermination(int signalNumber)
{
    const int saved = errno;
    // A second signal finds the default action and ends the program.
    std::signal(signalNumber, SIG_DFL);
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent)
{
    if (writeEnd.load() >= 0 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    writeEnd.store(pipe_[1]);
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::Read);
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    // Reads and writes the signal interrupts go on.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kWatched); ++i) {
        // A signal the program was started to ignore (SIGHUP under nohup)
        // stays ignored.
        taken[i] = ::sigaction(kWatched[i], nullptr, &before[i]) == 0 && before[i].sa_handler != SIG_IGN
            && ::sigaction(kWatched[i], &action, nullptr) == 0;
    }
}

TTerminationSignals::~TTerminationSignals()
{
    if (!notifier_)
        return;
    for (size_t i = 0; i < std::size(kWatched); ++i)
        if (taken[i])
            ::sigaction(kWatched[i], &before[i], nullptr);
    writeEnd.store(-1);
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TTerminationSignals::Read()
{
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}

} // namespace kavro
