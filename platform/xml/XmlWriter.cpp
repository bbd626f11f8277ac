/*
 * Turns a document tree into the byte layout described in XmlWriter.h. WriteXmlDocument writes a
 * fixed declaration line, then WriteElement recurses from the root, passing down the nesting level
 * for indentation and the document's encoding for every name, value and text. Encode escapes and
 * filters each string one character at a time. AppendCodePoint turns each kept character into
 * bytes: UTF-8 for every encoding except US-ASCII.
 */
#include "platform/xml/XmlWriter.h"

#include "platform/xml/XmlFormat.h"

namespace kavro {

bool IsXmlChar(char32_t c)
{
    // These are the XML 1.0 character ranges: the gap from D800 to DFFF leaves out surrogate
    // halves, and FFFE and FFFF are left out as well.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

namespace {

void AppendCodePoint(QByteArray& out, char32_t c, TXmlEncoding encoding)
{
    if (c <= xmlformat::kLastAsciiCode) {
        out.append(char(c));
    } else if (encoding == xeUSASCII) {
        out.append(xmlformat::kAsciiReplacement);
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

QByteArray Encode(QStringView text, TXmlEncoding encoding, bool attribute)
{
    QByteArray out;
    // One byte per UTF-16 unit is only a first size; escapes and multi-byte characters grow the
    // output past it.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A high surrogate followed by a low one is joined into one code point, for example D83D
        // DE00 into U+1F600, and the loop then skips the low half.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        if (!IsXmlChar(c))
            continue;  // an unpaired surrogate fails here too
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        // CR is always written as a reference, because a reader would fold a raw CR LF into a
        // single LF.
        case '\r': out.append("&#13;"); break;
        case '"':
            out.append(attribute ? "&quot;" : "\"");
            break;
        case '\n':
            out.append(attribute ? "&#10;" : "\n");
            break;
        case '\t':
            out.append(attribute ? "&#9;" : "\t");
            break;
        default:
            AppendCodePoint(out, c, encoding);
        }
    }
    return out;
}

void WriteIndent(QByteArray& out, int level)
{
    out.append(QByteArray(level * xmlformat::kIndentWidth, ' '));
}

void WriteElement(QByteArray& out, const TXmlElement& element, int level, bool atLineStart, TXmlEncoding encoding)
{
    // Only the root starts at the line start, right after the declaration's line end; every other
    // element first ends the line before it.
    if (!atLineStart)
        out.append(xmlformat::kLineEnd);
    WriteIndent(out, level);
    out.append('<');
    out.append(XmlEncodeAttribute(element.Name(), encoding));
    for (const TXmlAttribute& a : element.Attributes()) {
        out.append(' ');
        out.append(XmlEncodeAttribute(a.Name, encoding));
        out.append(xmlformat::kAttributeAssign);
        out.append('"');
        out.append(XmlEncodeAttribute(a.Value, encoding));
        out.append('"');
    }
    if (!element.HasText() && element.ChildCount() == 0) {
        out.append(xmlformat::kEmptyElementEnd);
        return;
    }
    out.append('>');
    // Character data comes straight after the start tag and before any child, so when there are no
    // children the end tag follows it on the same line.
    out.append(XmlEncodeText(element.Text(), encoding));
    for (int i = 0; i < element.ChildCount(); ++i)
        WriteElement(out, *element.Child(i), level + 1, false, encoding);
    if (element.ChildCount() > 0) {
        out.append(xmlformat::kLineEnd);
        WriteIndent(out, level);
    }
    out.append("</");
    out.append(XmlEncodeAttribute(element.Name(), encoding));
    out.append('>');
}

} // namespace

QByteArray XmlEncodeText(QStringView text, TXmlEncoding encoding)
{
    return Encode(text, encoding, false);
}

QByteArray XmlEncodeAttribute(QStringView text, TXmlEncoding encoding)
{
    return Encode(text, encoding, true);
}

QByteArray WriteXmlDocument(const TXmlDocument& document)
{
    QByteArray out;
    out.append(xmlformat::kDeclarationStart);
    out.append(' ');
    out.append(xmlformat::kVersionName);
    out.append(xmlformat::kAttributeAssign);
    out.append('"');
    out.append(xmlformat::kVersionValue);
    out.append('"');
    out.append(xmlformat::kDeclarationEnd);
    out.append(xmlformat::kLineEnd);
    if (const TXmlElement* root = document.DocumentElement())
        WriteElement(out, *root, 0, true, document.Encoding());
    return out;
}

} // namespace kavro
