// The single-instance rule: the first start holds the lock, a later one is
// refused and makes the first come to the front, and a lock left by a dead
// process does not block the next start.
#include "platform/app/SingleInstance.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/wait.h>
#include <unistd.h>

namespace kavro {
namespace {

// Processes events until `done` or two seconds have passed.
template <typename F>
bool waitFor(F done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(SingleInstanceTest, SecondStartIsRefusedAndRaisesTheFirst)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    TSingleInstance first(folder);
    int raised = 0;
    QObject::connect(&first, &TSingleInstance::raiseRequested, [&] { ++raised; });
    ASSERT_TRUE(first.Acquire());

    TSingleInstance second(folder);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(waitFor([&] { return raised == 1; }));

    // A third start is refused too; the first stays the one instance.
    TSingleInstance third(folder);
    EXPECT_FALSE(third.Acquire());
    EXPECT_TRUE(waitFor([&] { return raised == 2; }));
}

TEST(SingleInstanceTest, OnlyTheRaiseWordIsUnderstood)
{
    test::TempDir dir;
    TSingleInstance first(QString::fromStdString(dir.path()));
    int raised = 0;
    QObject::connect(&first, &TSingleInstance::raiseRequested, [&] { ++raised; });
    ASSERT_TRUE(first.Acquire());

    // A command line sent to the running program does nothing.
    QLocalSocket socket;
    socket.connectToServer(first.ServerPath());
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write("open /tmp/x.qrz\n");
    socket.waitForBytesWritten(1000);
    waitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; });
    EXPECT_EQ(raised, 0);
}

TEST(SingleInstanceTest, LockOfADeadProcessIsTakenOver)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString lockPath = TSingleInstance(folder).LockPath();

    // A child takes the lock and dies without giving it back.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(lockPath);
        _exit(lock.tryLock(0) ? 0 : 1);  // no unlock: the file stays behind
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(test::fileExists(lockPath.toStdString()));

    TSingleInstance next(folder);
    EXPECT_TRUE(next.Acquire());
}

// A program whose window is gone but which still has work to end (a
// website's free space given back) holds the lock without listening: a
// start meanwhile waits for it to end and then runs, instead of raising a
// window that is no more.
TEST(SingleInstanceTest, AStartWaitsForAProgramAtItsEnd)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString lockPath = TSingleInstance(folder).LockPath();
    const std::string holding = dir.file("holding");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(lockPath);
        if (!lock.tryLock(0))
            _exit(1);
        test::writeFileBytes(holding, {1});
        ::usleep(400000);
        test::writeFileBytes(holding + ".ended", {1});
        lock.unlock();
        _exit(0);
    }
    QElapsedTimer clock;
    clock.start();
    while (!test::fileExists(holding) && clock.elapsed() < 5000)
        ::usleep(1000);
    ASSERT_TRUE(test::fileExists(holding));

    TSingleInstance next(folder);
    EXPECT_TRUE(next.Acquire());
    EXPECT_TRUE(test::fileExists(holding + ".ended")) << "the start ran before the program at its end had ended";
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace kavro