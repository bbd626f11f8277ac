// The owner-drawn button: glyph cells, border under the mouse, caption
// trimming, double clicks, and the click animation with its end event.
#include "controls/GButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Spins the event loop in 10 ms slices until done returns true or ms milliseconds pass. A timeout
// returns silently, so the caller's expectations report the failure.
void waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A two-cell glyph strip on a magenta key colour: a red square in cell 0,
// a green one in cell 1.
QImage twoCellGlyph()
{
    // The 40 by 20 strip holds two 20 by 20 cells, which NumGlyph reports as 2.
    QImage glyph(40, 20, QImage::Format_RGB32);
    glyph.fill(Qt::magenta);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x) {
            glyph.setPixelColor(x, y, Qt::red);
            glyph.setPixelColor(x + 20, y, Qt::green);
        }
    return glyph;
}

TEST(GButtonTest, GlyphStripGivesItsCellsAndTheDisabledButtonDrawsCellOne)
{
    TGButton button;
    button.resize(73, 41);
    button.SetSpacing(2);
    button.SetColorFace(Qt::white);
    button.SetGlyph(twoCellGlyph());
    EXPECT_EQ(button.NumGlyph(), 2);

    // Empty caption: the glyph stands at ((73 - 20) / 2, (41 - 22) / 2).
    const QPoint square(26 + 10, 9 + 10), key(26 + 1, 9 + 1);
    // Enabled draws cell 0 (red) and disabled draws cell 1 (green). The magenta key pixel shows
    // the face colour in both states.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        button.setEnabled(enabled);
        const QImage shot = button.grab().toImage();
        EXPECT_EQ(shot.pixelColor(square), enabled ? QColor(Qt::red) : QColor(Qt::green));
        EXPECT_EQ(shot.pixelColor(key), QColor(Qt::white)); // the key colour shows through
    }
    // An empty image clears the glyph.
    button.SetGlyph(QImage());
    EXPECT_EQ(button.NumGlyph(), 0);
}

// A glyph drawn with an alpha channel, as the toolbar's are: a black
// square and an orange one on a transparent ground, made two-state.
TEST(GButtonTest, AlphaGlyphKeepsItsBlackAndIsGreyedWhenDisabled)
{
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 5; y < 15; ++y)
        for (int x = 2; x < 10; ++x) {
            picture.setPixelColor(x, y, Qt::black);
            picture.setPixelColor(x + 8, y, QColor(0xFE, 0x66, 0x07));
        }
    TGButton button;
    button.resize(73, 41);
    button.SetColorFace(Qt::white);
    button.SetGlyph(TwoStateGlyph(picture));
    ASSERT_EQ(button.NumGlyph(), 2);

    // The 20 by 20 glyph is centred at (26, 10). Offset x 5 falls in the black square (2–9) and x
    // 13 in the orange one (10–17).
    const QPoint origin((73 - 20) / 2, (41 - 20) / 2);
    const QPoint black = origin + QPoint(5, 10), orange = origin + QPoint(13, 10), ground = origin + QPoint(1, 1);
    QImage shot = button.grab().toImage();
    EXPECT_EQ(shot.pixelColor(black), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(orange), QColor(0xFE, 0x66, 0x07));
    EXPECT_EQ(shot.pixelColor(ground), QColor(Qt::white));

    button.setEnabled(false);
    shot = button.grab().toImage();
    // Disabled, each opaque pixel becomes a mid grey strictly between 0x60 and 0xE0. The two
    // squares stay distinct and the transparent ground still shows the face.
    for (const QPoint p : {black, orange}) {
        const QColor c = shot.pixelColor(p);
        EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << c.name().toStdString();
        EXPECT_GT(c.red(), 0x60);
        EXPECT_LT(c.red(), 0xE0);
    }
    EXPECT_NE(shot.pixelColor(black), shot.pixelColor(orange));  // still the same drawing
    EXPECT_EQ(shot.pixelColor(ground), QColor(Qt::white));
}

