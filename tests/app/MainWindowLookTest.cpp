// The main window as it looks: the menu panel's colours under the mouse and
// away from it, kept as screenshots in the build folder.
#include "AppFixture.h"

#include "controls/FlatPanel.h"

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

} // namespace
} // namespace kavro
