/*
 * Turns a copied picture block into bytes for the private clipboard format and back, and keeps
 * this run's copy. EncodeBlockClip writes a header, a version, the clip's run name and index, the
 * record's formats and original picture, then the effect fields. DecodeBlockClip reads in the same
 * order and checks header, version, stream status and value ranges before filling its outputs.
 * TBlockClipboard holds the copied record and hands out the clip that Find later resolves.
 */
#include "editor/BlockClipboard.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QUuid>

namespace kavro {

namespace {

// Leads the data so that foreign bytes under our type are refused.
constexpr char kMagic[] = "KavroPicture";
// Any other number is refused when decoding, so a change to the layout needs a new value.
constexpr qint32 kVersion = 1;

// Field order must match readEffect exactly; the two fields not cast to integers are read back as
// float.
void writeEffect(QDataStream& out, const TIPictureEffectInfo& e)
{
    out << qint32(e.EffectType) << qint32(e.CropX) << qint32(e.CropY) << qint32(e.CropX2)
        << qint32(e.CropY2) << qint32(e.OriginalW) << qint32(e.OriginalH) << qint32(e.CurrentW)
        << qint32(e.CurrentH) << qint32(e.RotateDegree) << qint32(e.DropShadowStyle)
        << e.DropShadowWidth << qint32(e.DropShadowIntensity) << e.ZoomRatio
        << quint32(e.BorderColor) << qint32(e.BorderSize) << qint32(e.PictureAlign);
}

// Fields go into locals and are checked before any is stored, so a refused record leaves `e`
// untouched.
bool readEffect(QDataStream& in, TIPictureEffectInfo& e)
{
    qint32 type, cropX, cropY, cropX2, cropY2, ow, oh, cw, ch, rotate, shadowStyle, intensity,
        borderSize, align;
    float shadowWidth, zoom;
    quint32 borderColor;
    in >> type >> cropX >> cropY >> cropX2 >> cropY2 >> ow >> oh >> cw >> ch >> rotate >> shadowStyle
        >> shadowWidth >> intensity >> zoom >> borderColor >> borderSize >> align;
    if (in.status() != QDataStream::Ok)
        return false;
    // Enumerations must lie within their declared ranges and rotation within 0 to 359; crop, size
    // and border values are taken as read.
    if (type < effectPlain || type > effectHunkabutta || shadowStyle < dssNone || shadowStyle > dssHard
        || align < palCenter || align > palRight || rotate < 0 || rotate > 359)
        return false;
    e.EffectType = TIEffectType(type);
    e.CropX = cropX;
    e.CropY = cropY;
    e.CropX2 = cropX2;
    e.CropY2 = cropY2;
    e.OriginalW = ow;
    e.OriginalH = oh;
    e.CurrentW = cw;
    e.CurrentH = ch;
    e.RotateDegree = rotate;
    e.DropShadowStyle = TIDropShadowStyle(shadowStyle);
    e.DropShadowWidth = shadowWidth;
    e.DropShadowIntensity = intensity;
    e.ZoomRatio = zoom;
    e.BorderColor = borderColor;
    e.BorderSize = borderSize;
    e.PictureAlign = TIPictureAlign(align);
    return true;
}

} // namespace

QByteArray EncodeBlockClip(const TBlockClip& clip, const TIPictureControlInfo& record)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Fixing version and precision on both sides makes the byte layout independent of Qt's
    // defaults.
    out.setVersion(QDataStream::Qt_6_0);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    // The magic is written without its closing zero byte.
    out.writeRawData(kMagic, int(sizeof kMagic - 1));
    out << kVersion << clip.RunID << clip.ItemIndex << record.OriginalPicFormat << record.PicFormat
        << QByteArray(reinterpret_cast<const char*>(record.OriginalPictureStream.Memory()),
                      qsizetype(record.OriginalPictureStream.Bytes().size()));
    writeEffect(out, record.PictureEffectInfo);
    return data;
}

bool DecodeBlockClip(const QByteArray& data, TBlockClip& clip, TIPictureControlInfo& record)
{
    // QByteArray(kMagic) stops at the zero byte, so it matches exactly the bytes written.
    if (!data.startsWith(QByteArray(kMagic)))
        return false;
    QDataStream in(data.mid(qsizetype(sizeof kMagic - 1)));
    in.setVersion(QDataStream::Qt_6_0);
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);
    qint32 version = 0;
    QByteArray original;
    // Everything is read into locals; `clip` and `record` change only after every read and check
    // has passed.
    TBlockClip c;
    QByteArray originalFormat, picFormat;
    in >> version;
    // Data too short for a version leaves it at 0, which fails here.
    if (version != kVersion)
        return false;
    in >> c.RunID >> c.ItemIndex >> originalFormat >> picFormat >> original;
    TIPictureEffectInfo effect;
    // This status check covers the clip fields, both formats and the picture bytes read above.
    if (in.status() != QDataStream::Ok || !readEffect(in, effect))
        return false;
    clip = c;
    record.OriginalPicFormat = originalFormat;
    record.PicFormat = picFormat;
    // The picture stream is replaced, then rewound so later readers start at its first byte.
    record.OriginalPictureStream.Clear();
    record.OriginalPictureStream.Write(original.constData(), original.size());
    record.OriginalPictureStream.Seek(0, soFromBeginning);
    record.PictureEffectInfo.Assign(&effect);
    return true;
}

bool HasBlockOrBitmap(const QMimeData* data)
{
    return data && (data->hasFormat(QString::fromLatin1(kBlockClipboardMime)) || data->hasImage());
}

TBlockClipboard::TBlockClipboard() = default;
TBlockClipboard::~TBlockClipboard() = default;

TBlockClip TBlockClipboard::Keep(std::unique_ptr<TIPictureControlInfo> record)
{
    // Emptying first keeps at most one entry, so the index handed out is always "0".
    records_.clear();
    records_.push_back(std::move(record));
    // The run name is made once per clipboard object and survives Keep and Clear.
    if (runID_.isEmpty())
        runID_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return {runID_, QStringLiteral("0")};
}

const TIPictureControlInfo* TBlockClipboard::Find(const TBlockClip& clip) const
{
    bool ok = false;
    const int index = clip.ItemIndex.toInt(&ok);
    // The empty-name test stops a clip with an empty RunID from matching before anything was kept;
    // a non-numeric or out-of-range index also gives null.
    if (clip.RunID != runID_ || runID_.isEmpty() || !ok || index < 0 || index >= int(records_.size()))
        return nullptr;
    return records_[size_t(index)].get();
}

void TBlockClipboard::Clear()
{
    // After Clear, a clip of this run finds nothing until Keep stores an entry again; that entry
    // then answers to index "0".
    records_.clear();
}

} // namespace kavro
