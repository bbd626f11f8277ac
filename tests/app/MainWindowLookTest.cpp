// The main window as it looks: the menu panel's colours and the toolbar's
// glyphs and borders, under the mouse and away from it, kept as
// screenshots in the build folder.
#include "AppFixture.h"

#include "controls/FlatPanel.h"
#include "controls/GButton.h"

#include "ui_MainForm.h"

#include <QDir>
#include <QImage>

namespace kavro {
namespace {

const QString kOrange = "#fe6607";  // the stored colour 485118
const QString kOlive = "#808000";

void keep(const QImage& shot, const QString& name)
{
    QDir().mkpath(KAVRO_ARTIFACTS_DIR "/look");
    shot.save(KAVRO_ARTIFACTS_DIR "/look/" + name + ".png");
}

QString at(const QImage& shot, int x, int y)
{
    return shot.pixelColor(x, y).name();
}

// The menu panel as the window draws it.
QImage menuPanel(TestForm& form)
{
    TFlatPanel* panel = form.Form()->FlatPanelMenu;
    return form.grab(QRect(panel->mapTo(&form, QPoint(0, 0)), panel->size())).toImage();
}

TEST(MainWindowLookTest, MenuPanelIsOrangeAndItsBorderTurnsOrangeUnderTheMouse)
{
    ActiveClub c;
    keep(c.form.grab().toImage(), "main-window");
    TFlatPanel* panel = c.form.Form()->FlatPanelMenu;
    QImage shot = menuPanel(c.form);
    keep(shot, "menu-panel");
    const int middle = shot.height() / 2;
    // Beside the label, and its frame.
    EXPECT_EQ(at(shot, 4, middle), kOrange);
    EXPECT_EQ(at(shot, shot.width() - 5, 3), kOrange);
    EXPECT_EQ(at(shot, 0, middle), kOlive);
    EXPECT_EQ(at(shot, shot.width() - 1, middle), kOlive);

    QTest::mouseMove(panel, QPoint(panel->width() / 2, panel->height() / 2));
    ASSERT_TRUE(processUntil([&] { return at(menuPanel(c.form), 0, middle) == kOrange; }, 2000));
    shot = menuPanel(c.form);
    keep(shot, "menu-panel-under-the-mouse");
    EXPECT_EQ(at(shot, shot.width() - 1, middle), kOrange);

    QTest::mouseMove(c.form.Form()->TntEditTitle, QPoint(5, 5));
    EXPECT_TRUE(processUntil([&] { return at(menuPanel(c.form), 0, middle) == kOlive; }, 2000));
    c.Close();
}

QList<TGButton*> toolbar(TestForm& form)
{
    auto* ui = form.Form();
    return {ui->GButtonBack, ui->GButtonForward, ui->GButtonFindPage, ui->GButtonPublish, ui->GButtonHosting,
            ui->GButtonWebsiteOptions, ui->GButtonHelp, ui->GButtonDonate, ui->GButtonMoreTheme};
}

// The pixels of the glyph's place, above the caption, that differ from the
// face: how many there are, and how many of them have a colour (not grey).
struct Glyph {
    int drawn = 0;
    int coloured = 0;
};
Glyph glyphOf(const QImage& button, int glyphHeight, const QColor& face)
{
    Glyph g;
    const int top = (button.height() - glyphHeight) / 2 - 8;
    for (int y = std::max(1, top); y < top + glyphHeight; ++y)
        for (int x = 1; x < button.width() - 1; ++x) {
            const QColor c = button.pixelColor(x, y);
            if (c == face)
                continue;
            ++g.drawn;
            g.coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
        }
    return g;
}

TEST(MainWindowLookTest, ToolbarShowsGlyphsAndABorderOnlyUnderTheMouse)
{
    ActiveClub c;
    // The mouse moves over the toolbar (where the window may have shown
    // under it) and down to the page.
    QWidget* page = c.form.Form()->IScrollBox;
    for (const QPoint at : {QPoint(20, 20), QPoint(30, 20)})
        QTest::mouseMove(c.form.Form()->GButtonBack, at);
    QTest::mouseMove(page, QPoint(page->width() / 2, page->height() / 2));
    ASSERT_TRUE(processUntil([&] {
        const QList<TGButton*> all = toolbar(c.form);
        return std::none_of(all.begin(), all.end(), [](TGButton* b) { return b->MouseOver(); });
    }, 2000));
    QWidget* bar = c.form.Form()->PanelToolbar;
    keep(bar->grab().toImage(), "toolbar");

    for (TGButton* button : toolbar(c.form)) {
        SCOPED_TRACE(button->CaptionText().toStdString());
        ASSERT_EQ(button->NumGlyph(), 2);
        // A one-line caption leaves the glyph its full size.
        EXPECT_EQ(button->Glyph().height(), 20);
        const QColor face = button->ColorFace();
        QImage shot = button->grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, shot.height() / 2), face) << "no border away from the mouse";
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, 0), face);
        const Glyph glyph = glyphOf(shot, 20, face);
        EXPECT_GT(glyph.drawn, 40);
        if (button->isEnabled())
            EXPECT_GT(glyph.coloured, 20);
        else
            EXPECT_EQ(glyph.coloured, 0) << "a disabled glyph is grey";

        QTest::mouseMove(button, QPoint(button->width() / 2, button->height() / 2));
        ASSERT_TRUE(processUntil([&] { return button->MouseOver(); }, 2000));
        shot = button->grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, shot.height() / 2), button->BorderColor()) << "border under the mouse";
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, 0), button->BorderColor());
        if (button == c.form.Form()->GButtonFindPage)
            keep(bar->grab().toImage(), "toolbar-under-the-mouse");
    }
    QTest::mouseMove(page, QPoint(page->width() / 2, page->height() / 2));
    EXPECT_TRUE(processUntil([&] { return !c.form.Form()->GButtonMoreTheme->MouseOver(); }, 2000));
    EXPECT_EQ(c.form.Form()->GButtonMoreTheme->grab().toImage().pixelColor(0, 20),
              c.form.Form()->GButtonMoreTheme->ColorFace());
    c.Close();
}

} // namespace
} // namespace kavro
