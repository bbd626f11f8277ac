// The picture block: a panel that shows one rendered picture, aligned left,
// centred or right inside a padding, and keeps the picture's effect record,
// its formats and its original size. It writes and reads its own property
// document and hands back the shown picture for storage. Also the two small
// classes that carry a copied picture block through the clipboard.
#pragma once

#include "base/Stream.h"
#include "controls/BlockWidget.h"
#include "model/PictureDocument.h"
#include "model/PictureEffect.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <memory>

class QPainter;

namespace kavro {

class TXmlDocument;
class TXmlElement;
class TPictureImageView;

class TIPictureControl : public QWidget, public TBlockWidget {
    Q_OBJECT
public:
    explicit TIPictureControl(QWidget* owner = nullptr);
    ~TIPictureControl() override;

    bool PictureVisible() const { return pictureVisible_; }
    // Hiding the picture paints the control white; showing it brings back
    // the colour it had.
    void SetPictureVisible(bool value);
    uint8_t ContainerType() const { return containerType_; }
    int Padding() const { return padding_; }
    void SetPadding(int value);
    // The height, decoration included, that the picture has when it fills
    // the inner width; set by every SetData.
    int FullWidthHeight() const { return fullWidthHeight_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) override { readOnly_ = value; }
    // A block whose stored settings could not be read: it shows nothing,
    // and what is stored of it stays as it is (only Delete takes it away).
    bool Locked() const { return locked_; }
    void SetLocked(bool locked);
    // Set after edits, cleared after the block was saved.
    bool Changed() const { return changed_; }
    void SetChanged(bool value) { changed_ = value; }
    const QByteArray& OriginalPicFormat() const { return originalPicFormat_; }
    void SetOriginalPicFormat(const QByteArray& value) { originalPicFormat_ = value; }
    const QByteArray& PicFormat() const { return picFormat_; }
    void SetPicFormat(const QByteArray& value) { picFormat_ = value; }
    // What the picture shows, in the user's words, for those who can't see
    // it; empty until the user says.
    const QString& AltText() const { return altText_; }
    void SetAltText(const QString& value) { altText_ = value; }
    // The name of the file the picture came from ("" for a pasted one):
    // the words a picture without its own text is described by.
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& value) { fileName_ = value; }

    QColor Color() const;
    void SetColor(const QColor& colour);

    TIPictureEffectInfo& EffectInfo() { return effectInfo_; }
    const TIPictureEffectInfo& EffectInfo() const { return effectInfo_; }
    int GetOriginalWidth() const { return effectInfo_.OriginalW; }
    int GetOriginalHeight() const { return effectInfo_.OriginalH; }
    void SetOriginalWidth(int value) { effectInfo_.OriginalW = value; }
    void SetOriginalHeight(int value) { effectInfo_.OriginalH = value; }
    TIPictureAlign GetPictureAlign() const { return effectInfo_.PictureAlign; }
    // A changed alignment fits and aligns the picture again.
    void SetPictureAlign(TIPictureAlign value);

    // The shown picture (null when none) and where the image stands.
    const QImage& Picture() const { return picture_; }
    bool HasPicture() const { return !picture_.isNull(); }
    QRect ImageRect() const { return imageRect_; }
    bool ImageVisible() const;

    // Renders the encoded picture with the effect record at the inner width
    // and shows it; an empty or missing stream leaves no picture.
    void SetData(TStream* stream, const QByteArray& format = {});
    // Shows an already rendered picture.
    void SetData(const QImage& bitmap);

    // Builds the property document; the stream receives the shown picture
    // in the block's picture format. True when the stream was given a
    // picture: without one the stream is left as it was and the caller
    // must not store it as the block's sized picture.
    bool GetPropertyData(TXmlDocument* document, TStream* stream);
    // Reads the property document and shows the picture in the stream (or
    // none). The block number the loader set is kept; a block number, file
    // name or number that is not what it should be throws EConvertError.
    void SetPropertyData(const TXmlDocument* document, TStream* stream);
    void SetEffect(const TXmlElement* element);

    // Places the image at w x h: top at Padding, left by the alignment.
    void AlignPicture(int w, int h);
    // At the picture's own size.
    void AlignPicture();

    // Draws the shown picture at (x + image left, y + image top).
    void PaintToCanvas(QPainter* canvas, int x, int y) const;
    // Copies another picture block (number, padding, formats, effects and
    // the shown picture); blocks of other kinds are ignored.
    void Assign(const TBlockWidget* source);
    // Picture blocks give no HTML of their own.
    std::unique_ptr<TMemoryStream> GetHTML() const;

    // The block interface: a picture block keeps its height when its width
    // changes (the picture shrinks into it), and fits the picture at once
    // even while hidden.
    void SetWidth(int width) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Fit and align the picture to the control's size (once per size).
    void resized();
    void setClientHeight(int height);
    int innerWidth() const { return width() - 2 * padding_; }

    uint8_t containerType_ = 0;
    bool pictureVisible_ = true;
    int padding_ = 1;
    int fullWidthHeight_ = 1;
    bool readOnly_ = false;
    bool locked_ = false;
    bool changed_ = true;
    QByteArray originalPicFormat_;
    QByteArray picFormat_ = picturedoc::kJpg;
    QString altText_;
    QString fileName_;
    bool assigning_ = false;
    QColor savedColour_;
    QImage picture_;
    QRect imageRect_;
    QSize handledSize_;
    TPictureImageView* image_;
    TIPictureEffectInfo effectInfo_;
};

// The format record of a copied picture block, held in the editor's block
// clipboard list.
class TIPictureControlInfo {
public:
    QByteArray OriginalPicFormat;
    QByteArray PicFormat;
    TMemoryStream OriginalPictureStream;
    TIPictureEffectInfo PictureEffectInfo;
};

// What goes into the private clipboard format: the decimal index of an
// entry in that list.
class TIPictureControlClip : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    using QObject::QObject;
    QString ItemIndex() const { return itemIndex_; }
    void SetItemIndex(const QString& value) { itemIndex_ = value; }

private:
    QString itemIndex_;
};

} // namespace kavro
