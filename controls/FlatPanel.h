// A flat panel with a rectangular, rounded or circular shape: the command
// buttons of the context-menu windows and the editor's menu button. The
// widget is masked to its shape; painting fills the face, lets the owner
// draw, then frames the shape.
#pragma once

#include <QRegion>
#include <QWidget>

#include <functional>

namespace kavro {

enum TIBorderStyle { ibsNone, ibsFlat };
enum TIPanelShape { ipsRect, ipsRoundRect, ipsCircle };

class TFlatPanel : public QWidget {
    Q_OBJECT
public:
    explicit TFlatPanel(QWidget* owner = nullptr);

    // Stored; the border is drawn whatever it holds.
    TIBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TIBorderStyle value);
    QColor BorderColor() const { return borderColor_; }
    void SetBorderColor(const QColor& value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    TIPanelShape PanelShape() const { return panelShape_; }
    void SetPanelShape(TIPanelShape value);
    // Corner diameter of the rounded shape.
    int RoundingSize() const { return roundingSize_; }
    void SetRoundingSize(int value);
    QColor Color() const { return color_; }
    void SetColor(const QColor& value);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value) { caption_ = value; }

    // The shape at the panel's present size: the rectangle, or the rounded
    // rectangle or ellipse one pixel wider and higher than the panel.
    QRegion ShapeRegion() const;

    // The painter of the paint in progress, for OnPaint handlers.
    QPainter* Canvas() const { return canvas_; }

    std::function<void(TFlatPanel*)> OnPaint;
    std::function<void(TFlatPanel*)> OnMouseEnter;
    std::function<void(TFlatPanel*)> OnMouseLeave;

protected:
    virtual void DrawFace(QPainter& painter);
    virtual void DrawBorder(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateRegion();

    TIBorderStyle borderStyle_ = ibsFlat;
    QColor borderColor_{0x80, 0x80, 0x80};
    int borderWidth_ = 1;
    TIPanelShape panelShape_ = ipsRect;
    int roundingSize_ = 20;
    QColor color_;
    QString caption_;
    QPainter* canvas_ = nullptr;
};

// A rectangle with corners rounded by ellipses of diameter `rounding`.
QRegion RoundRectRegion(const QRect& rect, int rounding);
// The part of the region within `width` pixels of its edge.
QRegion FrameRegion(const QRegion& region, int width, int height);

} // namespace kavro
