/*
 * Turns a rich-text document into the middle part of an HTML page. SaveHTMLToStream walks the
 * items in order, opening a DIV for each new paragraph or a BR inside one, and wraps each text
 * item in markup that OpenMarkup and CloseMarkup build from how its style differs from text style
 * 0. The two markup functions must stay mirror images: CloseMarkup closes, in reverse, exactly
 * what OpenMarkup opened, deciding each element by the same test. The whole fragment is built in
 * memory and reaches the stream in one write at the end.
 */
#include "platform/richtext/RVHtmlWriter.h"

#include <algorithm>

namespace kavro {

namespace {

// Maps a point size to HTML's 1..7 scale by the upper bounds 8, 10, 12, 14, 18 and 24; e.g. 11
// points gives 3, 16 gives 5, and anything over 24 gives 7.
int HtmlFontSize(int points)
{
    if (points <= 8)
        return 1;
    if (points <= 10)
        return 2;
    if (points <= 12)
        return 3;
    if (points <= 14)
        return 4;
    if (points <= 18)
        return 5;
    if (points <= 24)
        return 6;
    return 7;
}

struct Emphasis {
    TFontStyles Bit;
    const char* Open;
    const char* Close;
};
// Openers in this order, closers in the reverse one.
constexpr Emphasis kEmphasis[] = {
    {fsBold, "<B>", "</B>"}, {fsItalic, "<I>", "</I>"}, {fsUnderline, "<U>", "</U>"}, {fsStrikeOut, "<S>", "</S>"}};

// Only size, colour and font name (ignoring case) decide whether a FONT or SPAN element is needed;
// emphasis and vertical shift get their own tags.
bool FontDiffers(const TFontInfo& f, const TFontInfo& base)
{
    return f.Size != base.Size || f.Color != base.Color
        || f.FontName.compare(base.FontName, Qt::CaseInsensitive) != 0;
}

// What a style takes away of style 0's emphasis (a plain word in a bold
// heading) is said with a span of its own: closing style 0's emphasis
// around the text would close tags that were never opened.
QByteArray RemovedEmphasis(const TFontInfo& f, const TFontInfo& base)
{
    // Bits set in style 0 but clear here: a bold underlined base and an underline-only style leave
    // bold, giving "font-weight:normal". Underline and strike-out share one declaration because
    // both are text-decoration.
    const TFontStyles removed = base.Style & ~f.Style;
    QByteArray css;
    const auto add = [&css](const char* declaration) {
        if (!css.isEmpty())
            css += "; ";
        css += declaration;
    };
    if (removed & fsBold)
        add("font-weight:normal");
    if (removed & fsItalic)
        add("font-style:normal");
    if (removed & (fsUnderline | fsStrikeOut))
        add("text-decoration:none");
    return css;
}

// The CSS size of an HTML font size 1..7.
const char* CssFontSize(int htmlSize)
{
    static const char* const sizes[] = {"x-small", "small", "medium", "large", "x-large", "xx-large", "xxx-large"};
    // The clamp keeps the index within 0..6 even for a size outside 1..7.
    return sizes[std::clamp(htmlSize, 1, 7) - 1];
}

// A font name as it may stand in a style attribute: one that holds anything
// but letters, digits, blanks, hyphens and underscores is left out.
QByteArray CssFontFamily(const QString& name)
{
    // An empty result means FontSpan leaves the family out; only ASCII letters and digits count as
    // letters here.
    if (name.isEmpty() || name.size() > 64)
        return {};
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u' ' && c != u'-' && c != u'_')
            return {};
    return "'" + name.toLatin1() + "'";
}

QByteArray FontSpan(const TFontInfo& f, const TFontInfo& base)
{
    QByteArray css;
    const auto add = [&css](const QByteArray& declaration) {
        if (!css.isEmpty())
            css += ";";
        css += declaration;
    };
    // If only the font name differs and CssFontFamily rejects it, the span still opens with an
    // empty style, so the "</SPAN>" from CloseMarkup always has its opener.
    if (f.Size != base.Size)
        add(QByteArray("font-size:") + CssFontSize(HtmlFontSize(f.Size)));
    if (f.Color != base.Color)
        add("color:" + RVColorToHtml(f.Color));
    if (f.FontName.compare(base.FontName, Qt::CaseInsensitive) != 0) {
        const QByteArray family = CssFontFamily(f.FontName);
        if (!family.isEmpty())
            add("font-family:" + family);
    }
    return "<SPAN style=\"" + css + "\">";
}

QByteArray OpenMarkup(const TFontInfo& f, const TFontInfo& base, bool html5)
{
    QByteArray out;
    // Without Html5 a FONT element carries only the attributes that differ; e.g. a 12-point style
    // over a 10-point base gives "<FONT size=3>".
    if (FontDiffers(f, base) && html5) {
        out += FontSpan(f, base);
    } else if (FontDiffers(f, base)) {
        out += "<FONT";
        if (f.Size != base.Size)
            out += " size=" + QByteArray::number(HtmlFontSize(f.Size));
        if (f.Color != base.Color)
            out += " color=\"" + RVColorToHtml(f.Color) + "\"";
        if (f.FontName.compare(base.FontName, Qt::CaseInsensitive) != 0)
            out += " face=\"" + f.FontName.toLatin1() + "\"";
        out += ">";
    }
    const QByteArray removed = RemovedEmphasis(f, base);
    if (!removed.isEmpty())
        out += "<SPAN style=\"" + removed + "\">";
    // Only emphasis that style 0 lacks is opened, because style 0's own emphasis is taken as
    // already in effect; the order is B, I, U, S.
    for (const Emphasis& e : kEmphasis)
        if ((f.Style & e.Bit) && !(base.Style & e.Bit))
            out += e.Open;
    if (f.VShift < 0)
        out += "<SUB>";
    else if (f.VShift > 0)
        out += "<SUP>";
    return out;
}

QByteArray CloseMarkup(const TFontInfo& f, const TFontInfo& base, bool html5)
{
    // Closes in the exact reverse of OpenMarkup: shift, then emphasis from S back to B, then the
    // removed-emphasis span, then the font element, so the tags nest.
    QByteArray out;
    if (f.VShift < 0)
        out += "</SUB>";
    else if (f.VShift > 0)
        out += "</SUP>";
    for (int i = 3; i >= 0; --i)
        if ((f.Style & kEmphasis[i].Bit) && !(base.Style & kEmphasis[i].Bit))
            out += kEmphasis[i].Close;
    if (!RemovedEmphasis(f, base).isEmpty())
        out += "</SPAN>";
    if (FontDiffers(f, base))
        out += html5 ? "</SPAN>" : "</FONT>";
    return out;
}

QByteArray ParagraphOpen(const TRVStyle& style, int paraNo, bool html5)
{
    // A paragraph number outside ParaStyles falls back to left alignment, which writes a bare DIV.
    TRVAlignment alignment = rvaLeft;
    if (paraNo >= 0 && paraNo < style.ParaStyles.size())
        alignment = style.ParaStyles[paraNo].Alignment;
    if (html5) {
        switch (alignment) {
        case rvaCenter: return "<DIV class=\"p_center\">";
        case rvaRight: return "<DIV class=\"p_right\">";
        case rvaJustify: return "<DIV class=\"p_justify\">";
        case rvaLeft: break;
        }
        return "<DIV>";
    }
    switch (alignment) {
    case rvaCenter: return "<DIV align=center>";
    case rvaRight: return "<DIV align=right>";
    case rvaJustify: return "<DIV align=justify>";
    case rvaLeft: break;
    }
    return "<DIV>";
}

} // namespace

