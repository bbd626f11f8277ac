// Kavro start-up: one running program per session, then the main window.
// A second start brings the running window to the front and ends at once,
// without handing on its command line.
#include "editor/MainForm.h"
#include "editor/dialogs/RepairDialog.h"
#include "platform/app/FontConfigWarmUp.h"
#include "platform/app/GuardedApplication.h"
#include "platform/app/SingleInstance.h"
#include "publish/GenerationService.h"
#include "publish/PublishRoad.h"
#include "themes/ThemeService.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The fonts' configuration is read while Qt starts, until the window
    // measures its first text.
    kavro::TFontConfigWarmUp fonts;
    // The website named on the command line begins to open while Qt starts
    // and the window is built.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    kavro::TMainForm::PrepareCommandLine(arguments);
    // What an event handler lets out is reported and the window stays.
    kavro::TGuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavro"));
    kavro::TSingleInstance instance;
    if (!instance.Acquire()) {
        // The running program keeps its websites; this one is let go at once.
        kavro::TIFileManager::ForgetOpening();
        return 0;
    }
    // A damaged website file is repaired with a progress window.
    kavro::TRepairDialog::Install();
    int status = 0;
    fonts.Wait();
    {
        kavro::TMainForm form;
        kavro::InstallSiteGeneration(form);
        kavro::InstallPublishing(form);
        kavro::InstallThemeEditing(form);
        form.SetCommandLine(QApplication::arguments());
        QObject::connect(&instance, &kavro::TSingleInstance::raiseRequested, &form, &kavro::TMainForm::RaiseWindow);
        // A logout or a shutdown closes the window as its close does.
        form.WatchSessionEnd();
        form.show();
        status = app.exec();
        form.FinishSessionEnd();
    }
    // The window is gone; the website closed last may still be giving back
    // its free space. A start meanwhile finds no window to raise and waits
    // for this one to end.
    instance.StopListening();
    kavro::TIFileManager::FinishCompactions();
    return status;
}
