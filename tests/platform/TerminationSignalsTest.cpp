// SIGTERM and SIGHUP come to the program as a signal of its event loop,
// one watcher at a time; a signal the program was started to ignore stays
// ignored.
#include "platform/app/TerminationSignals.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace kavro {
namespace {

TEST(TerminationSignalsTest, ASignalComesAsAnEventOfTheLoop)
{
    for (const int s : {SIGTERM, SIGHUP}) {
        TTerminationSignals watcher;
        ASSERT_TRUE(watcher.IsWatching());
        TTerminationSignals second;
        EXPECT_FALSE(second.IsWatching());
        QSignalSpy told(&watcher, &TTerminationSignals::terminationRequested);
        ASSERT_EQ(::raise(s), 0);
        ASSERT_TRUE(told.wait(5000)) << s;
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0][0].toInt(), s);
    }

    // Under nohup: SIGHUP stays ignored, SIGTERM is watched.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        TTerminationSignals watcher;
        QSignalSpy told(&watcher, &TTerminationSignals::terminationRequested);
        ASSERT_EQ(::raise(SIGHUP), 0);
        EXPECT_FALSE(told.wait(200));
    }
    struct sigaction after {};
    ::sigaction(SIGHUP, &before, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

} // namespace
} // namespace kavro
