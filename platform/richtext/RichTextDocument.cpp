/*
 * Builds and tidies the item list of a rich-text document. The three option setters keep
 * rvioSameAsPrev apart from rvioBR and rvioPageBreakBefore. The Add builders append text items
 * that open a paragraph, continue the last one or open a new line in it. ParagraphStart and
 * NormalizeParagraphs read those options to find or fix which paragraph each item belongs to.
 */
#include "platform/richtext/RichTextDocument.h"

namespace kavro {

void TRVItem::SetSameAsPrev(bool on)
{
    // A continuing item can neither start a line nor start a page, so turning rvioSameAsPrev on
    // clears both of those options.
    if (on)
        Options = TRVItemOptions((Options | rvioSameAsPrev) & ~(rvioBR | rvioPageBreakBefore));
    else
        Options = TRVItemOptions(Options & ~rvioSameAsPrev);
}

void TRVItem::SetBR(bool on)
{
    if (on)
        Options = TRVItemOptions((Options | rvioBR) & ~rvioSameAsPrev);
    else
        Options = TRVItemOptions(Options & ~rvioBR);
}

void TRVItem::SetPageBreakBefore(bool on)
{
    if (on)
        Options = TRVItemOptions((Options | rvioPageBreakBefore) & ~rvioSameAsPrev);
    else
        Options = TRVItemOptions(Options & ~rvioPageBreakBefore);
}

TRichTextDocument::TRichTextDocument(const TRVStyle* style) : style_(style) {}

void TRichTextDocument::Clear()
{
    Items.clear();
    DocProperties.clear();
    Selection = TRVSelection();
}

TRVItem& TRichTextDocument::AddNL(const QString& text, int styleNo, int paraNo, const std::optional<QString>& tag)
{
    TRVItem item;
    item.StyleNo = styleNo;
    item.ParaNo = paraNo;
    item.Text = text;
    item.Tag = tag;
    Items.append(item);
    return Items.last();
}

TRVItem& TRichTextDocument::Add(const QString& text, int styleNo, const std::optional<QString>& tag)
{
    // With no items yet there is nothing to continue, so the first item opens a paragraph with
    // ParaNo 0 and gets no rvioSameAsPrev.
    if (Items.isEmpty())
        return AddNL(text, styleNo, 0, tag);
    int paraNo = Items.last().ParaNo;
    TRVItem& item = AddNL(text, styleNo, paraNo, tag);
    item.SetSameAsPrev(true);
    return item;
}

TRVItem& TRichTextDocument::AddBR(const QString& text, int styleNo, const std::optional<QString>& tag)
{
    int paraNo = Items.isEmpty() ? 0 : Items.last().ParaNo;
    TRVItem& item = AddNL(text, styleNo, paraNo, tag);
    // The first item of the document is left without rvioBR, since there is no paragraph before it
    // to break.
    if (Items.size() > 1)
        item.SetBR(true);
    return item;
}

int TRichTextDocument::ParagraphStart(int index) const
{
    // Walks back over items that continue or break the current paragraph; item 0 always ends the
    // walk. Example: options [none, SameAsPrev, BR, SameAsPrev] and index 3 give 0.
    while (index > 0 && (Items[index].Options & (rvioSameAsPrev | rvioBR)))
        --index;
    return index;
}

void TRichTextDocument::NormalizeParagraphs()
{
    int paraNo = 0;
    for (qsizetype i = 0; i < Items.size(); ++i) {
        TRVItem& item = Items[i];
        // A first item cannot continue anything, so its rvioSameAsPrev is dropped before its
        // ParaNo is taken as the paragraph's.
        if (i == 0 && item.SameAsPrev())
            item.SetSameAsPrev(false);
        // Example: ParaNo [2, 0, 5] with options [none, SameAsPrev, none] becomes [2, 2, 5].
        if (i > 0 && (item.Options & (rvioSameAsPrev | rvioBR)))
            item.ParaNo = paraNo;
        else
            paraNo = item.ParaNo;
    }
}

} // namespace kavro
