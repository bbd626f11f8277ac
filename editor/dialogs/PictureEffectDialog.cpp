/*
 * Edits a copy of a picture block's effect settings: the effect type from a list, a border size
 * from five buttons, a border colour, and a drop shadow from a combo. It also shows a preview of
 * the result. SetPicture copies the block's settings, keeps its original stream, and loads each
 * control from those settings. Every handler writes its choice into EffectInfo and restarts a
 * single-shot timer, so several quick changes lead to one render. The timer's handler renders a
 * copy of EffectInfo from PictureStream at RenderWidth into the preview widget.
 */
#include "editor/dialogs/PictureEffectDialog.h"

#include "controls/PictureControl.h"
#include "editor/dialogs/IColorDialog.h"

#include "ui_PictureEffectDialog.h"

#include <QRadioButton>

namespace kavro {

namespace {

// The border sizes of the five size buttons, in their order.
constexpr int kBorderSizes[] = {1, 3, 5, 7, 19};

} // namespace

TPictureEffectDialog::TPictureEffectDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TPictureEffectDialog>())
{
    ui_->setupUi(this);
    setFixedSize(741, 471);
    // The preview area shows a white background around the rendered picture.
    QPalette white = ui_->ImageEnViewPreview->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui_->ImageEnViewPreview->setPalette(white);

    TimerRenderPreview.setSingleShot(true);
    TimerRenderPreview.setInterval(50);
    connect(&TimerRenderPreview, &QTimer::timeout, this, &TPictureEffectDialog::TimerRenderPreviewTimer);
    connect(ui_->TntListBox1, &QListWidget::currentRowChanged, this, &TPictureEffectDialog::TntListBox1Click);
    for (QRadioButton* b : {ui_->TntRadioButtonExtraSmall, ui_->TntRadioButtonSmall, ui_->TntRadioButtonMedium,
                            ui_->TntRadioButtonLarge, ui_->TntRadioButtonChunky})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // toggled fires for the button turned off as well as the one turned on, so acting only
            // on the latter handles each click once.
            if (on)
                TntRadioButtonBorderClick();
        });
    connect(ui_->TntButtonBorderColor, &QPushButton::clicked, this, &TPictureEffectDialog::TntButtonBorderColorClick);
    connect(ui_->TntComboBoxDropShadow, &QComboBox::currentIndexChanged, this,
            &TPictureEffectDialog::TntComboBoxDropShadowChange);
    // OK and Cancel only close the dialog, and the caller reads EffectInfo afterwards.
    connect(ui_->TntButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TPictureEffectDialog::~TPictureEffectDialog() = default;

void TPictureEffectDialog::SetPicture(TIPictureControl* block, TStream* original)
{
    // With no block, no stream or an empty stream, nothing changes and the controls keep their
    // earlier state.
    if (!block || !original || original->GetSize() <= 0)
        return;
    EffectInfo.Assign(&block->EffectInfo());
    // This is the block's width less its padding on both sides, e.g. width 300 with padding 10
    // gives 280.
    RenderWidth = block->width() - 2 * block->Padding();

    const int effect = EffectInfo.EffectType - effectPlain;
    // The list's signal is blocked and the handler is called directly, so the layout follows the
    // effect even when the row does not change. An effect type outside the list is written back as
    // plain.
    const QSignalBlocker blockList(ui_->TntListBox1);
    ui_->TntListBox1->setCurrentRow(effect >= 0 && effect < ui_->TntListBox1->count() ? effect : 0);
    TntListBox1Click();

    QRadioButton* sizes[] = {ui_->TntRadioButtonExtraSmall, ui_->TntRadioButtonSmall,
                             ui_->TntRadioButtonMedium, ui_->TntRadioButtonLarge,
                             ui_->TntRadioButtonChunky};
    int sizeIndex = 0;  // any other size shows as the smallest
    for (int i = 0; i < 5; ++i)
        if (EffectInfo.BorderSize == kBorderSizes[i])
            sizeIndex = i;
    // Checking a button fires its handler only when it was unchecked, so the direct call below
    // always rewrites BorderSize. For example, a BorderSize of 4 checks the first button and
    // becomes 1.
    sizes[sizeIndex]->setChecked(true);
    TntRadioButtonBorderClick();

    const int shadow = EffectInfo.DropShadowStyle - dssNone;
    {
        // The shadow handler is not run here, so the block's own shadow intensity and width are
        // kept rather than replaced by the style's defaults.
        const QSignalBlocker blockShadow(ui_->TntComboBoxDropShadow);
        ui_->TntComboBoxDropShadow->setCurrentIndex(
            shadow >= 0 && shadow < ui_->TntComboBoxDropShadow->count() ? shadow : 0);
    }
    // For example, CurrentW 200 over BaseW 400 gives 0.5, and a BaseW of zero or less gives 1.
    EffectInfo.ZoomRatio = EffectInfo.BaseW() > 0 ? float(EffectInfo.CurrentW) / float(EffectInfo.BaseW()) : 1.0f;
    PictureStream = original;
    // The stream is rewound so that the render reads the picture from its start.
    PictureStream->SetPosition(0);
    restartPreview();
}

void TPictureEffectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each time the dialog shows, it opens on the preview tab.
    FormShow();
}

