// Kill roads: the test program started again in a process of its own to run
// one test, and killed as a crash kills it while that test works.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <csignal>

namespace kavro::test {

// Starts the test program again running only `test` ("Suite.Name"), on the
// off-screen platform, with the environment variable `variable` set to
// `value`; its output goes to this program's. False when it did not start.
inline bool StartChildTest(QProcess& child, const QString& test, const QString& variable, const QString& value)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, value);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    return child.waitForStarted();
}

// Kills the child with SIGKILL and waits for it to end. False when it had
// already stopped, or does not end.
inline bool KillChild(QProcess& child)
{
    if (child.state() != QProcess::Running)
        return false;
    ::kill(pid_t(child.processId()), SIGKILL);
    return child.waitForFinished(5000);
}

} // namespace kavro::test