TEST(GButtonTest, BorderSizeIsNeverBelowOne)
{
    TGButton button;
    // Zero and negative sizes are stored as 1.
    for (const auto& [set, stored] : {std::pair{0, 1}, {-5, 1}, {3, 3}}) {
        button.SetBorderSize(set);
        EXPECT_EQ(button.BorderSize(), stored);
    }
}

TEST(GButtonTest, ShowBorderDrawsTheBorderOnlyUnderTheMouse)
{
    TGButton button;
    button.resize(73, 41);
    button.SetColorFace(Qt::white);
    button.SetBorderColor(Qt::blue);
    button.SetMouseOverAction(moaShowBorder);
    // Pixel (0, 20) lies on the left border, which shows the face colour until the mouse enters.
    EXPECT_EQ(button.grab().toImage().pixelColor(0, 20), QColor(Qt::white));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.MouseOver());
    EXPECT_EQ(button.grab().toImage().pixelColor(0, 20), QColor(Qt::blue));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.grab().toImage().pixelColor(0, 20), QColor(Qt::white));
}

TEST(GButtonTest, CaptionIsDrawnWithoutBlanksAtItsEnds)
{
    TGButton button;
    button.SetCaption({"  Find Page  "});
    // Blanks, tabs and carriage returns are trimmed from each line's ends, and the lines are
    // joined with a newline.
    EXPECT_EQ(button.CaptionText(), "Find Page");
    button.SetCaption({" \tFind", "Page\r"});
    EXPECT_EQ(button.CaptionText(), "Find\nPage");
}

TEST(GButtonTest, DoubleClickGivesTwoClicks)
{
    TGButton button;
    button.resize(73, 41);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    const QPointF at(10, 10);
    // The sequence matches how Qt delivers a double click. The double-click event must count as a
    // second press, giving two clicked signals.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Releases carry no held buttons; presses hold the left button.
        QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
    }
    EXPECT_EQ(clicks, 2);
}

TEST(GButtonTest, ClickAnimationFlashesFourTimesThenFiresItsEvent)
{
    TGButton button;
    button.resize(73, 41);
    button.SetColorFace(Qt::blue);
    button.SetColorInvert(Qt::yellow);
    button.SetAnimationEnabled(true);
    button.show();
    std::vector<QColor> faces;
    // Each timer tick samples a face pixel near the top centre, recording one colour per flash.
    QObject::connect(button.AnimationTimer(), &QTimer::timeout, [&] {
        faces.push_back(button.grab().toImage().pixelColor(36, 5));
    });
    int ended = 0;
    button.OnClickAnimation = [&](TGButton* sender) {
        EXPECT_EQ(sender, &button);
        ++ended;
    };

    // A click starts an 80 ms timer. The face alternates between invert and face colours four
    // times, then OnClickAnimation fires once with the button as sender and the timer stops.
    button.click();
    EXPECT_TRUE(button.AnimationTimer()->isActive());
    EXPECT_EQ(button.AnimationTimer()->interval(), 80);
    waitUntil([&] { return ended > 0; }, 2000);
    const std::vector<QColor> expected{Qt::yellow, Qt::blue, Qt::yellow, Qt::blue};
    EXPECT_EQ(faces, expected);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(button.AnimationTimer()->isActive());
}

TEST(GButtonTest, AnimationStoppedOrHiddenEndsWithoutTheEvent)
{
    for (const bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden" : "stopped");
        TGButton button;
        button.SetAnimationEnabled(true);
        button.show();
        int ended = 0;
        button.OnClickAnimation = [&](TGButton*) { ++ended; };
        button.click();
        if (hide)
            button.hide();
        else
            button.StopAnimation();
        // Hiding the button and StopAnimation must each stop the timer without firing
        // OnClickAnimation.
        waitUntil([&] { return !button.AnimationTimer()->isActive(); }, 500);
        // Waits a further 400 ms with no exit condition, so any late tick has time to fire the
        // event.
        waitUntil([] { return false; }, 400);
        EXPECT_FALSE(button.AnimationTimer()->isActive());
        EXPECT_EQ(ended, 0);
    }
}

} // namespace
} // namespace kavro
