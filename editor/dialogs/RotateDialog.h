// Chooses a quarter turn for a picture from three small previews.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>

#include <memory>

namespace Ui { class TRotateDialog; }

namespace kavro {

class TRotateDialog : public QDialog {
    Q_OBJECT
public:
    explicit TRotateDialog(QWidget* owner = nullptr);
    ~TRotateDialog() override;

    int RotateDegree = 0;  // 90, 180 or 270 after OK

    // Places the dialog centred on the rectangle.
    void CenterOnRect(const QRect& rect);
    // Builds the previews from the picture (at most 170 pixels wide and
    // high); a missing picture leaves them empty.
    void SetPicture(const QImage& bitmap);

    void TntButtonOkClick();
    void TntImage90Click();
    void TntImage180Click();
    void TntImage270Click();

    Ui::TRotateDialog* Form() const { return ui_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TRotateDialog> ui_;
};

} // namespace kavro
