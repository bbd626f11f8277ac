// The flat panel's shapes and painting order, the page card's band, outline
// and text fitting, and the scroll box that never scrolls to the focus.
#include "controls/FlatPanel.h"
#include "controls/IScrollBox.h"
#include "controls/PageSummary.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(FlatPanelTest, ShapeRegionFollowsTheShape)
{
    QWidget parent;
    // The parent owns the panel, so the panel is freed with it at the end of the test.
    auto* panel = new TFlatPanel(&parent);
    parent.show(); // the mask follows the size of a shown panel at once
    panel->resize(89, 89);
    struct Case {
        TIPanelShape shape;
        QRect bounds;
        bool corner;
    };
    // Only the plain rectangle includes the corner pixel and keeps the 89 by 89 bounds; the
    // rounded shapes reach one pixel further, to 90 by 90. Each shape still covers the top-middle
    // point and the centre.
    for (const Case& c : {Case{ipsRect, QRect(0, 0, 89, 89), true},
                          Case{ipsRoundRect, QRect(0, 0, 90, 90), false},
                          Case{ipsCircle, QRect(0, 0, 90, 90), false}}) {
        SCOPED_TRACE(int(c.shape));
        panel->SetPanelShape(c.shape);
        const QRegion region = panel->ShapeRegion();
        EXPECT_EQ(region.boundingRect(), c.bounds);
        EXPECT_EQ(region.contains(QPoint(0, 0)), c.corner);
        EXPECT_TRUE(region.contains(QPoint(44, 0)));
        EXPECT_TRUE(region.contains(QPoint(44, 44)));
        // The widget's mask is set to the same region, which the shown parent lets take effect at
        // once.
        EXPECT_EQ(panel->mask(), region);
    }
    panel->SetPanelShape(ipsRoundRect);
    panel->SetRoundingSize(40);
    // A rounding of 40 cuts deeper into the corner, so (3, 3) falls outside.
    EXPECT_FALSE(panel->ShapeRegion().contains(QPoint(3, 3)));
}

TEST(FlatPanelTest, OwnerPaintsBetweenTheFaceAndTheBorder)
{
    QWidget parent;
    auto* panel = new TFlatPanel(&parent);
    panel->resize(60, 40);
    panel->SetColor(Qt::white);
    panel->SetBorderColor(Qt::red);
    panel->SetBorderWidth(2);
    bool painted = false;
    // The handler runs between filling the face and drawing the border. Canvas is checked inside
    // the handler, while the painter is live; a failed ASSERT there ends only the lambda.
    panel->OnPaint = [&](TFlatPanel* sender) {
        ASSERT_NE(sender->Canvas(), nullptr);
        sender->Canvas()->fillRect(0, 0, 30, 40, Qt::green);
        painted = true;
    };
    // grab renders the panel without showing it.
    const QImage shot = panel->grab().toImage();
    ASSERT_TRUE(painted);
    EXPECT_EQ(shot.pixelColor(15, 20), QColor(Qt::green)); // owner over the face
    EXPECT_EQ(shot.pixelColor(45, 20), QColor(Qt::white));
    // A border width of 2 covers columns 0 and 1 on top of the green paint, column 2 keeps the
    // owner's green, and the right and bottom edges are red as well.
    for (const QPoint edge : {QPoint(0, 20), QPoint(1, 20), QPoint(59, 20), QPoint(30, 39)})
        EXPECT_EQ(shot.pixelColor(edge), QColor(Qt::red)) << edge.x() << "," << edge.y();
    EXPECT_EQ(shot.pixelColor(2, 20), QColor(Qt::green));
}

// parent is built before card, and card is created in its body with parent as owner, so the card
// is freed along with parent.
struct Card {
    Card()
    {
        card = new TPageSummary(&parent);
        card->resize(200, 120);
        card->SetShape(stRoundRect);
        card->SetPen(QPen(Qt::gray));
        card->SetPadding(6);
        card->SetRounding(20);
        card->SetTitleBackColor(Qt::yellow);
        card->SetHighlightPen(QPen(Qt::blue, 2));
        card->SetTitle("Home");
    }
    QImage shot() const { return card->grab().toImage(); }
    QWidget parent;
    TPageSummary* card;
};

