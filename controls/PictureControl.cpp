/*
 * Shows one picture in a padded block: picture_ holds the rendered image and a child view paints
 * it stretched over imageRect_, while effectInfo_ records the original, base and current sizes.
 * Pictures arrive through SetData, rendered from a stream or ready-made; SetData sets the block
 * height to fit and places the image at its own size. Later size changes go through resized(), run
 * once per size through handledSize_, which refits the picture to the base proportions and
 * realigns it. Assign copies another block with that refit held off by assigning_.
 */
#include "controls/PictureControl.h"

#include "controls/PageMessages.h"

#include "platform/picture/PictureHelpers.h"

#include <QPainter>
#include <QResizeEvent>

namespace kavro {

// The picture inside the block, stretched to its rectangle. Mouse input
// passes through it to the block.
class TPictureImageView : public QWidget {
public:
    // The view keeps a pointer to the block's picture_, so a newly set image shows on its next
    // repaint without being passed in again.
    TPictureImageView(QWidget* parent, const QImage* picture) : QWidget(parent), picture_(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A null image paints nothing, leaving the block's background.
        if (picture_->isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), *picture_);
    }

private:
    const QImage* picture_;
};

TIPictureControl::TIPictureControl(QWidget* owner)
    : QWidget(owner), TBlockWidget(this), image_(new TPictureImageView(this, &picture_))
{
    SetIControlType(ictPicture);
    setFocusPolicy(Qt::StrongFocus);
    // Its own colour, not the role it would inherit from the grid's
    // viewport.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    // Background and saved colour both start white, so showing the picture after a hide brings
    // back white.
    SetColor(Qt::white);
    savedColour_ = Qt::white;
    // The image stays hidden until SetData gets a picture.
    image_->hide();
}

TIPictureControl::~TIPictureControl() = default;

QColor TIPictureControl::Color() const
{
    return palette().color(QPalette::Window);
}

void TIPictureControl::SetColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void TIPictureControl::SetPictureVisible(bool value)
{
    // The early return keeps a second hide from saving white over the colour to bring back.
    if (value == pictureVisible_)
        return;
    pictureVisible_ = value;
    // Showing still needs a picture; with none the image stays hidden.
    image_->setVisible(value && HasPicture());
    if (!value) {
        savedColour_ = Color();
        SetColor(Qt::white);
    } else {
        SetColor(savedColour_);
    }
}

void TIPictureControl::SetLocked(bool locked)
{
    locked_ = locked;
    // The page told why when it opened; the block keeps saying it.
    setToolTip(locked ? QString::fromLatin1(pagemsg::kLockedPicture) : QString());
}

bool TIPictureControl::ImageVisible() const
{
    // True when the image would show once the block itself is shown, whatever the block's own
    // visibility.
    return image_->isVisibleTo(this);
}

void TIPictureControl::SetPadding(int value)
{
    if (value == padding_)
        return;
    padding_ = value;
    resized();
}

void TIPictureControl::SetPictureAlign(TIPictureAlign value)
{
    if (value == effectInfo_.PictureAlign)
        return;
    effectInfo_.PictureAlign = value;
    resized();
}

void TIPictureControl::setClientHeight(int height)
{
    if (height == this->height())
        return;
    SetBlockSize(width(), height);
    if (size() != handledSize_)
        resized(); // a hidden control gets its resize event only when shown
}

void TIPictureControl::SetWidth(int width)
{
    TBlockWidget::SetWidth(width);
    if (size() != handledSize_)
        resized();
}

void TIPictureControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The size check skips the fit when setClientHeight or SetWidth already handled this size.
    if (size() != handledSize_)
        resized();
}

void TIPictureControl::resized()
{
    // Recorded first, so the early returns below still count this size as handled.
    handledSize_ = size();
    if (!HasPicture())
        return;
    if (effectInfo_.OriginalW == 0)
        effectInfo_.OriginalW = picture_.width();
    if (effectInfo_.OriginalH == 0)
        effectInfo_.OriginalH = picture_.height();
    // During Assign the copied size stands as it is.
    if (assigning_)
        return;
    const int baseW = effectInfo_.BaseW(), baseH = effectInfo_.BaseH();
    if (baseW <= 0 || baseH <= 0)
        return; // no crop known: nothing to keep the proportions of
    const int d = GetDecorationSize(effectInfo_);
    const int inner = innerWidth() - d;
    int h = height() - 2 * padding_ - d;
    if (inner <= 0 || h <= 0)
        return;
    // Fits by height, then by width: base 400×300 in a 300×400 block with padding 1 and no
    // decoration gives inner 298 and h 398, so w would be 530; that is wider than 298, so w
    // becomes 298 and h becomes MulDiv(300, 298, 400).
    int w = MulDiv(baseW, h, baseH);
    if (inner < w) {
        w = inner;
        h = MulDiv(baseH, w, baseW);
    }
    // A picture as high as at the full width keeps the full width, which
    // rounding could otherwise cost a pixel.
    if (d + h == fullWidthHeight_)
        w = inner;
    AlignPicture(d + w, d + h);
}

