// The card of one page in the page browser: a shape with a title band
// (elided to one line) over the page's summary (word-wrapped and elided),
// outlined with the highlight pen when selected or under the mouse.
#pragma once

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QWidget>

#include <functional>

namespace kavro {

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TPageSummary : public QWidget {
    Q_OBJECT
public:
    explicit TPageSummary(QWidget* owner = nullptr);

    QString PageID;

    const QString& Title() const { return title_; }
    void SetTitle(const QString& value);
    const QString& Summary() const { return summary_; }
    void SetSummary(const QString& value);
    // The title font's pixel size is its height (18 in a new card).
    const QFont& TitleFont() const { return titleFont_; }
    void SetTitleFont(const QFont& value);
    QColor TitleFontColor() const { return titleFontColor_; }
    const QPen& HighlightPen() const { return highlightPen_; }
    void SetHighlightPen(const QPen& value);
    QColor TitleBackColor() const { return titleBackColor_; }
    void SetTitleBackColor(const QColor& value);
    int Padding() const { return padding_; }
    void SetPadding(int value);
    int Rounding() const { return rounding_; }
    void SetRounding(int value);
    bool Selected() const { return selected_; }
    void SetSelected(bool value);
    bool MouseOver() const { return mouseOver_; }
    // Kept as a setting of the card; Qt paints it double buffered anyway.
    bool DoubleBufferd() const { return doubleBufferd_; }
    void SetDoubleBufferd(bool value) { doubleBufferd_ = value; }

    // The shape's own settings.
    TShapeType Shape() const { return shape_; }
    void SetShape(TShapeType value);
    const QPen& Pen() const { return pen_; }
    void SetPen(const QPen& value);
    const QBrush& Brush() const { return brush_; }

    // Height of the title band: title font height + 2 x Padding.
    int TitleBandHeight() const;

    std::function<void(TPageSummary*)> OnMouseEnter;
    std::function<void(TPageSummary*)> OnMouseLeave;

protected:
    virtual void DrawFace(QPainter& painter);
    virtual void DrawBorder(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The client rectangle less half the pen, as the face and the outline
    // use it.
    QRect shapeRect() const;
    void drawShape(QPainter& painter, const QRectF& rect) const;

    QString title_;
    QString summary_;
    QFont titleFont_;
    QColor titleFontColor_;
    QPen highlightPen_;
    QColor titleBackColor_;
    int padding_ = 0;
    int rounding_ = 0;
    bool selected_ = false;
    bool mouseOver_ = false;
    bool doubleBufferd_ = false;
    TShapeType shape_ = stRectangle;
    QPen pen_;
    QBrush brush_;
};

// The text word-wrapped into the rectangle's width; when it needs more
// lines than the height holds, the last line that fits ends in an ellipsis.
QStringList WrapAndElide(const QString& text, const QFont& font, const QRect& rect);

} // namespace kavro