TEST(PageSummaryTest, BandAndOutlineFollowSelectionAndMouse)
{
    Card c;
    // The band is 18 pixels plus the padding of 6 above and below, 30 in all; y 25 falls inside
    // it, y 119 is the bottom row of the 120-high card, and y 80 is in the body.
    EXPECT_EQ(c.card->TitleBandHeight(), 18 + 2 * 6);
    const QPoint band(100, 25), outline(100, 119), body(100, 80);
    const QColor highlight = c.card->palette().color(QPalette::Highlight);

    QImage plain = c.shot();
    EXPECT_EQ(plain.pixelColor(band), QColor(Qt::yellow));
    EXPECT_EQ(plain.pixelColor(outline), QColor(Qt::gray));
    EXPECT_EQ(plain.pixelColor(body), QColor(Qt::white));

    // When selected, the band takes the palette's highlight colour and the outline switches to the
    // highlight pen.
    c.card->SetSelected(true);
    QImage selected = c.shot();
    EXPECT_EQ(selected.pixelColor(band), highlight);
    EXPECT_EQ(selected.pixelColor(outline), QColor(Qt::blue));

    c.card->SetSelected(false);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // An enter event is enough to set the hover state; no real mouse is involved.
    QApplication::sendEvent(c.card, &enter);
    EXPECT_TRUE(c.card->MouseOver());
    QImage hovered = c.shot();
    // Hover changes only the outline: the band keeps its title colour, unlike the selected look.
    EXPECT_EQ(hovered.pixelColor(band), QColor(Qt::yellow));
    EXPECT_EQ(hovered.pixelColor(outline), QColor(Qt::blue));
}

TEST(PageSummaryTest, SummaryIsWrappedAndCutWithAnEllipsis)
{
    QFont font;
    font.setPixelSize(14);
    const int line = QFontMetrics(font).lineSpacing();
    // Room for exactly three lines of 14-pixel text, 150 pixels wide.
    const QRect rect(0, 0, 150, 3 * line);
    const QString longText = QString("many words on a page card ").repeated(20);

    const QStringList cut = WrapAndElide(longText, font, rect);
    ASSERT_EQ(cut.size(), 3);
    // Text that does not fit is cut to the lines the rectangle holds, and the last line ends in
    // the ellipsis character U+2026.
    EXPECT_TRUE(cut.last().endsWith(QChar(0x2026)));
    for (const QString& l : cut)
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(l), rect.width());

    const QStringList fits = WrapAndElide("two words", font, rect);
    // Text that fits comes back as one unchanged line.
    EXPECT_EQ(fits, QStringList{"two words"});
}

TEST(IScrollBoxTest, TabbingToABlockOutOfSightDoesNotScroll)
{
    // The plain scroll area shows what the scroll box leaves out.
    for (const bool ours : {false, true}) {
        SCOPED_TRACE(ours ? "TIScrollBox" : "QScrollArea");
        QWidget top;
        QScrollArea* area = ours ? new TIScrollBox(&top) : new QScrollArea(&top);
        area->resize(200, 100);
        auto* page = new QWidget;
        page->resize(180, 1000);
        auto* first = new QLineEdit(page);
        auto* far = new QLineEdit(page);
        // At y 900 the second edit lies far below the 100-pixel view.
        far->move(0, 900);
        area->setWidget(page);
        top.resize(220, 120);
        top.show();
        // Focus only takes hold in an active window, so the window is shown and activated and its
        // events run before setFocus.
        top.activateWindow();
        QApplication::processEvents();
        first->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(first->hasFocus());

        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(first, &tab);
        QApplication::processEvents();
        ASSERT_TRUE(far->hasFocus());
        // The scroll bar sits at 0 only for the scroll box.
        EXPECT_EQ(area->verticalScrollBar()->value() == 0, ours);
    }
}

} // namespace
} // namespace kavro
