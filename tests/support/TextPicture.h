// A picture inside a rich text, as a website made elsewhere may hold one:
// for tests and benchmarks that open a page whose text shows a picture.
#pragma once

#include "model/WebsiteLayout.h"
#include "platform/richtext/RVFormat.h"
#include "platform/richtext/RichTextDocument.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/PictureBytes.h"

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

// A picture at the end of the stored text of a text block of website 1;
// false when the text could not be read or written.
[[nodiscard]] inline bool AppendTextPicture(TIFileManager& site, const TRVStyle& sheet, const QString& pageID,
                                            const QString& textID, const QByteArray& jpeg)
{
    TRichTextDocument text(&sheet);
    text.RVFOptions = kTextBlockRVFOptions;
    TMemoryStream rvf = StreamOf(LoadBytes(site, website::BlockRichTextPath("1", pageID, textID)));
    if (!text.LoadRVFFromStream(rvf))
        return false;
    AppendJpegPicture(text, jpeg);
    TMemoryStream out;
    if (!text.SaveRVFToStream(out, false))
        return false;
    SaveBytes(site, website::BlockRichTextPath("1", pageID, textID), BytesOf(out));
    return true;
}

} // namespace kavro::test
