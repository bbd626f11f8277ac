// The banner as the theme editor shows it: the outer colour, the layers in
// order, and the page frame below the banner area. The mouse picks and
// drags layers; a dragged layer stays inside the banner area.
#pragma once

#include "themes/ThemeBanner.h"

#include <QWidget>

namespace kavro {

class TBannerView : public QWidget {
    Q_OBJECT
public:
    explicit TBannerView(QWidget* parent = nullptr);
    void SetBanner(TThemeBanner* banner) { banner_ = banner; update(); }
    TThemeBanner* Banner() const { return banner_; }
    int CurrentLayer = 0;
    // The top-most layer above the background under `pos`, or 0.
    int LayerAt(const QPoint& pos) const;
    // Moves a layer so that it stays inside the banner area.
    void MoveLayer(int index, QPoint pos);
    QRect FrameRect() const;

signals:
    void layerSelected(int index);
    void layerMoving(int index);
    void layerMoved(int index);
    void framePressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TThemeBanner* banner_ = nullptr;
    int dragging_ = 0;
    QPoint grab_;
};

} // namespace kavro
