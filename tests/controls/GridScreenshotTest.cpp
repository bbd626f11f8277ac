// Renders a page grid with a heading, a text block and picture blocks (the
// text blocks stood in for by plain widgets) and checks what shows where.
// The picture is kept as artifacts/grid_page.png in the test's build folder.
#include "controls/GridLayer.h"
#include "controls/PictureControl.h"

#include "ControlFixtures.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace kavro::test;

QPoint centre(const QWidget* w)
{
    return w->geometry().center();
}

TEST(GridScreenshotTest, PageWithHeadingTextAndPictureBlocks)
{
    QWidget top;
    auto* grid = new TGridLayer(&top);
    grid->setFrameShape(QFrame::NoFrame);
    QPalette white = grid->viewport()->palette();
    white.setColor(grid->viewport()->backgroundRole(), Qt::white);
    grid->viewport()->setPalette(white);
    grid->SetAutoSize(true);
    makePage(*grid, 2);
    const QColor separator(0x99, 0x99, 0x99);
    const int separatorX = 1 + kMainColumn + 2;
    grid->OnPaint = [&](TGridLayer* sender) {
        // What the editor draws under the blocks: the column separator.
        sender->Canvas()->fillRect(separatorX, 0, 1, sender->ContentHeight(), separator);
    };

    auto heading = makeStandIn(32, QColor(0x20, 0x30, 0x80), ictHeading);
    auto text = makeStandIn(60, QColor(0xDD, 0xDD, 0xDD), ictText);
    QWidget* headingWidget = heading->Widget();
    QWidget* textWidget = text->Widget();
    grid->InsertControl(heading.release(), 0, 1, -1, kTextMargin0, kBlockPadding, 0);
    grid->InsertControl(text.release(), 0, 1, -1, kTextMargin0, kBlockPadding, 0);
    auto* picture = new TIPictureControl;
    picture->SetPadding(3);
    grid->InsertControl(picture, 0, 1, -1, kPictureMargin0, kBlockPadding, 0);
    auto* side = new TIPictureControl;
    side->SetPadding(3);
    side->EffectInfo().EffectType = effectSquareBorder;
    side->EffectInfo().BorderSize = 2;
    const QColor sideColour(0xCC, 0xEE, 0xFF);
    side->SetColor(sideColour);
    grid->InsertControl(side, 1, 1, -1, kPictureMargin1, kBlockPadding, 0);
    auto mainPicture = pictureStream(600, 240, Qt::red, Qt::blue);
    picture->SetData(mainPicture.get());
    auto sidePicture = pictureStream(300, 300, Qt::green, Qt::yellow);
    side->SetData(sidePicture.get());

    top.resize(grid->size());
    top.show();
    QApplication::processEvents();
    const QImage shot = grid->grab().toImage();
    QDir().mkpath("artifacts");
    ASSERT_TRUE(shot.save("artifacts/grid_page.png"));

    ASSERT_EQ(shot.size(), QSize(grid->ContentWidth(), grid->ContentHeight()));
    EXPECT_EQ(shot.pixelColor(centre(headingWidget)), QColor(0x20, 0x30, 0x80));
    EXPECT_EQ(shot.pixelColor(centre(textWidget)), QColor(0xDD, 0xDD, 0xDD));
    // The main picture fills its block's inner width: red left, blue right.
    const QRect image = picture->ImageRect().translated(picture->pos());
    EXPECT_EQ(image.width(), kMainColumn - 9 - 9 - 2 - 6);
    EXPECT_EQ(shot.pixelColor(image.left() + 5, image.center().y()), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(image.right() - 5, image.center().y()), QColor(Qt::blue));
    // The side picture keeps its black square border.
    const QRect framed = side->ImageRect().translated(side->pos());
    EXPECT_EQ(shot.pixelColor(framed.left(), framed.center().y()), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(framed.left() + 10, framed.center().y()), QColor(Qt::green));
    // The block's own colour in its padding around the picture.
    EXPECT_EQ(shot.pixelColor(side->x() + 1, framed.center().y()), sideColour);
    // Between the blocks: the page background and the separator.
    EXPECT_EQ(shot.pixelColor(5, centre(textWidget).y()), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(separatorX, centre(textWidget).y()), separator);
}

} // namespace
} // namespace kavro
