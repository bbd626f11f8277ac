// The program's own push button: it draws a rectangular, rounded or
// circular face (and masks itself to that shape), an optional glyph over a
// centred, word-wrapped caption of several lines, a border that may show
// only under the mouse, an embossed caption when disabled, and a short
// flashing animation after a click.
#pragma once

#include <QImage>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace kavro {

enum TButtonShape { bshRect, bshRoundRect, bshCircle };
enum TMouseOverAction { moaNone, moaShowBorder };

class TGButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kAnimationInterval = 80; // ms per step
    static constexpr int kAnimationSteps = 4;

    explicit TGButton(QWidget* owner = nullptr);

    // One entry a line.
    const QStringList& Caption() const { return caption_; }
    void SetCaption(const QStringList& lines);
    // The caption as drawn: the lines joined, blanks and control characters
    // at both ends removed.
    QString CaptionText() const;

    QColor BorderColor() const { return borderColor_; }
    void SetBorderColor(const QColor& value);
    QColor ColorFace() const { return colorFace_; }
    void SetColorFace(const QColor& value);
    QColor ColorInvert() const { return colorInvert_; }
    void SetColorInvert(const QColor& value);
    QColor ColorDisabledTextFront() const { return colorDisabledTextFront_; }
    QColor ColorDisabledTextBack() const { return colorDisabledTextBack_; }
    TButtonShape Shape() const { return shape_; }
    void SetShape(TButtonShape value);
    // A strip of square cells: cell 0 normal, cell 1 disabled.
    const QImage& Glyph() const { return glyph_; }
    void SetGlyph(const QImage& value);
    int NumGlyph() const { return numGlyph_; }
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);
    // The colour of the glyph's bottom-left pixel shows through (an opaque
    // colour; a glyph with an alpha channel shows through where it is
    // transparent anyway).
    bool GlyphTransparent() const { return glyphTransparent_; }
    TMouseOverAction MouseOverAction() const { return mouseOverAction_; }
    void SetMouseOverAction(TMouseOverAction value);
    bool AnimationEnabled() const { return animationEnabled_; }
    void SetAnimationEnabled(bool value) { animationEnabled_ = value; }
    // Never below 1.
    int BorderSize() const { return borderSize_; }
    void SetBorderSize(int value);
    int RoundingSize() const { return roundingSize_; }
    void SetRoundingSize(int value);
    bool MouseOver() const { return mouseOver_; }

    // The shape at the button's present size.
    QRegion ShapeRegion() const;

    // The face colour while the animation runs, and its timer (its steps
    // left in AnimationStepsLeft()).
    QColor AnimatedColor() const { return animatedColor_; }
    const QTimer* AnimationTimer() const { return &animationTimer_; }
    int AnimationStepsLeft() const { return animationSteps_; }
    void StopAnimation();

    // Fired when the click animation has run to its end.
    std::function<void(TGButton*)> OnClickAnimation;

protected:
    virtual void DoDrawFace(QPainter& painter, bool hot);
    virtual void DoDrawText(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void updateRegion();
    void animationTick();
    QImage glyphCell() const;

    QStringList caption_;
    QTimer animationTimer_;
    int animationSteps_ = 0;
    QColor borderColor_{0x80, 0x80, 0x80};
    QColor colorFace_;
    QColor colorInvert_{0xFF, 0xFF, 0xFF};
    QColor colorDisabledTextFront_{0x80, 0x80, 0x80};
    QColor colorDisabledTextBack_{0xFF, 0xFF, 0xFF};
    QColor animatedColor_{0xFF, 0xFF, 0xFF};
    TButtonShape shape_ = bshRect;
    QImage glyph_;
    int numGlyph_ = 0;
    int spacing_ = 0;
    bool glyphTransparent_ = true;
    TMouseOverAction mouseOverAction_ = moaNone;
    bool animationEnabled_ = false;
    int borderSize_ = 1;
    int roundingSize_ = 20;
    bool mouseOver_ = false;
};

// A two-cell glyph strip for a button: the picture as it is, then the same
// picture greyed for the disabled button.
QImage TwoStateGlyph(const QImage& glyph);

} // namespace kavro