QByteArray RVColorToHtml(TColor c)
{
    // TColor keeps red in the low byte and HTML wants red first, so the outer bytes swap: 0x123456
    // becomes 0x563412, "#563412". rightJustified pads short numbers: 0x00FF00 gives "FF00", then
    // "#00FF00".
    const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    return "#" + QByteArray::number(rgb, 16).toUpper().rightJustified(6, '0');
}

QByteArray RVHtmlEncodeText(const QString& text)
{
    // An empty item still yields a non-breaking space.
    if (text.isEmpty())
        return "&nbsp;";
    QByteArray out;
    // flag is true after a plain character; a blank followed by another blank becomes "&nbsp;"
    // only then, so "a" with three blanks and "b" comes out as "a&nbsp;  b".
    bool flag = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Each UTF-16 unit from 128 on is written as its decimal number; e.g. U+00E9 becomes
        // "&#233;".
        if (u >= 128) {
            out += "&#" + QByteArray::number(u) + ";";
            flag = false;
        } else if (u == '&') {
            out += "&amp;";
            flag = true;
        } else if (u == '<') {
            out += "&lt;";
            flag = true;
        } else if (u == '>') {
            out += "&gt;";
            flag = true;
        } else if (u == ' ' && flag && i + 1 < text.size() && text[i + 1] == u' ') {
            out += "&nbsp;";
            flag = false;
        } else {
            out += char(u);
            flag = true;
        }
    }
    return out;
}

