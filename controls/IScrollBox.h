// The scroll box around the page area. It never scrolls a block into view
// when the block takes the focus: scrolling is left to the user and the
// editor, so the page does not jump under the mouse.
#pragma once

#include <QScrollArea>

#include <functional>

namespace kavro {

class TIScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TIScrollBox(QWidget* owner = nullptr);

    std::function<void(TIScrollBox*)> OnClick;
    std::function<void(TIScrollBox*)> OnEnter;
    std::function<void(TIScrollBox*)> OnExit;

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

} // namespace kavro
