// The picture block's property document: writing it with the sized picture,
// reading it back.
#include "controls/PictureControl.h"

#include "model/ValueText.h"
#include "platform/picture/PictureCodec.h"
#include "platform/xml/XmlDocument.h"

namespace kavro {

namespace {

// The value of an attribute that is present and not empty.
bool readAttribute(const TXmlElement* element, const char* name, QString& value)
{
    // Returns false both for a missing attribute and for an empty one; value is overwritten only
    // when the attribute is present, so an absent name leaves the caller's previous text in it.
    const QString key = QString::fromLatin1(name);
    if (!element->HasAttribute(key))
        return false;
    value = element->GetAttribute(key);
    return !value.isEmpty();
}

// The picture formats a block knows; what a document names otherwise ends
// up in file names, so it falls back to JPEG like a missing one.
QByteArray readFormat(const TXmlElement* element, const char* name)
{
    QString value;
    if (readAttribute(element, name, value)) {
        // The value is lower-cased before it is compared with the two known formats; anything
        // else, like a missing or empty attribute, yields the JPEG constant.
        const QByteArray format = value.toLower().toLatin1();
        if (format == picturedoc::kJpg || format == picturedoc::kPng)
            return format;
    }
    return picturedoc::kJpg;
}

} // namespace

bool TIPictureControl::GetPropertyData(TXmlDocument* document, TStream* stream)
{
    if (!document)
        return false;
    // Clearing first makes each call build the document from scratch instead of adding a second
    // root to an earlier one.
    document->Clear();
    TXmlElement* root = document->CreateDocumentElement(picturedoc::kRoot);
    root->SetIntAttribute("ControlType", IControlType());
    root->SetAttribute("ControlID", ControlID());
    root->SetIntAttribute("ContainerType", containerType_);
    root->SetAttribute("PicFormat", QString::fromLatin1(picFormat_));
    root->SetAttribute("OriginalPicFormat", QString::fromLatin1(originalPicFormat_));
    root->SetIntAttribute("OriginalWidth", effectInfo_.OriginalW);
    root->SetIntAttribute("OriginalHeight", effectInfo_.OriginalH);
    root->SetIntAttribute("RotateDegree", effectInfo_.RotateDegree);
    root->SetIntAttribute("PictureAlign", effectInfo_.PictureAlign);
    // Alt text and file name are written only when set and pass through TextToAsciiValue;
    // SetPropertyData reverses this with AsciiValueToText and keeps the old value when the
    // attribute is absent.
    if (!altText_.isEmpty())
        root->SetAttribute(picturedoc::kAltText, TextToAsciiValue(altText_));
    if (!fileName_.isEmpty())
        root->SetAttribute(picturedoc::kFileName, TextToAsciiValue(fileName_));

    TXmlElement* effect = root->AddChild(picturedoc::kEffect);
    effect->SetIntAttribute("EffectType", effectInfo_.EffectType);
    effect->SetIntAttribute("CropX", effectInfo_.CropX);
    effect->SetIntAttribute("CropY", effectInfo_.CropY);
    effect->SetIntAttribute("CropX2", effectInfo_.CropX2);
    effect->SetIntAttribute("CropY2", effectInfo_.CropY2);
    effect->SetIntAttribute("CurrentW", effectInfo_.CurrentW);
    effect->SetIntAttribute("CurrentH", effectInfo_.CurrentH);
    effect->SetIntAttribute("DropShadowStyle", effectInfo_.DropShadowStyle);
    effect->SetAttribute("DropShadowWidth", FloatToStr(effectInfo_.DropShadowWidth));
    effect->SetIntAttribute("DropShadowIntensity", effectInfo_.DropShadowIntensity);
    effect->SetAttribute("BorderColor", ColorToString(effectInfo_.BorderColor));
    effect->SetIntAttribute("BorderSize", effectInfo_.BorderSize);

    TXmlElement* data = root->AddChild(picturedoc::kData);
    // The three picture names share a stem of 'C' plus the block number and end in picFormat_ as
    // stored: for ControlID 12 the two-column name begins C12_two.
    const QString stem = u'C' + ControlID();
    const QString format = QString::fromLatin1(picFormat_);
    data->AddChild(picturedoc::kPictureTwoColumn)->SetText(stem + "_two" + format);
    data->AddChild(picturedoc::kPictureOneColumn)->SetText(stem + "_one" + format);
    data->AddChild(picturedoc::kPictureSideColumn)->SetText(stem + "_side" + format);
    root->AddChild(picturedoc::kLinkList);

    // The document is complete before this check, so a false result can still leave a filled
    // document; it only means no picture bytes were written to the stream.
    if (!stream || !HasPicture())
        return false;
    QByteArray encoded;
    // Only the two known formats are encoded; any other picFormat_ leaves encoded empty and the
    // method returns false with the stream untouched.
    if (picFormat_ == picturedoc::kJpg)
        encoded = SaveJpeg(picture_, picturedoc::kJpegQuality);
    else if (picFormat_ == picturedoc::kPng)
        encoded = SavePng(picture_, picturedoc::kPngLevel);
    if (encoded.isEmpty())
        return false;
    // The stream is truncated before writing so no bytes of longer earlier content survive past
    // the new picture, and rewound afterwards so the caller reads from the start.
    stream->SetSize(0);
    stream->SetPosition(0);
    stream->WriteBuffer(encoded.constData(), encoded.size());
    stream->SetPosition(0);
    return true;
}

void TIPictureControl::SetPropertyData(const TXmlDocument* document, TStream* stream)
{
    const TXmlElement* root = document ? document->DocumentElement() : nullptr;
    // A missing document, a root of another name or a root without children leaves the block as it
    // is.
    if (!root || root->Name() != QLatin1String(picturedoc::kRoot) || root->ChildCount() == 0)
        return;
    QString value;
    if (readAttribute(root, "ControlID", value)) {
        // The number becomes file names: digits only. The loader's own
        // number, taken from the folder it read, wins over the document's.
        if (!IsBlockNumber(value))
            throw EConvertError("'" + value.toStdString() + "' is not a valid block number");
        if (ControlID().isEmpty())
            SetControlID(value);
    }
    if (readAttribute(root, "ControlType", value))
        SetIControlType(TIControlType(StrToInt(value)));
    // Both formats are always reassigned, so a document that omits them resets the block to the
    // JPEG constant; the numeric fields below instead keep their current values when absent.
    picFormat_ = readFormat(root, "PicFormat");
    originalPicFormat_ = readFormat(root, "OriginalPicFormat");
    if (readAttribute(root, "OriginalWidth", value))
        effectInfo_.OriginalW = StrToInt(value);
    if (readAttribute(root, "OriginalHeight", value))
        effectInfo_.OriginalH = StrToInt(value);
    if (readAttribute(root, "RotateDegree", value))
        effectInfo_.RotateDegree = StrToInt(value);
    if (readAttribute(root, "PictureAlign", value))
        effectInfo_.PictureAlign = TIPictureAlign(StrToInt(value));
    if (readAttribute(root, picturedoc::kAltText, value))
        altText_ = AsciiValueToText(value);
    if (readAttribute(root, picturedoc::kFileName, value))
        fileName_ = AsciiValueToText(value);
    if (const TXmlElement* effect = root->FindChild(picturedoc::kEffect))
        SetEffect(effect);
    // SetData runs after picFormat_ is read, since it is handed that format along with the picture
    // stream.
    SetData(stream, picFormat_);
    // Shown as stored: nothing to write back until the user changes it.
    changed_ = false;
}

void TIPictureControl::SetEffect(const TXmlElement* element)
{
    if (!element)
        return;
    QString value;
    if (readAttribute(element, "EffectType", value))
        effectInfo_.EffectType = TIEffectType(StrToInt(value));
    if (readAttribute(element, "CropX", value))
        effectInfo_.CropX = StrToInt(value);
    if (readAttribute(element, "CropY", value))
        effectInfo_.CropY = StrToInt(value);
    if (readAttribute(element, "CropX2", value))
        effectInfo_.CropX2 = StrToInt(value);
    if (readAttribute(element, "CropY2", value))
        effectInfo_.CropY2 = StrToInt(value);
    if (readAttribute(element, "DropShadowStyle", value))
        effectInfo_.DropShadowStyle = TIDropShadowStyle(StrToInt(value));
    // Text that is not a number gives a shadow width of 2.5 rather than leaving the previous
    // width.
    if (readAttribute(element, "DropShadowWidth", value))
        effectInfo_.DropShadowWidth = StrToFloatDef(value, 2.5f);
    if (readAttribute(element, "DropShadowIntensity", value))
        effectInfo_.DropShadowIntensity = StrToInt(value);
    if (readAttribute(element, "BorderColor", value))
        effectInfo_.BorderColor = StringToColor(value);
    if (readAttribute(element, "BorderSize", value))
        effectInfo_.BorderSize = StrToInt(value);
    // ClampDecoration runs once after every attribute is read, so it sees the decoration values
    // together.
    ClampDecoration(effectInfo_);
    // CurrentW and CurrentH follow from the rendering.
}

} // namespace kavro
