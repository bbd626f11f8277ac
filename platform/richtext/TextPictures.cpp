/*
 * Keeps the pictures of a rich text in a hash by serial number and serves as the
 * QTextObjectInterface that lays them out and draws them. Add stores an entry and returns a char
 * format carrying its number and any width and height. Show later fills in a decoded image and
 * Refuse blanks the entry. intrinsicSize and drawObject look the entry up from the format on each
 * layout and paint.
 */
#include "platform/richtext/TextPictures.h"

#include <QPainter>

namespace kavro {

namespace {

constexpr int kPictureNumber = QTextFormat::UserProperty + 100; // int

} // namespace

QTextCharFormat TTextPictures::Add(const QImage& picture, QSize size, int width, int height)
{
    // Numbers are never used again, so that a picture decoded late never
    // lands in a later text.
    const int number = ++serial_;
    // Without an image the entry takes the given size, so layout keeps room for it until Show.
    entries_.insert(number, {picture.isNull() ? size : picture.size(), picture});
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setProperty(kPictureNumber, number);
    if (width > 0)
        format.setProperty(QTextFormat::ImageWidth, double(width));
    if (height > 0)
        format.setProperty(QTextFormat::ImageHeight, double(height));
    return format;
}

bool TTextPictures::Show(const QTextFormat& format, const QImage& picture)
{
    const auto it = entries_.find(format.intProperty(kPictureNumber));
    if (it == entries_.end())
        return false;
    it->Picture = picture;
    it->Size = picture.size();
    return true;
}

bool TTextPictures::Refuse(const QTextFormat& format)
{
    const auto it = entries_.find(format.intProperty(kPictureNumber));
    if (it == entries_.end())
        return false;
    *it = Entry{};
    return true;
}

QSizeF TTextPictures::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const auto it = entries_.constFind(format.intProperty(kPictureNumber));
    // An unknown, refused or empty entry takes no room.
    if (it == entries_.constEnd() || !it->Size.isValid() || it->Size.isEmpty())
        return {0, 0};
    const QSizeF own = it->Size;
    const double w = format.doubleProperty(QTextFormat::ImageWidth);
    const double h = format.doubleProperty(QTextFormat::ImageHeight);
    // One side given: the other keeps the picture's proportions.
    if (w > 0 && h > 0)
        return {w, h};
    // For example, a 200x100 picture given only width 50 lays out at 50x25.
    if (w > 0)
        return {w, own.height() * w / own.width()};
    if (h > 0)
        return {own.width() * h / own.height(), h};
    return own;
}

void TTextPictures::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                               const QTextFormat& format)
{
    const auto it = entries_.constFind(format.intProperty(kPictureNumber));
    if (it == entries_.constEnd() || it->Picture.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, it->Picture);
    painter->restore();
}

} // namespace kavro
