/*
 * Draws, on a new pixmap of the requested size, a vertical gradient background, a white rounded
 * page with a drop shadow and a mock layout on it, and a bold caption centred in the strip below
 * the page, then returns the finished pixmap.
 */
#include "editor/dialogs/WizardPicture.h"

#include <QLinearGradient>
#include <QPainter>

namespace kavro {

QPixmap WizardPicture(QSize size)
{
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width();
    const int h = size.height();

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x1A, 0x66, 0xC5));
    sky.setColorAt(1, QColor(0x0B, 0x2D, 0x5A));
    p.fillRect(pixmap.rect(), sky);

    // A page card: banner, heading bar, text lines, picture.
    const int margin = w / 8;
    // The page is (w − 2·margin) wide and its height is capped at 0.62·h or at 1.35 times its
    // width: at 164×314 the margin is 20, the width 124 and the height min(194.7, 167.4) = 167.4,
    // starting at top 52.3.
    const QRectF page(margin, h / 6.0, w - 2 * margin, std::min(h * 0.62, (w - 2.0 * margin) * 1.35));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    // The shadow is the same shape shifted 4 pixels right and down, drawn first so that the page
    // covers all of it but the offset edge.
    p.drawRoundedRect(page.translated(4, 4), 4, 4);
    p.setBrush(Qt::white);
    p.drawRoundedRect(page, 4, 4);
    const QRectF banner(page.left() + 6, page.top() + 6, page.width() - 12, page.height() * 0.2);
    QLinearGradient bannerFill(banner.topLeft(), banner.topRight());
    bannerFill.setColorAt(0, QColor(0xF2, 0x8C, 0x28));
    bannerFill.setColorAt(1, QColor(0xE8, 0x4A, 0x5F));
    p.setBrush(bannerFill);
    p.drawRect(banner);
    qreal y = banner.bottom() + 8;
    p.setBrush(QColor(0x00, 0x00, 0x80));
    p.drawRect(QRectF(banner.left(), y, banner.width() * 0.6, 6));
    y += 14;
    p.setBrush(QColor(0xB0, 0xB0, 0xB0));
    for (int i = 0; i < 5 && y + 4 < page.bottom() - 6; ++i, y += 9)
        p.drawRect(QRectF(banner.left(), y, banner.width() * (i % 2 ? 0.5 : 0.55), 3));
    const QRectF picture(banner.left() + banner.width() * 0.62, banner.bottom() + 22,
                         banner.width() * 0.38, banner.width() * 0.3);
    // The picture is left out when it would overrun the page.
    if (picture.bottom() < page.bottom() - 6) {
        p.setBrush(QColor(0x6C, 0xB0, 0x4A));
        p.drawRect(picture);
    }

    QFont font(QStringLiteral("Verdana"));
    font.setBold(true);
    // Scales with the width but never drops below 12 pixels: a width of 164 gives 23.
    font.setPixelSize(std::max(12, w / 7));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, page.bottom() + 4, w, h - page.bottom() - 4), Qt::AlignCenter,
               QStringLiteral("Kavro"));
    // Ends painting before the pixmap is returned.
    p.end();
    return pixmap;
}

} // namespace kavro
