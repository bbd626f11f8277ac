// Every window that tells the user something in a box of its own shows the
// program's one box: captioned with the program's name, a failure with the
// warning icon, what was done with the information icon, and the text as it
// is, never read as markup.
#include "editor/MainForm.h"
#include "editor/dialogs/ExportWebsiteWizard.h"
#include "editor/dialogs/LinkDialog.h"
#include "editor/dialogs/NewWebsiteWizard.h"
#include "platform/app/UserMessage.h"
#include "themes/ManageThemeBrowser.h"
#include "themes/NewThemeWizard.h"
#include "themes/ThemeBrowser.h"
#include "themes/ThemeManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace kavro {
namespace {

struct Box {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
};

// What the box that `show` opens says; the box is closed once read.
Box boxOf(const std::function<void()>& show)
{
    Box seen;
    QTimer::singleShot(0, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {box->windowTitle(), box->text(), box->icon(), box->textFormat()};
            box->accept();
        }
    });
    show();
    return seen;
}

// The window's own message routine, reachable from here.
template <typename W>
struct Seam : W {
    using W::ShowMessageText;
};

const QString kFailure = QStringLiteral("Failed to export Theme\n\nThe folder \"<b>x</b>\" can't be found.");

TEST(MessageBoxes, EveryWindowTellsAFailureInTheOneBox)
{
    Seam<TMainForm> mainWindow;
    TLinkDialog link;
    Seam<TExportWebsiteWizard> exportWizard;
    Seam<TNewWebsiteWizard> websiteWizard;
    Seam<TThemeBrowser> themeBrowser;
    Seam<TIThemeManager> themeEditor;
    Seam<TNewThemeWizard> themeWizard;
    Seam<TManageThemeBrowser> manageThemes;
    Seam<TExportThemeWizard> themeExport;
    const struct {
        const char* window;
        std::function<void()> show;
    } windows[] = {
        {"main window", [&] { mainWindow.ShowMessageText(kFailure); }},
        {"main window's warning", [&] { mainWindow.ShowWarningText(kFailure); }},
        {"link dialog", [&] { link.ShowMessageText(kFailure); }},
        {"export wizard", [&] { exportWizard.ShowMessageText(kFailure); }},
        {"new website wizard", [&] { websiteWizard.ShowMessageText(kFailure); }},
        {"theme browser", [&] { themeBrowser.ShowMessageText(kFailure); }},
        {"theme editor", [&] { themeEditor.ShowMessageText(kFailure); }},
        {"new theme wizard", [&] { themeWizard.ShowMessageText(kFailure); }},
        {"manage themes", [&] { manageThemes.ShowMessageText(kFailure); }},
        {"theme export wizard", [&] { themeExport.ShowMessageText(kFailure); }},
    };
    for (const auto& w : windows) {
        const Box box = boxOf(w.show);
        EXPECT_EQ(box.caption, "Kavro") << w.window;
        EXPECT_EQ(box.icon, QMessageBox::Warning) << w.window;
        EXPECT_EQ(box.text, kFailure) << w.window;
        EXPECT_EQ(box.format, Qt::PlainText) << w.window;
    }
}

TEST(MessageBoxes, WhatWasDoneWearsTheInformationIcon)
{
    const Box box = boxOf([] { ShowUserMessage(nullptr, TMessageKind::Information, "The website was exported."); });
    EXPECT_EQ(box.caption, "Kavro");
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.text, "The website was exported.");
}

} // namespace
} // namespace kavro
