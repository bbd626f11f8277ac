// The pictures of a rich text, laid out and drawn as objects of their own:
// each at the size its item asks for, else at its own size once decoded, at
// its header's size while a worker decodes it, and at none once refused, so
// that a picture that never comes leaves no hole in the text.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTextCharFormat>
#include <QTextObjectInterface>

namespace kavro {

class TTextPictures : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kObjectType = QTextFormat::UserObject + 1;

    explicit TTextPictures(QObject* parent) : QObject(parent) {}

    // A picture shown at once, or one to come at `size`; the format that
    // shows it, at the item's width and height where it gives them (> 0).
    QTextCharFormat Add(const QImage& picture, QSize size, int width, int height);
    // The picture that came, or none: false when it is no longer in the text.
    bool Show(const QTextFormat& format, const QImage& picture);
    bool Refuse(const QTextFormat& format);
    // Every picture goes (a new text is loaded).
    void Clear() { entries_.clear(); }

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

private:
    struct Entry {
        QSize Size; // invalid once refused
        QImage Picture;
    };
    QHash<int, Entry> entries_;
    int serial_ = 0;
};

} // namespace kavro
