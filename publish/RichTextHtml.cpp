#include "publish/RichTextHtml.h"

#include "base/Stream.h"
#include "model/ValueText.h"
#include "platform/richtext/RVHtmlWriter.h"
#include "platform/richtext/RichTextDocument.h"

#include <QRegularExpression>

#include <algorithm>

namespace kavro {

namespace {

// An address as it may stand in an href: characters that would end the
// attribute or open markup become entities, and anything outside printable
// ASCII is percent-encoded as UTF-8, whatever the page's character set.
QByteArray HrefValue(const QString& address)
{
    QByteArray out;
    for (const char c : address.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127) {
            out += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The scheme of an address that names one ("javascript:", "data:"); empty
// for a bare host, also one with a port ("example.com:8080/x").
QString SchemeOf(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d*(/|$))"));
    const QRegularExpressionMatch m = scheme.match(address);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QByteArray WebTarget(const QString& address)
{
    const qsizetype sep = address.indexOf(QStringLiteral("://"));
    if (sep >= 0) {
        const QString scheme = address.left(sep).toLower();
        if (scheme != u"http" && scheme != u"https" && scheme != u"ftp")
            return {};
        return HrefValue(address);
    }
    // "www.example.com" gets its scheme; "javascript:..." and the like
    // are no web addresses and stay text.
    if (!SchemeOf(address).isEmpty())
        return {};
    return HrefValue(QStringLiteral("http://") + address);
}

QByteArray MailTarget(const QString& address)
{
    if (address.isEmpty() || address.contains(QStringLiteral("://")))
        return {};
    return HrefValue(QStringLiteral("mailto:") + address);
}

// A case-insensitive replacement over 8-bit text.
void ReplaceAll(QByteArray& text, const char* from, const char* to)
{
    const QByteArray needle = QByteArray(from).toLower();
    const qsizetype n = needle.size();
    QByteArray lower = text.toLower();
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, at + n)) {
        out += text.mid(start, at - start);
        out += to;
        start = at + n;
    }
    out += text.mid(start);
    text = out;
}

QList<QByteArray> SplitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.append(text.mid(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

} // namespace

void WriteHyperlinkTarget(const QString& tag, const TLinkContext& context, QByteArray& target, QByteArray& extras)
{
    const QString kind = tag.left(4);
    const QString rest = tag.mid(4);
    if (kind == u"EXT:") {
        target = WebTarget(rest);
    } else if (kind == u"EML:") {
        target = MailTarget(rest);
    } else if (kind == u"LOC:") {
        // A page number is a folder name of the site: digits only, so that
        // no link leaves it.
        if (!IsBlockNumber(rest))
            return;
        const QByteArray page = rest.toLatin1();
        if (context.HtmlPageID == u"1") {
            target = page == "1" ? QByteArray() : page + "/";
        } else if (page == "1") {
            // No "rel" marks the home page: today's HTML knows no "start"
            // link type.
            target = "../";
        } else {
            target = "../" + page + "/";
        }
        if (context.LinkToIndexFiles || target.isEmpty())
            target += "index.html";
    }
}

QByteArray CleanRichTextHtml(const QByteArray& html, bool divMode, bool stripLeadingNbsp)
{
    QByteArray text;
    for (const QByteArray& line : SplitLines(html))
        text += line + "\r\n";
    if (text.isEmpty())
        return html;
    if (divMode) {
        ReplaceAll(text, "<DIV>", "");
        ReplaceAll(text, "</DIV>", "<br>");
    } else {
        ReplaceAll(text, "<DIV", "<p");
        ReplaceAll(text, "</DIV>", "</p>");
    }
    ReplaceAll(text, "<B>", "<b>");
    ReplaceAll(text, "</B>", "</b>");
    ReplaceAll(text, "<I>", "<i>");
    ReplaceAll(text, "</I>", "</i>");
    if (stripLeadingNbsp && text.size() >= 9 && text.startsWith("<p>&nbsp;"))
        text.remove(3, 6);
    QByteArray out;
    for (const QByteArray& line : SplitLines(text))
        out += line + "\r\n";
    return out;
}

void PrepareTextStyleForHtml(TRVStyle& text)
{
    for (int i = 4; i <= 7 && i < text.TextStyles.size(); ++i) {
        text.TextStyles[i].Color = clBlack;
        text.TextStyles[i].Style &= ~fsUnderline;
    }
}

void PrepareHeadingStyleForHtml(TRVStyle& heading)
{
    if (heading.TextStyles.isEmpty())
        return;
    // Every size takes the look of the first, so that the size and colour
    // come from the style sheet's h1, h2 and h3 rules; an italic or plain
    // heading keeps only that difference.
    for (int i = 1; i < heading.TextStyles.size(); ++i) {
        const TFontStyles emphasis = heading.TextStyles[i].Style;
        heading.TextStyles[i] = heading.TextStyles[0];
        heading.TextStyles[i].Style = emphasis;
    }
}

void UnlinkPage(TRichTextDocument& document, TRVStyle& sheet, const QString& pageID)
{
    const QString own = QStringLiteral("LOC:") + pageID;
    for (TRVItem& item : document.Items) {
        if (!item.IsText() || item.Tag != own || item.StyleNo >= sheet.TextStyles.size())
            continue;
        TFontInfo plain = sheet.TextStyles[item.StyleNo];
        plain.Style &= ~fsUnderline;
        plain.Color = clBlack;
        plain.Jump = false;
        const auto same = std::find_if(sheet.TextStyles.cbegin(), sheet.TextStyles.cend(),
                                       [&](const TFontInfo& s) { return s.IsSameLook(plain); });
        if (same != sheet.TextStyles.cend()) {
            item.StyleNo = int(same - sheet.TextStyles.cbegin());
        } else {
            plain.Standard = false;
            sheet.TextStyles.append(plain);
            item.StyleNo = int(sheet.TextStyles.size() - 1);
        }
    }
}

QByteArray RichTextFragment(const TRichTextDocument& document, TFragmentKind kind, const TLinkContext& context,
                            const TRVWritePictureEvent& onWritePicture)
{
    TMemoryStream stream;
    TRVHtmlOptions options;
    options.Html5 = true;
    options.OnWritePicture = onWritePicture;
    options.OnWriteHyperlink = [&](int itemNo, QByteArray& target, QByteArray& extras) {
        if (itemNo < 0 || itemNo >= document.ItemCount() || !document.Items[itemNo].Tag)
            return;
        WriteHyperlinkTarget(*document.Items[itemNo].Tag, context, target, extras);
    };
    SaveHTMLToStream(document, stream, options);
    const QByteArray html(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
    switch (kind) {
    case fkNavigationBar: return CleanRichTextHtml(html, false, true);
    case fkHeading: return CleanRichTextHtml(html, true, false);
    case fkText: break;
    }
    return CleanRichTextHtml(html, false, false);
}

} // namespace kavro
