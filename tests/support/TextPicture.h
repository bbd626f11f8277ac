// A picture inside a rich text, as a website made elsewhere may hold one:
// for tests and benchmarks that open a page whose text shows a picture.
#pragma once

#include "platform/richtext/RVFormat.h"
#include "platform/richtext/RichTextDocument.h"

#include <QByteArray>

namespace kavro::test {

// Appends the JPEG's bytes as a picture item after the text's last item.
inline void AppendJpegPicture(TRichTextDocument& text, const QByteArray& jpeg)
{
    TRVItem picture;
    picture.StyleNo = rvsPicture;
    picture.Options = 0;
    picture.ClassName = "TJPEGImage";
    picture.Data = jpeg;
    text.Items.append(picture);
}

} // namespace kavro::test
