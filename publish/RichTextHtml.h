// HTML fragments of the website's rich text: headings, text blocks and the
// navigation bar, as they go into a generated page.
#pragma once

#include "platform/richtext/RVHtmlWriter.h"
#include "platform/richtext/RVStyle.h"

#include <QByteArray>
#include <QString>

namespace kavro {

class TRichTextDocument;

// Where a link of a generated page points.
struct TLinkContext {
    QString HtmlPageID;             // the page being written
    bool LinkToIndexFiles = false;  // page links name "index.html"
};

// The target and extras of one link tag ("LOC:", "EXT:", "EML:"), both
// ready to stand in an attribute. Both come back empty for a tag the site
// cannot link to safely, so the text is written without a link.
void WriteHyperlinkTarget(const QString& tag, const TLinkContext& context, QByteArray& target,
                          QByteArray& extras);

// Rewrites the writer's paragraph and emphasis tags: "<DIV" becomes "<p"
// (or, in divMode, paragraphs lose their opening tag and end in "<br>"),
// "<B>" and "<I>" become lower case, and with stripLeadingNbsp a leading
// "<p>&nbsp;" loses its entity. Every line ends in CR LF.
QByteArray CleanRichTextHtml(const QByteArray& html, bool divMode, bool stripLeadingNbsp);

// The editor's sheets changed so that links and headings carry no markup of
// their own and take their look from the style sheet: link styles black and
// not underlined, the two smaller headings like the regular one.
void PrepareTextStyleForHtml(TRVStyle& text);
void PrepareHeadingStyleForHtml(TRVStyle& heading);

// Turns the links to page `pageID` into plain text, so a page's own entry
// in the navigation bar is not a link. Each changed item takes the style
// that looks the same without underline, colour and link, appended to the
// sheet when it has none.
void UnlinkPage(TRichTextDocument& document, TRVStyle& sheet, const QString& pageID);

// The fragment of a loaded document: the writer's HTML in today's markup
// (alignments as classes, fonts as spans), cleaned. Pictures in the text
// are written as `onWritePicture` answers, or left out without it.
enum TFragmentKind { fkNavigationBar, fkHeading, fkText };
QByteArray RichTextFragment(const TRichTextDocument& document, TFragmentKind kind, const TLinkContext& context,
                            const TRVWritePictureEvent& onWritePicture = {});

} // namespace kavro
