// Shared pieces of the widget tests: stand-in blocks, encoded test pictures
// and the page grid the editor builds.
#pragma once

#include "base/Stream.h"
#include "controls/BlockWidget.h"
#include "controls/GridLayer.h"
#include "platform/picture/PictureCodec.h"

#include <QImage>
#include <QWidget>

#include <memory>

namespace kavro::test {

// A widget whose height follows its width the way wrapped text does.
class WrappingWidget : public QWidget {
public:
    explicit WrappingWidget(int area) : area_(area) {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return area_ / std::max(width, 1); }

private:
    int area_;
};

// A plain widget standing in for a text block: fixed height, one colour.
inline std::unique_ptr<TBlockWidget> makeStandIn(int height, const QColor& colour,
                                                 TIControlType type = ictText)
{
    auto* widget = new QWidget;
    widget->resize(50, height);
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setBackgroundRole(QPalette::Window);
    auto block = TBlockWidget::Wrap(widget);
    block->SetIControlType(type);
    return block;
}

// A w x h picture: left half `left`, right half `right`, encoded as PNG.
inline std::unique_ptr<TMemoryStream> pictureStream(int w, int h, const QColor& left = Qt::red,
                                                    const QColor& right = Qt::blue)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, x < w / 2 ? left : right);
    const QByteArray png = SavePng(image, 6);
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(png.constData(), png.size());
    return stream;
}

// Insets of the page's blocks, as the editor places them.
inline constexpr TBoundRect kTextMargin0{12, 3, 12, 3};
inline constexpr TBoundRect kTextMargin1{9, 3, 13, 3};
inline constexpr TBoundRect kPictureMargin0{9, 3, 9, 3};
inline constexpr TBoundRect kPictureMargin1{6, 3, 10, 3};
inline constexpr TBoundRect kBlockPadding{1, 0, 1, 0};
inline constexpr int kMainColumn = 536;
inline constexpr int kSideColumn = 219;

// The editor's page: CellSpacing 5, two columns of 536 and 219, the top
// row merged for the navigation bar, `rows` rows in all.
inline void makePage(TGridLayer& grid, int rows)
{
    grid.SetCellSpacing(5);
    grid.SetDefaultMargin(1);
    grid.SetColCount(2);
    grid.SetRowCount(rows);
    grid.GetColumn(0)->SetWidth(kMainColumn);
    grid.GetColumn(1)->SetWidth(kSideColumn);
    grid.MergeCells(0, 0, 1, 0);
}

} // namespace kavro::test
