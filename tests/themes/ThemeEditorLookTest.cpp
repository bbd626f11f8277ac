// The theme editor as the user sees it when they open it from the main
// window: every control of each page whole inside the window, the banner
// view at its full width with the page frame's right edge in sight, and a
// layer dragged against that edge still in view. Screenshots of the pages
// are kept in the build folder.
#include "AppFixture.h"
#include "MouseDrag.h"

#include "controls/FlatPanel.h"
#include "editor/BannerPanel.h"
#include "editor/menus/CMenuThemeSelect.h"
#include "themes/BannerView.h"
#include "themes/ThemeService.h"
#include "themes/ThemeManager.h"

#include "ui_MainForm.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>

namespace kavro {
namespace {

using test::drag;

QImage shoot(QWidget& w, const QString& name)
{
    const QString folder = KAVRO_ARTIFACTS_DIR "/look/" + QGuiApplication::platformName();
    QDir().mkpath(folder);
    const QImage shot = w.grab().toImage();
    shot.save(folder + "/" + name + ".png");
    return shot;
}

// Controls shown on the current page that their parent or the window cuts.
QStringList clipped(QWidget& window)
{
    QStringList cut;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&window) || !w->parentWidget())
            continue;
        if (!w->parentWidget()->rect().contains(w->geometry()))
            cut << QStringLiteral("%1 (%2) at %3,%4 %5x%6 in %7x%8")
                       .arg(w->objectName(), QLatin1String(w->metaObject()->className()))
                       .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                       .arg(w->parentWidget()->width()).arg(w->parentWidget()->height());
    }
    return cut;
}

// The rectangle of the widget whole inside the widget and each of its
// parents up to the window.
bool inSight(QWidget* w, const QRect& rect)
{
    QRect r = rect;
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        if (!w->isVisible() || !w->rect().contains(r))
            return false;
        r.translate(w->pos());
    }
    return w && w->rect().contains(r);
}

TEST(ThemeEditorLookTest, EveryControlAndTheWholeBannerAreInSight)
{
    test::PrivateUser user;
    makeClub(user);
    TestForm form;
    int shown = 0;
    InstallThemeEditing(form, {}, [&](TIThemeManager& editor) {
        ++shown;
        editor.show();
        editor.FormActivate();
        QCoreApplication::processEvents();
        if (QGuiApplication::platformName() == "offscreen") {
            EXPECT_EQ(editor.size(), QSize(788, 546)) << "the window as laid out, at the default font: "
                                                       << editor.width() << " x " << editor.height();
        }
        const QStringList pages = {"banner", "borders", "headings", "comments"};
        for (int tab = 0; tab < editor.Tabs()->count(); ++tab) {
            SCOPED_TRACE(pages[tab].toStdString());
            editor.Tabs()->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            EXPECT_EQ(clipped(editor).join('\n').toStdString(), "");
            shoot(editor, "theme-editor-" + pages[tab]);
        }
        editor.Tabs()->setCurrentIndex(1);
        EXPECT_TRUE(inSight(editor.BordersSample(), editor.BordersSample()->rect()));
        editor.Tabs()->setCurrentIndex(2);
        EXPECT_TRUE(inSight(editor.HeadingsSample(), editor.HeadingsSample()->rect()));

        // The whole banner view, the page frame's right edge in it.
        editor.Tabs()->setCurrentIndex(0);
        TBannerView* view = editor.BannerView();
        EXPECT_TRUE(inSight(view, view->rect()));
        TThemeBanner& banner = editor.Banner();
        const QColor outer = TColorToQColor(banner.Colors.OuterBorder);
        const QColor frame = TColorToQColor(banner.Colors.InnerBorder);
        const int right = kFrameLeft + kFrameWidth - 1;
        QImage shot = shoot(editor, "theme-editor-banner");
        const QPoint below = view->mapTo(&editor, QPoint(right, banner.FrameTop + 12));
        EXPECT_EQ(shot.pixelColor(below).name(), frame.name()) << "the frame's right edge";
        EXPECT_EQ(shot.pixelColor(below + QPoint(1, 0)).name(), outer.name());
        EXPECT_EQ(shot.pixelColor(view->mapTo(&editor, QPoint(view->width() - 1, 5))).name(), outer.name());

        // The banner's name dragged as far right as it goes stays whole in
        // sight, and the handle under it can be reached.
        int name = -1;
        for (int i = 1; i < banner.LayerCount(); ++i)
            if (banner.Layers[i].Text)
                name = i;
        EXPECT_GT(name, 0);
        if (name > 0) {
            const QPoint grab = banner.Layers[name].Pos + QPoint(3, 3);
            drag(view, grab, grab + QPoint(2000, 0));
            const QRect layer(banner.Layers[name].Pos, banner.Layers[name].Size);
            EXPECT_EQ(layer.right(), right);
            EXPECT_TRUE(inSight(view, layer));
            EXPECT_TRUE(editor.ControlSizer()->isVisible());
            EXPECT_TRUE(inSight(editor.ControlSizer(), editor.ControlSizer()->rect()));
            EXPECT_EQ(clipped(editor).join('\n').toStdString(), "");
            shoot(editor, "theme-editor-name-at-the-right-edge");

            // Made small and put back against the edge: its handle stays
            // whole in the view.
            QLabel* sizer = editor.ControlSizer();
            drag(sizer, QPoint(24, 10), QPoint(24, 10 - banner.Layers[name].Size.height()));
            EXPECT_LT(banner.Layers[name].Size.width(), sizer->width());
            const QPoint small = banner.Layers[name].Pos + QPoint(1, 1);
            drag(view, small, small + QPoint(2000, 0));
            EXPECT_EQ(banner.Layers[name].Pos.x() + banner.Layers[name].Size.width() - 1, right);
            EXPECT_TRUE(inSight(sizer, sizer->rect()));
            EXPECT_EQ(clipped(editor).join('\n').toStdString(), "");
        }

        // The page frame as low as it goes: its handle and message in sight.
        editor.BannerItems()->setCurrentRow(0);
        drag(editor.BorderSizer(), QPoint(24, 10), QPoint(24, 10 + 400));
        EXPECT_EQ(banner.FrameTop, kMaxBannerHeight);
        EXPECT_TRUE(editor.BorderSizer()->isVisible());
        EXPECT_EQ(clipped(editor).join('\n').toStdString(), "");
        shoot(editor, "theme-editor-page-frame-lowest");
        editor.reject();
        return false;
    });
    form.Start();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // The user clicks the banner, opens its menu from the menu panel and
    // chooses Edit Theme.
    QTest::mouseClick(&form.Banner(), Qt::LeftButton, {}, QPoint(300, 40));
    QTest::mouseClick(form.Form()->FlatPanelMenu, Qt::LeftButton);
    TCMenuThemeSelect& menu = form.CMenuThemeSelect();
    ASSERT_TRUE(menu.isVisible());
    QTest::mouseClick(menu.Button("TntButtonEditTheme"), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] { return shown == 1; }));
    form.close();
}

} // namespace
} // namespace kavro