void TIPictureControl::AlignPicture(int w, int h)
{
    if (!HasPicture())
        return;
    const int d = GetDecorationSize(effectInfo_);
    effectInfo_.CurrentW = w - d;
    effectInfo_.CurrentH = h - d;
    int left = imageRect_.left();
    switch (effectInfo_.PictureAlign) {
    // With padding 1, a 264 px image in a 300 px block gets left 18 centred, 1 on the left or 35
    // on the right; any other value keeps the last left.
    case palCenter: left = (width() - w) / 2; break;
    case palLeft: left = padding_; break;
    case palRight: left = width() - padding_ - w; break;
    }
    // The top always sits at padding_, and negative sizes become zero.
    imageRect_ = QRect(left, padding_, std::max(w, 0), std::max(h, 0));
    image_->setGeometry(imageRect_);
    image_->update();
}

void TIPictureControl::AlignPicture()
{
    if (!HasPicture())
        return;
    const QSize own = picture_.size();
    // The block's height follows the picture only when the image's size changed.
    if (imageRect_.size() != own) {
        imageRect_.setSize(own);
        image_->resize(own);
        setClientHeight(own.height() + 2 * padding_);
    }
    AlignPicture(own.width(), own.height());
}

void TIPictureControl::SetData(TStream* stream, const QByteArray&)
{
    // Clearing first means a missing stream or a failed render leaves the block empty.
    picture_ = QImage();
    image_->hide();
    if (!stream || stream->GetSize() <= 0)
        return;
    QImage bitmap;
    if (RenderPictureEffect(bitmap, effectInfo_, stream, innerWidth()))
        SetData(bitmap);
}

void TIPictureControl::SetData(const QImage& bitmap)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return;
    picture_ = bitmap;
    image_->setVisible(pictureVisible_);
    // The height is set before aligning, so a fit that the height change may trigger is replaced
    // by the bitmap's own size.
    setClientHeight(bitmap.height() + 2 * padding_);
    AlignPicture(bitmap.width(), bitmap.height());
    const int baseW = effectInfo_.BaseW(), baseH = effectInfo_.BaseH();
    // fullWidthHeight_ changes only when a base size is known; resized() compares against it.
    if (baseW > 0 && baseH > 0) {
        const int d = GetDecorationSize(effectInfo_);
        fullWidthHeight_ = d + MulDiv(baseH, innerWidth() - d, baseW);
    }
}

void TIPictureControl::PaintToCanvas(QPainter* canvas, int x, int y) const
{
    if (!canvas || !HasPicture())
        return;
    // Drawn at the picture's own pixel size, not scaled to imageRect_.
    canvas->drawImage(QPoint(x + imageRect_.left(), y + imageRect_.top()), picture_);
}

void TIPictureControl::Assign(const TBlockWidget* source)
{
    const auto* other = dynamic_cast<const TIPictureControl*>(source);
    if (!other || other == this)
        return;
    // assigning_ makes resized() stop after filling in the original size, so SetData shows the
    // copied picture at its own size.
    assigning_ = true;
    SetControlID(other->ControlID());
    // These fields are copied directly, past the setters, so nothing refits or repaints before
    // SetData.
    padding_ = other->padding_;
    picFormat_ = other->picFormat_;
    originalPicFormat_ = other->originalPicFormat_;
    altText_ = other->altText_;
    fileName_ = other->fileName_;
    fullWidthHeight_ = other->fullWidthHeight_;
    effectInfo_.Assign(&other->effectInfo_);
    SetData(other->picture_);
    assigning_ = false;
}

std::unique_ptr<TMemoryStream> TIPictureControl::GetHTML() const
{
    // Always an empty stream, never null.
    return std::make_unique<TMemoryStream>();
}

} // namespace kavro
