#include "platform/app/GuardedApplication.h"

#include "platform/app/UserMessage.h"

#include <QWidget>

#include <cstdio>
#include <new>

namespace kavro {

TGuardedApplication::TGuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    ReportFailure = [](const QString& text) {
        ShowUserMessage(QApplication::activeWindow(), TMessageKind::Failure, text);
    };
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Report(std::current_exception());
        return false;
    }
}

QString TGuardedApplication::FailureText(const std::exception_ptr& failure)
{
    QString why;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        why = QStringLiteral("There was not enough memory for it.");
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        why = QStringLiteral("An error of an unknown kind.");
    }
    return QStringLiteral("The last action could not be finished:\n\n") + why
        + QStringLiteral("\n\nKavro goes on running.");
}

void TGuardedApplication::Report(const std::exception_ptr& failure)
{
    const QString text = FailureText(failure);
    // A failure while the message of another is up (a handler that throws
    // on every repaint) is not stacked on top of it.
    if (reporting_ || !ReportFailure) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    reporting_ = true;
    try {
        ReportFailure(text);
    } catch (...) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    reporting_ = false;
}

} // namespace kavro
