// The banner above the page: the theme's banner picture with an outline
// drawn over it while the banner is being edited (dotted grey, or solid in
// the highlight colour while it has the focus).
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace kavro {

enum TBannerOutline { boHidden, boDotted, boSolid };

class TBannerPanel : public QWidget {
    Q_OBJECT
public:
    explicit TBannerPanel(QWidget* owner = nullptr);

    const QImage& Image() const { return image_; }
    // Shows the picture; the panel takes its size.
    void SetImage(const QImage& image);

    TBannerOutline Outline() const { return outline_; }
    void SetOutline(TBannerOutline outline);

    std::function<void(TBannerPanel*)> OnEnter;
    std::function<void(TBannerPanel*)> OnExit;
    std::function<void(TBannerPanel*, QMouseEvent*)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage image_;
    TBannerOutline outline_ = boHidden;
};

} // namespace kavro