void TPictureEffectDialog::FormShow()
{
    ui_->TntPageControl1->setCurrentWidget(ui_->TntTabSheetPreview);
}

void TPictureEffectDialog::restartPreview()
{
    // Stopping and starting restarts the 50 ms wait, so the preview renders 50 ms after the last
    // change.
    TimerRenderPreview.stop();
    TimerRenderPreview.start();
}

void TPictureEffectDialog::TntListBox1Click()
{
    // A row of -1 (nothing selected) counts as row 0, the plain effect.
    const int index = std::max(ui_->TntListBox1->currentRow(), 0);
    EffectInfo.EffectType = TIEffectType(effectPlain + index);
    const bool plain = index == 0;
    ui_->TntGroupBoxBorder->setVisible(!plain);
    // For plain, the border box is hidden and the shadow box moves up to y 8 with height 424.
    // Otherwise it sits at y 176 with height 256, below the border box.
    ui_->TntGroupBoxDropShadow->setGeometry(112, plain ? 8 : 176, 145, plain ? 424 : 256);
    restartPreview();
}

void TPictureEffectDialog::TntRadioButtonBorderClick()
{
    QRadioButton* sizes[] = {ui_->TntRadioButtonExtraSmall, ui_->TntRadioButtonSmall,
                             ui_->TntRadioButtonMedium, ui_->TntRadioButtonLarge,
                             ui_->TntRadioButtonChunky};
    // Only a checked button writes, so with none checked BorderSize keeps its value.
    for (int i = 0; i < 5; ++i)
        if (sizes[i]->isChecked())
            EffectInfo.BorderSize = kBorderSizes[i];
    restartPreview();
}

void TPictureEffectDialog::TntButtonBorderColorClick()
{
    TIColorDialog dialog(this);
    dialog.SetSelectedColor(EffectInfo.BorderColor);
    // Cancel in the colour dialog keeps the old colour, and the preview restarts either way.
    if (dialog.exec() == QDialog::Accepted)
        EffectInfo.BorderColor = dialog.GetSelectedColor();
    restartPreview();
}

void TPictureEffectDialog::TntComboBoxDropShadowChange()
{
    const int index = ui_->TntComboBoxDropShadow->currentIndex();
    const TIDropShadowStyle style =
        index >= 1 && index <= 6 ? TIDropShadowStyle(dssNone + index) : dssNone;
    // Intensity and width are replaced by the chosen style's defaults from DropShadowParams.
    const TDropShadowParams params = DropShadowParams(style);
    EffectInfo.DropShadowStyle = style;
    EffectInfo.DropShadowIntensity = params.Intensity;
    EffectInfo.DropShadowWidth = params.Width;
    restartPreview();
}

void TPictureEffectDialog::TimerRenderPreviewTimer()
{
    TimerRenderPreview.stop();
    // Before SetPicture has given a stream, there is nothing to render.
    if (!PictureStream)
        return;
    QImage bitmap;
    TIPictureEffectInfo preview;
    preview.Assign(&EffectInfo);
    // The preview renders a copy, so what it learns of the picture's size
    // does not leak into the parameters handed back.
    if (!RenderPictureEffect(bitmap, preview, PictureStream, RenderWidth))
        return;
    // A failed render returns before this point and leaves the last preview in place.
    ui_->ImageEnViewPreview->clear();
    ui_->ImageEnViewPreview->setPixmap(QPixmap::fromImage(bitmap.convertToFormat(QImage::Format_RGB32)));
    ui_->ImageEnViewPreview->update();
}

} // namespace kavro
