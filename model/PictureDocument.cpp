/*
 * Maps a picture place to the element naming its sized file, vets file names read from stored
 * documents, and reads a picture block's document for the file named per place and the words
 * describing the picture; both readers answer an empty string for a null document, a missing root
 * or a missing element.
 */
#include "model/PictureDocument.h"

#include "model/ValueText.h"
#include "platform/xml/XmlDocument.h"

namespace kavro {

const char* PicturePlaceElement(TPicturePlace place)
{
    // ppSideColumn and any value outside the enum fall through to the side-column element.
    switch (place) {
    case ppOneColumn:
        return picturedoc::kPictureOneColumn;
    case ppTwoColumn:
        return picturedoc::kPictureTwoColumn;
    case ppSideColumn:
        break;
    }
    return picturedoc::kPictureSideColumn;
}

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32)
            return false;
    return true;
}

QString PictureDataFileName(const TXmlDocument* document, const char* place)
{
    const TXmlElement* root = document ? document->DocumentElement() : nullptr;
    const TXmlElement* data = root ? root->FindChild(QString::fromLatin1(picturedoc::kData)) : nullptr;
    const TXmlElement* file = data ? data->FindChild(QString::fromLatin1(place)) : nullptr;
    // A name that fails the check reads as empty, just like a missing element.
    if (!file || !IsPlainFileName(file->Text()))
        return {};
    return file->Text();
}

QString PictureDescription(const TXmlDocument* document)
{
    const TXmlElement* root = document ? document->DocumentElement() : nullptr;
    if (!root)
        return {};
    const auto value = [root](const char* name) {
        const QString key = QString::fromLatin1(name);
        return root->HasAttribute(key) ? root->GetAttribute(key) : QString();
    };
    if (const QString alt = value(picturedoc::kAltText); !alt.isEmpty()) {
        // simplified() collapses whitespace, so alt text of only spaces falls back to the file
        // name.
        const QString text = AsciiValueToText(alt).simplified();
        if (!text.isEmpty())
            return text;
    }
    const QString file = value(picturedoc::kFileName);
    return file.isEmpty() ? QString() : PictureNameAsText(AsciiValueToText(file));
}

} // namespace kavro
