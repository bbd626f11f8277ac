// HTML of rich text: the middle part of an HTML document (no head, no body
// tags), one DIV a paragraph, BR at line breaks inside a paragraph, link
// tags around the items of hyperlink styles, and font and emphasis markup
// for every style relative to style 0, whose text is written bare.
#pragma once

#include "base/Stream.h"
#include "platform/richtext/RichTextDocument.h"

#include <QByteArray>

#include <functional>

namespace kavro {

// Asked for the target (the href value) and the extras (written after it)
// of the link item `itemNo`; both start empty. A link whose target and
// extras stay empty is written as plain text.
using TRVWriteHyperlinkEvent = std::function<void(int itemNo, QByteArray& target, QByteArray& extras)>;

// Asked for the markup of the picture item `itemNo` ("<img ...>"); an empty
// answer leaves the picture out.
using TRVWritePictureEvent = std::function<QByteArray(int itemNo)>;

struct TRVHtmlOptions {
    TRVWriteHyperlinkEvent OnWriteHyperlink;
    TRVWritePictureEvent OnWritePicture;
    // Markup that today's HTML accepts: a paragraph's alignment as one of
    // the classes "p_center", "p_right", "p_justify", and a style's size,
    // colour and font as a SPAN's style in place of a FONT element.
    bool Html5 = false;
};

// Appends the HTML at the stream's position. Items other than text and
// pictures (the pictures only with a handler) are left out.
void SaveHTMLToStream(const TRichTextDocument& document, TStream& stream, const TRVHtmlOptions& options);
void SaveHTMLToStream(const TRichTextDocument& document, TStream& stream,
                      const TRVWriteHyperlinkEvent& onWriteHyperlink = {});

// Text of a Unicode item: characters from 128 on as "&#N;", "&", "<" and
// ">" as entities, and runs of blanks alternating "&nbsp;" and a blank.
QByteArray RVHtmlEncodeText(const QString& text);

// "#RRGGBB" of a colour.
QByteArray RVColorToHtml(TColor colour);

} // namespace kavro
