// The program's application object: a QApplication whose event delivery
// catches what an event handler lets out.
//
// Qt cannot carry an exception through its event loop, so one that escapes
// a handler (a failed allocation, a library's error) would end the program
// and take the page being edited with it. Here it is caught where the event
// is delivered and told to the user; the action that failed stays
// unfinished, and the window stays open.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

namespace kavro {

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // How a failure is told; a message box unless replaced (tests record
    // the text instead).
    std::function<void(const QString& text)> ReportFailure;

    // The text the user is shown for an exception.
    static QString FailureText(const std::exception_ptr& failure);

private:
    void Report(const std::exception_ptr& failure);
    bool reporting_ = false;
};

} // namespace kavro