void SaveHTMLToStream(const TRichTextDocument& document, TStream& stream, const TRVWriteHyperlinkEvent& onWriteHyperlink)
{
    // Only the hyperlink handler is set, so pictures are left out and sizes and colours use FONT
    // elements.
    TRVHtmlOptions options;
    options.OnWriteHyperlink = onWriteHyperlink;
    SaveHTMLToStream(document, stream, options);
}

void SaveHTMLToStream(const TRichTextDocument& document, TStream& stream, const TRVHtmlOptions& options)
{
    const bool html5 = options.Html5;
    const TRVStyle& style = document.Style();
    // Style 0 is the baseline for all other styles; a sheet without text styles compares against a
    // default-constructed font.
    const TFontInfo base = style.TextStyles.isEmpty() ? TFontInfo() : style.TextStyles[0];
    QByteArray out;
    bool open = false;
    for (int i = 0; i < document.ItemCount(); ++i) {
        const TRVItem& item = document.Items[i];
        // A new line starts at item 0 or at any item not marked SameAsPrev. With rvioBR and a DIV
        // already open it becomes a BR inside that DIV; otherwise the current DIV closes and a new
        // one opens with the item's alignment.
        if (i == 0 || !item.SameAsPrev()) {
            if (open && (item.Options & rvioBR)) {
                out += "<BR>\r\n";
            } else {
                if (open)
                    out += "</DIV>\r\n";
                out += ParagraphOpen(style, item.ParaNo, html5);
                open = true;
            }
        }
        // Non-text items have already opened their paragraph, so a picture left out can leave an
        // empty DIV.
        if (!item.IsText()) {
            if ((item.StyleNo == rvsPicture || item.StyleNo == rvsHotPicture) && options.OnWritePicture)
                out += options.OnWritePicture(i);
            continue;
        }
        // A style number beyond the sheet takes style 0's font: it is written bare, and as a link
        // only if style 0 is a link style.
        const bool known = item.StyleNo < style.TextStyles.size();
        const TFontInfo& font = known ? style.TextStyles[item.StyleNo] : base;
        bool link = false;
        if (font.Jump) {
            QByteArray target, extras;
            if (options.OnWriteHyperlink)
                options.OnWriteHyperlink(i, target, extras);
            // The anchor opens, and later closes, only when the handler filled the target or the
            // extras; the extras follow the href after a blank.
            if (!target.isEmpty() || !extras.isEmpty()) {
                out += "<A href=\"" + target + "\"" + (extras.isEmpty() ? QByteArray() : " " + extras) + ">";
                link = true;
            }
        }
        // Style 0 text and text of unknown styles get no markup.
        const bool markup = item.StyleNo != 0 && known;
        if (markup)
            out += OpenMarkup(font, base, html5);
        out += RVHtmlEncodeText(item.Text);
        if (markup)
            out += CloseMarkup(font, base, html5);
        if (link)
            out += "</A>";
    }
    if (open)
        out += "</DIV>\r\n";
    stream.WriteBuffer(out.constData(), out.size());
}

} // namespace kavro
