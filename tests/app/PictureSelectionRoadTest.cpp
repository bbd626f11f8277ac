// A selected picture block: its floating copy and resize handle come back
// when the user leaves links mode, and stay on the block wherever the page's
// layout moves it.
#include "EditingFixture.h"

#include "controls/FlatPanel.h"
#include "editor/menus/ContextMenu.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace kavro {
namespace {

struct PictureClub {
    test::PrivateUser user;
    EditorForm form;
    PictureClub()
    {
        makeClub(user);
        form.pictureFile = user.Path("photo.png");
        gradientPicture(300, 200).save(form.pictureFile);
        form.Start();
        form.resize(900, 600);
        QCoreApplication::processEvents();
    }
    // The text block's menu, New, Picture, after the first text block of
    // the main column: the new block comes selected.
    TIPictureControl* InsertPicture()
    {
        QTest::mouseClick(form.Form()->TntButtonDisableLinks, Qt::LeftButton);
        clickAt(form.Block(0, 1));
        return InsertPictureAfterActive();
    }
    // New, Picture from the menu of the block being worked on.
    TIPictureControl* InsertPictureAfterActive()
    {
        const int index = form.GridLayer().GetCell(0, 1)->IndexOfControl(form.GridLayer().ActiveBlock());
        QTest::mouseClick(form.Form()->FlatPanelMenu, Qt::LeftButton);
        TCMenu* menu = form.ContextMenuFor(form.MenuKind());
        EXPECT_TRUE(menu && menu->isVisible());
        if (!menu)
            return nullptr;
        QTest::mouseClick(menu->Button("TntButtonPicture"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(&form.Actions());
        QCoreApplication::processEvents();
        // The window manager gives the window back its activation once the
        // menu has gone; the offscreen platform only when asked.
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        return form.Picture(0, index + 1);
    }
};

// The copy covers the block, showing its picture, with the handle centred
// under it; so does what the window shows.
void expectSelected(EditorForm& form, TIPictureControl* block, const QString& shot)
{
    SCOPED_TRACE(shot.toStdString());
    QCoreApplication::processEvents();
    TIPictureControl* copy = form.IPictureControl();
    ASSERT_TRUE(copy->isVisible());
    ASSERT_TRUE(form.PanelSizer()->isVisible());
    EXPECT_FALSE(block->PictureVisible());
    const QPoint blockAt = block->mapTo(&form, QPoint(0, 0));
    EXPECT_EQ(copy->mapTo(&form, QPoint(0, 0)), blockAt);
    EXPECT_EQ(copy->size(), block->size());
    const QPoint handleAt = form.PanelSizer()->mapTo(&form, QPoint(0, 0));
    EXPECT_EQ(handleAt, blockAt + QPoint((block->width() - TPanelSizer::kWidth) / 2, block->height()));

    const QImage window = form.grab().toImage();
    QDir().mkpath(KAVRO_ARTIFACTS_DIR "/picture-selection");
    window.save(KAVRO_ARTIFACTS_DIR "/picture-selection/" + shot + ".png");
    const QImage picture = copy->grab().toImage();
    const QRect image = copy->ImageRect();
    for (const QPoint& p : {image.center(), image.topLeft() + QPoint(5, 5), image.bottomRight() - QPoint(5, 5)})
        EXPECT_EQ(QColor(window.pixel(blockAt + p)), QColor(picture.pixel(p))) << p.x() << "," << p.y();
}

TEST(PictureSelectionRoadTest, DisableLinksGivesTheActivePictureItsHandleBack)
{
    PictureClub c;
    TIPictureControl* picture = c.InsertPicture();
    ASSERT_NE(picture, nullptr);
    expectSelected(c.form, picture, "inserted");

    // Esc: links mode, no handle.
    QTest::keyClick(c.form.focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(c.form.Page().LinksMode());
    EXPECT_FALSE(c.form.IPictureControl()->isVisible());
    EXPECT_FALSE(c.form.PanelSizer()->isVisible());
    EXPECT_TRUE(picture->PictureVisible());

    // Disable Links: the picture is selected again, and its handle resizes.
    QTest::mouseClick(c.form.Form()->TntButtonDisableLinks, Qt::LeftButton);
    EXPECT_FALSE(c.form.Page().LinksMode());
    expectSelected(c.form, picture, "links-disabled");
    // A click on the selected picture keeps it selected.
    QTest::mouseClick(c.form.IPictureControl(), Qt::LeftButton, {}, c.form.IPictureControl()->ImageRect().center());
    EXPECT_EQ(c.form.focusWidget(), picture);
    expectSelected(c.form, picture, "clicked-again");
    const int before = picture->ImageRect().height();
    c.form.DragSizer(-40);
    EXPECT_LT(picture->ImageRect().height(), before);
    c.form.close();
}

TEST(PictureSelectionRoadTest, TheCopyAndHandleStayOnTheBlockWhenTheLayoutMovesIt)
{
    PictureClub c;
    TIPictureControl* picture = c.InsertPicture();
    ASSERT_NE(picture, nullptr);
    expectSelected(c.form, picture, "before");
    QScrollBar* bar = c.form.Form()->IScrollBox->verticalScrollBar();

    // A second picture above it, whose size the program may change while
    // the lower one is selected (a resample that lands late, say).
    TIPictureControl* above = picture;
    picture = c.InsertPictureAfterActive();
    ASSERT_NE(picture, nullptr);
    // The menus act on the new block, which comes selected.
    EXPECT_EQ(c.form.GridLayer().ActiveBlock(), picture);
    expectSelected(c.form, picture, "second-inserted");

    const std::vector<std::pair<QString, std::function<void()>>> moves = {
        {"window-wider", [&] { c.form.resize(1250, 600); }},
        {"window-narrower", [&] { c.form.resize(850, 600); }},
        {"page-scrolled", [&] {
             c.form.resize(850, 420);
             QCoreApplication::processEvents();
             const QPoint at(10, 10);
             QWheelEvent wheel(at, picture->mapToGlobal(at), {}, QPoint(0, -60), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(picture, &wheel);
             EXPECT_GT(bar->value(), 0);
         }},
        {"block-above-grows", [&] { above->SetBlockSize(above->width(), above->height() + 45); }},
    };
    for (const auto& [name, move] : moves) {
        const QPoint was = picture->mapTo(&c.form, QPoint(0, 0));
        move();
        QCoreApplication::processEvents();
        EXPECT_NE(picture->mapTo(&c.form, QPoint(0, 0)), was) << name.toStdString();
        expectSelected(c.form, picture, name);
    }
    // The handle still works where it now stands.
    const int before = picture->ImageRect().height();
    c.form.DragSizer(-40);
    EXPECT_LT(picture->ImageRect().height(), before);
    c.form.close();
}

} // namespace
} // namespace kavro
