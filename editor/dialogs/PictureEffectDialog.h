// Chooses a picture's frame effect, border size and colour and drop shadow,
// with a preview rendered a moment after the last change.
#pragma once

#include "base/Stream.h"
#include "model/PictureEffect.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui { class TPictureEffectDialog; }

namespace kavro {

class TIPictureControl;

class TPictureEffectDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPictureEffectDialog(QWidget* owner = nullptr);
    ~TPictureEffectDialog() override;

    // The dialog's own copy of the parameters; the caller copies it back.
    TIPictureEffectInfo EffectInfo;
    TStream* PictureStream = nullptr;  // the original, not owned
    int RenderWidth = 0;

    // Takes the block's parameters and its original; nothing without both.
    void SetPicture(TIPictureControl* block, TStream* original);

    // One-shot, 50 ms: a burst of changes renders the preview once.
    QTimer TimerRenderPreview;

    void FormShow();
    void TntListBox1Click();
    void TntRadioButtonBorderClick();
    void TntButtonBorderColorClick();
    void TntComboBoxDropShadowChange();
    void TimerRenderPreviewTimer();

    Ui::TPictureEffectDialog* Form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restartPreview();

    std::unique_ptr<Ui::TPictureEffectDialog> ui_;
};

} // namespace kavro
