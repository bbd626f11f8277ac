// Chooses the part of a picture to keep: the original is shown in a scroll
// box with two corner handles that outline the crop; what lies outside is
// masked white. Works in pixels of the original; the stored original is
// never changed.
#pragma once

#include "base/Stream.h"
#include "platform/Color.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>

class QLabel;

namespace Ui { class TCropDialog; }

namespace kavro {

class TCropDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCropDialog(QWidget* owner = nullptr);
    ~TCropDialog() override;

    TStream* PictureStream = nullptr;  // the original picture, not owned
    // Left, top, right, bottom in pixels of the original; right and bottom
    // exclusive. An empty or inverted rectangle means the whole picture.
    int CropX = 0;
    int CropY = 0;
    int CropX2 = -1;
    int CropY2 = -1;
    // What transparent parts are flattened onto for display.
    TColor BackgroundColor = 0xFFFFFF;

    Ui::TCropDialog* Form() const { return ui_.get(); }
    QLabel* TopLeftHandle() const { return topLeft_; }
    QLabel* BottomRightHandle() const { return bottomRight_; }
    QLabel* Image() const { return image_; }
    QRect Outline() const { return outline_; }
    bool MaskShown() const { return maskShown_; }

    // Loads the picture and places the outline; false (and the dialog set to
    // Cancel) when there is no picture to crop.
    bool FormShow();
    void TntButtonOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeHandles();
    void handlePress(QLabel* handle, const QPoint& inHandle);
    void handleMove(const QPoint& canvasPos);
    void handleRelease();

    std::unique_ptr<Ui::TCropDialog> ui_;
    QWidget* canvas_ = nullptr;
    QLabel* image_ = nullptr;
    QWidget* mask_ = nullptr;
    QLabel* topLeft_ = nullptr;
    QLabel* bottomRight_ = nullptr;
    QRect outline_;
    QLabel* dragging_ = nullptr;
    QPoint dragOffset_;
    bool maskShown_ = true;
    bool loaded_ = false;
};

} // namespace kavro
