// The main window as the benchmarks drive it: every box the program can put
// to its user is answered at once, as a user who wants the road to go on
// would answer it, and what it said is kept, so that no road waits for a
// click that never comes. A timer tells the watchdog which box is open, if
// one ever is all the same, so that a road that hangs in it is named.
#pragma once

#include "bench/Watchdog.h"

#include "editor/MainForm.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace kavro::bench {

class TBenchWindow : public TMainForm {
public:
    // The start dialog makes this website when it is set, and is left
    // without one (the program ends) when it is not.
    QString NewSite;
    QStringList Sections{QStringLiteral("Home"), QStringLiteral("About Us")};
    QString WebsiteName = QStringLiteral("Bench");
    // Every message, warning and question the window put to its user, in order.
    QStringList Said;

    TBenchWindow()
    {
        connect(this, &TMainForm::started, this, [this] { started_ = true; });
        boxes_.setInterval(100);
        connect(&boxes_, &QTimer::timeout, [] { NoteOpenBox(); });
        boxes_.start();
    }

    // Shows the window as the program starts it, with the command line
    // given, and waits for its first activation to end.
    [[nodiscard]] bool Start(const QStringList& arguments, int seconds = 120)
    {
        Awaiting wait("the main window's start", seconds);
        SetCommandLine(arguments);
        show();
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (started_)
                loop.quit();
        });
        poll.start(5);
        if (!started_)
            loop.exec();
        return started_;
    }

    // The box open now, by its title and text, for the watchdog.
    static void NoteOpenBox()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            Watchdog::NoteBox({});
            return;
        }
        QString box = QLatin1Char('"') + modal->windowTitle() + QLatin1Char('"');
        if (auto* message = qobject_cast<QMessageBox*>(modal))
            box += QStringLiteral(": \"") + message->text() + QLatin1Char('"');
        else
            box += QStringLiteral(" (") + QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(')');
        Watchdog::NoteBox(box.replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
    }

protected:
    bool ExecStartDialog(QString& result, QString& file, QStringList& sections, QString& name) override
    {
        if (NewSite.isEmpty())
            return false;
        result = QStringLiteral("New");
        file = NewSite;
        sections = Sections;
        name = WebsiteName;
        return true;
    }
    bool ExecOpenPictureDialog(QString&) override { return said(QStringLiteral("(the picture browser)"), false); }
    bool ExecConfirmation(const QString& text) override { return said(text, true); }
    // The road goes on: what could not be saved is given up.
    bool ExecLoseChanges(const QString& text) override { return said(text, true); }
    bool ExecPageTitleDialog(QString&) override { return said(QStringLiteral("(the page title dialog)"), false); }
    bool ExecPictureDialog(QDialog& dialog) override { return said(dialog.windowTitle(), false); }
    bool ExecPageBrowser(TPageBrowser&) override { return said(QStringLiteral("(the page browser)"), false); }
    bool ExecLinkDialog(QDialog& dialog) override { return said(dialog.windowTitle(), false); }
    void OpenLinkUrl(const QUrl& url) override { Said << url.toString(); }
    void OpenFolder(const QString& folder) override { Said << folder; }
    void ShowMessageText(const QString& text) override { Said << text; }
    void ShowWarningText(const QString& text) override { Said << text; }
    void ShowMessageWindow(const QString& caption, const QString& text) override
    {
        Said << caption + QStringLiteral(": ") + text;
    }
    void ShowExportDone(const QString& folder, const QStringList& leftOut) override
    {
        Said << QStringLiteral("exported to ") + folder
                    + (leftOut.isEmpty() ? QString() : QStringLiteral(", left out: ") + leftOut.join(QStringLiteral(", ")));
    }

private:
    bool said(const QString& text, bool answer)
    {
        Said << text;
        return answer;
    }
    bool started_ = false;
    QTimer boxes_;
};

} // namespace kavro::bench
