#include "model/PictureDocument.h"

#include "platform/xml/XmlDocument.h"

namespace kavro {

const char* PicturePlaceElement(TPicturePlace place)
{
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
    if (!file || !IsPlainFileName(file->Text()))
        return {};
    return file->Text();
}

} // namespace kavro
