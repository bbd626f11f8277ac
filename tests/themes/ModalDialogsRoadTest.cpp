// Every modal window the main window opens leaves the page painted behind
// it: the title line, the menu panel, the banner and the blocks stay on the
// window while the user answers, whatever the answer turns out to be.
#include "AppFixture.h"

#include "controls/FlatPanel.h"
#include "editor/BannerPanel.h"
#include "editor/menus/CMenuThemeSelect.h"
#include "editor/dialogs/WebsiteOptionsDialog.h"
#include "themes/ThemeService.h"
#include "themes/ThemeBrowser.h"

#include "ui_MainForm.h"
#include "ui_WebsiteOptionsDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace kavro {
namespace {

// The main window with its real message boxes.
class MessageBoxForm : public TestForm {
protected:
    void ShowMessageText(const QString& text) override { TMainForm::ShowMessageText(text); }
    void ShowWarningText(const QString& text) override { TMainForm::ShowWarningText(text); }
};

// What the window itself has painted (its backing store), not a fresh
// rendering of its widgets.
QImage onWindow(QWidget& form)
{
    return QGuiApplication::primaryScreen()->grabWindow(form.winId()).toImage();
}

int darkPixels(const QImage& shot, const QRect& area)
{
    int dark = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), shot.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), shot.width() - 1); ++x)
            dark += QColor(shot.pixel(x, y)).lightness() < 110;
    return dark;
}

QRect inForm(QWidget& form, QWidget* w)
{
    return QRect(w->mapTo(&form, QPoint(0, 0)), w->size());
}

void reject(QWidget* modal)
{
    QMetaObject::invokeMethod(static_cast<QDialog*>(modal), &QDialog::reject, Qt::QueuedConnection);
}

// The window as it stands with its page, and what must stay on it behind a
// modal window: the title line's text, the menu panel's fill, the banner's
// picture and the text of the page's first heading, each where it was.
struct PageOnWindow {
    MessageBoxForm& form;
    QRect title, panel, banner, heading;
    QColor panelFill;
    QImage bannerPicture;

    explicit PageOnWindow(MessageBoxForm& f) : form(f)
    {
        Ui::TMainForm& ui = *form.Form();
        title = inForm(form, ui.TntEditTitle);
        panel = inForm(form, ui.FlatPanelMenu);
        panelFill = ui.FlatPanelMenu->Color();
        banner = inForm(form, &form.Banner());
        bannerPicture = form.Banner().grab().toImage();
        heading = inForm(form, form.Block(0, 0));
    }

    // The parts of the page that a shot of the window lacks.
    QStringList Missing(const QImage& shot) const
    {
        QStringList missing;
        if (darkPixels(shot, title) <= 20)
            missing << "title line";
        if (QColor(shot.pixel(panel.left() + 4, panel.center().y())) != panelFill)
            missing << "menu panel";
        const QPoint sample(banner.width() / 3, banner.height() / 2);
        if (QColor(shot.pixel(banner.topLeft() + sample)) != QColor(bannerPicture.pixel(sample)))
            missing << "banner";
        if (darkPixels(shot, heading) <= 50)
            missing << "page";
        return missing;
    }

    void ExpectPainted(const QString& behind)
    {
        SCOPED_TRACE(behind.toStdString());
        const QImage shot = onWindow(form);
        QDir().mkpath(KAVRO_ARTIFACTS_DIR "/modal");
        shot.save(KAVRO_ARTIFACTS_DIR "/modal/" + behind + ".png");
        const QStringList missing = Missing(shot);
        EXPECT_TRUE(missing.isEmpty()) << "not on the window: " << missing.join(", ").toStdString();
    }

    // Runs `open`, then looks at the window behind each modal window that
    // comes up and answers it (an answer may open the next window).
    void WhileModal(const std::function<void()>& open,
                    std::vector<std::pair<QString, std::function<void(QWidget*)>>> answers)
    {
        size_t next = 0;
        // A window answered once may come to the front again (the options
        // window when the file chooser it opened closes): it is not looked
        // at twice.
        QList<QPointer<QWidget>> answered;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || answered.contains(modal) || !modal->isVisible())
                return;
            answered.append(modal);
            if (next >= answers.size()) {
                ADD_FAILURE() << "unexpected window " << modal->metaObject()->className() << ": "
                              << modal->windowTitle().toStdString();
                reject(modal);
                return;
            }
            QCoreApplication::processEvents();
            const auto& [behind, answer] = answers[next++];
            ExpectPainted(behind);
            answer(modal);
        });
        poll.start();
        open();
        EXPECT_TRUE(processUntil([&] { return next == answers.size() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(next, answers.size());
    }
};

void queueClick(QAbstractButton* button)
{
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

TEST(ModalDialogsRoadTest, ThePageStaysPaintedBehindEveryModalWindow)
{
    test::PrivateUser user;
    makeClub(user);
    const QString broken = user.Sites() + "Broken.qrz";
    QFile(broken).open(QIODevice::WriteOnly);

    MessageBoxForm form;
    InstallThemeEditing(form);
    form.Start();
    ASSERT_TRUE(processUntil([&] { return form.Page().PageLoaded; }));
    PageOnWindow window(form);
    ASSERT_TRUE(processUntil([&] { return window.Missing(onWindow(form)).isEmpty(); }))
        << "the page never showed on the window";
    window.ExpectPainted("nothing");

    // The theme menu from the banner: Choose Theme, then New Page.
    TCMenuThemeSelect& themeMenu = form.CMenuThemeSelect();
    const auto openThemeMenu = [&] {
        QTest::mouseClick(&form.Banner(), Qt::LeftButton, {}, QPoint(100, 40));
        QTest::mouseClick(form.Form()->FlatPanelMenu, Qt::LeftButton);
        ASSERT_TRUE(themeMenu.isVisible());
    };
    window.WhileModal([&] {
        openThemeMenu();
        QTest::mouseClick(themeMenu.Button("TntButtonChooseTheme"), Qt::LeftButton);
    }, {{"theme-browser", reject}});
    window.WhileModal([&] {
        openThemeMenu();
        QTest::mouseClick(themeMenu.Button("TntButtonPage"), Qt::LeftButton);
    }, {{"page-title", reject}});

    // The toolbar's page browser.
    window.WhileModal([&] { QTest::mouseClick(form.Form()->GButtonFindPage, Qt::LeftButton); },
               {{"page-browser", reject}});

    // Options, Open, a file that is no website: the warning says so over the
    // page that stays open.
    window.WhileModal([&] { QTest::mouseClick(form.Form()->GButtonWebsiteOptions, Qt::LeftButton); },
               {{"options", [](QWidget* modal) {
                     queueClick(static_cast<TWebsiteOptionsDialog*>(modal)->Form()->TntButtonWebsite_Open);
                 }},
                {"file-chooser", [&](QWidget* modal) {
                     auto* chooser = static_cast<QFileDialog*>(modal);
                     chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(broken);
                     QMetaObject::invokeMethod(chooser, [chooser] { static_cast<QDialog*>(chooser)->done(QDialog::Accepted); },
                                               Qt::QueuedConnection);
                 }},
                {"cannot-open-warning", [](QWidget* modal) {
                     EXPECT_NE(qobject_cast<QMessageBox*>(modal), nullptr);
                     reject(modal);
                 }}});
    EXPECT_EQ(QFileInfo(form.IFileManagerWebsite().GetWorkingSFS()).fileName(), "Club.qrz");
    EXPECT_TRUE(form.Page().PageLoaded);
    form.close();
}

} // namespace
} // namespace kavro
