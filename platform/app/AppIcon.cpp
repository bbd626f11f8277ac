#include "platform/app/AppIcon.h"

#include "platform/app/SvgImage.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace kavro {

QByteArray AppIconSvg()
{
    // A page of a website: a banner, a heading and lines of text, on the
    // program's blue.
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n"
        "  <rect x=\"2\" y=\"2\" width=\"44\" height=\"44\" rx=\"8\" fill=\"#1A66C5\"/>\n"
        "  <rect x=\"9\" y=\"8\" width=\"30\" height=\"33\" rx=\"2\" fill=\"#FFFFFF\"/>\n"
        "  <rect x=\"9\" y=\"8\" width=\"30\" height=\"9\" rx=\"2\" fill=\"#485118\"/>\n"
        "  <rect x=\"13\" y=\"21\" width=\"16\" height=\"3\" fill=\"#1A66C5\"/>\n"
        "  <rect x=\"13\" y=\"27\" width=\"22\" height=\"2\" fill=\"#9AA3AD\"/>\n"
        "  <rect x=\"13\" y=\"31\" width=\"22\" height=\"2\" fill=\"#9AA3AD\"/>\n"
        "  <rect x=\"13\" y=\"35\" width=\"14\" height=\"2\" fill=\"#9AA3AD\"/>\n"
        "</svg>\n");
}

namespace {

// Draws the icon at the size asked for when it is asked for: a window
// that is never given an icon by its platform (offscreen, say) costs no
// drawing, and no drawn sizes are held for the program's life.
class TAppIconEngine : public QIconEngine {
public:
    QIconEngine* clone() const override { return new TAppIconEngine; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int size : {16, 24, 32, 48, 64, 128, 256})
            sizes.append(QSize(size, size));
        return sizes;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QImage image = RenderSvgImage(AppIconSvg(), std::min(size.width(), size.height()));
        if (image.isNull())
            return {};
        const QPixmap drawn = QPixmap::fromImage(image);
        // Disabled and selected looks are Qt's own, made from the drawing.
        return mode == QIcon::Normal ? drawn : QIcon(drawn).pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
};

} // namespace

QIcon AppIcon()
{
    return QIcon(new TAppIconEngine);
}

} // namespace kavro
