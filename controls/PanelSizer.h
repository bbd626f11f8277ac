// The handle under a selected picture that the user drags to resize it: a
// small panel with a grip, reporting its mouse in screen coordinates so that
// the drag does not depend on the handle moving under the mouse.
#pragma once

#include <QWidget>

#include <functional>

namespace kavro {

class TPanelSizer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 48;
    static constexpr int kHeight = 20;

    explicit TPanelSizer(QWidget* owner = nullptr);

    std::function<void(int globalY)> OnMouseDown;
    std::function<void(int globalY)> OnMouseMove;
    std::function<void()> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

} // namespace kavro
