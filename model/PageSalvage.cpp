#include "model/PageSalvage.h"

#include "model/ControlType.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>

namespace kavro {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The digits of `name = "<digits>"` in a tag, at most `maxDigits` of them;
// empty when no such attribute stands whole. The search stays inside the
// tag, so that every tag costs its own length.
QByteArrayView numberAttribute(QByteArrayView tag, QByteArrayView name, int maxDigits)
{
    for (qsizetype at = tag.indexOf(name); at >= 0; at = tag.indexOf(name, at + 1)) {
        if (at > 0 && !isBlank(tag[at - 1]))
            continue;
        qsizetype p = at + name.size();
        while (p < tag.size() && isBlank(tag[p]))
            ++p;
        if (p >= tag.size() || tag[p] != '=')
            continue;
        ++p;
        while (p < tag.size() && isBlank(tag[p]))
            ++p;
        if (p >= tag.size() || tag[p] != '"')
            continue;
        const qsizetype digits = ++p;
        while (p < tag.size() && isDigit(tag[p]))
            ++p;
        if (p < tag.size() && tag[p] == '"' && p > digits && p - digits <= maxDigits)
            return tag.sliced(digits, p - digits);
    }
    return {};
}

int toInt(QByteArrayView digits)
{
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Character data with its references resolved; a reference that does not
// read stays as it stands, and so do the bytes around a damaged one.
// Characters a title line cannot hold (line ends, controls) are dropped.
QString characterData(QByteArrayView bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'&') {
            // References are short: only a near semicolon ends one, so
            // that text of ampersands alone costs its own length.
            const QStringView ahead = QStringView(text).sliced(i + 1, std::min<qsizetype>(text.size() - i - 1, 9));
            const qsizetype length = ahead.indexOf(u';');
            const qsizetype semi = i + 1 + length;
            if (length >= 0) {
                const QStringView name = QStringView(text).sliced(i + 1, length);
                char32_t code = 0;
                bool ok = true;
                if (name == u"amp")
                    code = u'&';
                else if (name == u"lt")
                    code = u'<';
                else if (name == u"gt")
                    code = u'>';
                else if (name == u"quot")
                    code = u'"';
                else if (name == u"apos")
                    code = u'\'';
                else if (name.startsWith(u"#x"))
                    code = name.sliced(2).toUInt(&ok, 16);
                else if (name.startsWith(u'#'))
                    code = name.sliced(1).toUInt(&ok, 10);
                else
                    ok = false;
                if (ok && code >= 0x20 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                    out += QString::fromUcs4(&code, 1);
                    i = semi;
                    continue;
                }
            }
        }
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
    }
    return out;
}

// A tag's name: up to the first blank, "/" or its end.
QByteArrayView tagName(QByteArrayView tag)
{
    qsizetype end = tag.startsWith('/') ? 1 : 0;
    while (end < tag.size() && !isBlank(tag[end]) && tag[end] != '/')
        ++end;
    return tag.first(end);
}

} // namespace

TPageSalvage SalvagePageDocument(const QByteArray& text)
{
    TPageSalvage salvage;
    salvage.Data.PageLayoutStyle = plsTwoColumn;
    const QByteArrayView all(text);
    const qsizetype n = all.size();
    bool rootSeen = false;
    // The column the entries that follow belong to; entries before any
    // column's tag are the main column's.
    QList<TPageBlockRef>* column = &salvage.Data.MainColumn;
    int entries = 0;

    qsizetype lt = all.indexOf('<');
    while (lt >= 0) {
        // A tag ends at its ">"; one whose ">" was damaged ends where the
        // next begins.
        qsizetype end = lt + 1;
        while (end < n && all[end] != '>' && all[end] != '<')
            ++end;
        const QByteArrayView tag = all.sliced(lt + 1, end - lt - 1);
        const QByteArrayView name = tagName(tag);
        const bool closed = end < n && all[end] == '>';
        const qsizetype next = end < n && all[end] == '<' ? end : all.indexOf('<', end);

        if (name == pagedoc::kRoot) {
            // The layout is the root's; a root whose name was damaged
            // takes only the layout with it.
            const QByteArrayView layout = numberAttribute(tag, pagedoc::kPageLayoutStyle, 5);
            if (!rootSeen && !layout.isEmpty()) {
                salvage.LayoutRead = true;
                salvage.Data.PageLayoutStyle = toInt(layout) == plsOneColumn ? plsOneColumn : plsTwoColumn;
            }
            rootSeen = true;
        } else if (name == pagedoc::kTitle) {
            if (!salvage.TitleRead && closed && tag.endsWith('/')) {
                salvage.TitleRead = true;
            } else if (!salvage.TitleRead && closed && next >= 0 && all.sliced(next).startsWith("</Title>")) {
                salvage.TitleRead = true;
                salvage.Data.Title = characterData(all.sliced(end + 1, next - end - 1));
            }
        } else if (name == pagedoc::kMainColumn) {
            column = &salvage.Data.MainColumn;
        } else if (name == "/MainColumn" || name == pagedoc::kSideColumn) {
            column = &salvage.Data.SideColumn;
        } else if (tag.contains("Control")) {
            // A block entry: its kind and number must both stand whole.
            const QByteArrayView type = numberAttribute(tag, pagedoc::kControlType, 3);
            const QByteArrayView id = numberAttribute(tag, pagedoc::kControlID, 9);
            const int kind = type.isEmpty() ? 0 : toInt(type);
            const bool known = kind == ictHeading || kind == ictText || kind == ictPicture;
            if (known && !id.isEmpty() && entries < kSalvagedBlockLimit) {
                column->append({kind, QString::fromLatin1(id)});
                ++entries;
            } else {
                ++salvage.UnreadEntries;
            }
        }
        lt = next;
    }
    return salvage;
}

} // namespace kavro
