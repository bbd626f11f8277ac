/*
 * Turns a document's bytes into an element tree in two stages. Decode picks the character encoding
 * from a byte-order mark, then from the encoding named in the declaration, and otherwise tries
 * UTF-8 with an 8-bit fallback; it also reports whether the document counts as US-ASCII. Parser
 * then walks the decoded text once with a single position, skipping prolog items and reading the
 * root through the recursive ParseElement. The first error message raised is kept, and the tree
 * built before it is handed back as ReadSoFar along with the error.
 */
#include "platform/xml/XmlReader.h"

#include "base/Win1252.h"

#include <QStringDecoder>

#include <algorithm>

namespace kavro {

namespace {

QString FromWin1252Bytes(const QByteArray& bytes)
{
    std::u16string text = FromWin1252(std::string_view(bytes.constData(), size_t(bytes.size())));
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// The encoding named in the declaration, lower case; empty when none.
QString DeclaredEncoding(const QByteArray& bytes)
{
    // Only a declaration at the very first byte counts, and only up to its first "?>"; e.g. <?xml
    // version="1.0" encoding = 'UTF-8'?> gives "utf-8", since blanks and "=" between the name and
    // the quote are skipped.
    if (!bytes.startsWith("<?xml"))
        return {};
    qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return {};
    QByteArray decl = bytes.left(end);
    qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    at += 8;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '=' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n'))
        ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\''))
        return {};
    char quote = decl[at];
    qsizetype close = decl.indexOf(quote, at + 1);
    if (close < 0)
        return {};
    return QString::fromLatin1(decl.mid(at + 1, close - at - 1)).trimmed().toLower();
}

bool Decode(const QByteArray& bytes, QString& text, TXmlEncoding& encoding, QString& error)
{
    encoding = xeUTF8;
    // A byte-order mark decides alone, whatever the declaration says, and the mark is not part of
    // the text; the encoding stays xeUTF8 then.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
        return true;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        text = decoder(bytes.mid(2));
        return true;
    }
    QString declared = DeclaredEncoding(bytes);
    // A US-ASCII declaration only marks how the document is saved; its bytes fall through to the
    // UTF-8 decoding below, which also reads plain ASCII.
    if (declared == "us-ascii" || declared == "ascii")
        encoding = xeUSASCII;
    if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1") {
        text = QString::fromLatin1(bytes);
        return true;
    }
    if (declared == "windows-1252" || declared == "cp1252") {
        text = FromWin1252Bytes(bytes);
        return true;
    }
    // Any other named encoding is refused rather than guessed; no declaration at all counts as
    // UTF-8.
    if (!declared.isEmpty() && declared != "utf-8" && declared != "utf8" && encoding != xeUSASCII) {
        error = QStringLiteral("Unsupported encoding \"%1\".").arg(declared);
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = utf8(bytes);
    // Bytes that are not valid UTF-8 are read again as Windows-1252, so such files load without an
    // error.
    if (utf8.hasError())
        text = FromWin1252Bytes(bytes);  // an older 8-bit document
    return true;
}

bool IsNameChar(QChar c)
{
    // Looser than XML names: a name may start with a digit, "-" or ".", and every non-ASCII
    // character counts.
    return c.isLetterOrNumber() || c == '_' || c == ':' || c == '-' || c == '.' || c.unicode() >= 0x80;
}

bool IsBlank(QChar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class Parser {
public:
    explicit Parser(const QString& text) : s_(text) {}

    // The root element, or nullptr with `error` set. After a failure
    // `readSoFar` holds what was read before it (see ParseElement).
    std::unique_ptr<TXmlElement> Parse(QString& error, std::unique_ptr<TXmlElement>& readSoFar)
    {
        std::unique_ptr<TXmlElement> root;
        auto fail = [&](const QString& why) {
            // The position is a character index into the decoded text, not a byte offset, and the
            // reason is the one recorded first.
            error = QStringLiteral("XML error at character %1: %2").arg(pos_).arg(why);
            // After a failure inside ParseElement, `root` already holds the element whose start
            // tag was whole, so the partial tree goes to the caller; before the root it is null.
            readSoFar = std::move(root);
            return nullptr;
        };
        while (true) {
            SkipBlanks();
            if (AtEnd())
                break;
            if (StartsWith(u"<?")) {
                if (!SkipPast(u"?>"))
                    return fail(QStringLiteral("unterminated processing instruction"));
            } else if (StartsWith(u"<!--")) {
                if (!SkipPast(u"-->"))
                    return fail(QStringLiteral("unterminated comment"));
            } else if (StartsWith(u"<!DOCTYPE")) {
                if (!SkipDoctype())
                    return fail(QStringLiteral("unterminated document type declaration"));
            } else if (Peek() == '<' && !root) {
                if (!ParseElement(root))
                    return fail(error_);
            } else {
                return fail(QString::fromUtf8(root ? "content after the root element" : "text before the root element"));
            }
        }
        if (!root)
            return fail(QStringLiteral("no root element"));
        return root;
    }

private:
    bool Error(const char* why)
    {
        // The first reason wins: as nested ParseElement calls unwind returning false, the
        // innermost cause is what Parse reports.
        if (error_.isEmpty())
            error_ = QString::fromUtf8(why);
        return false;
    }

    bool AtEnd() const { return pos_ >= s_.size(); }
    // At the end Peek yields a null QChar, which matches none of the characters callers compare it
    // with.
    QChar Peek(qsizetype ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : QChar(); }
    bool StartsWith(QStringView what) const { return QStringView(s_).mid(pos_).startsWith(what); }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(s_[pos_]))
            ++pos_;
    }
    bool SkipPast(QStringView what)
    {
        qsizetype at = s_.indexOf(what, pos_);
        if (at < 0)
            return false;
        // Moves past the terminator; on failure the position stays where it was.
        pos_ = at + what.size();
        return true;
    }
    bool SkipDoctype()
    {
        int depth = 0;
        for (; !AtEnd(); ++pos_) {
            QChar c = s_[pos_];
            // Brackets track an internal subset, so in <!DOCTYPE a [<!ENTITY x "y">]> the inner
            // ">" at depth 1 is passed over and only the last one ends the declaration.
            if (c == '[')
                ++depth;
            else if (c == ']')
                --depth;
            else if (c == '>' && depth <= 0) {
                ++pos_;
                return true;
            }
        }
        return false;
    }

    QString ParseName()
    {
        qsizetype start = pos_;
        while (!AtEnd() && IsNameChar(s_[pos_]))
            ++pos_;
        // Empty when the current character is no name character; callers treat that as an error.
        return s_.mid(start, pos_ - start);
    }

    // Text up to `stop` with references resolved. An "&" that begins no
    // known reference stands for itself.
    void AppendDecoded(QString& out, QStringView raw)
    {
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out.append(raw[i]);
                continue;
            }
            qsizetype semi = raw.indexOf(u';', i + 1);
            // A ";" more than twelve characters after the "&" means no reference, which also
            // bounds the name or number parsed.
            if (semi < 0 || semi - i > 12) {
                out.append(raw[i]);
                continue;
            }
            QStringView name = raw.mid(i + 1, semi - i - 1);
            char32_t c = 0;
            if (name == u"amp") c = '&';
            else if (name == u"lt") c = '<';
            else if (name == u"gt") c = '>';
            else if (name == u"quot") c = '"';
            else if (name == u"apos") c = '\'';
            else if (name.startsWith(u"#x") || name.startsWith(u"#X")) {
                bool ok = false;
                c = name.mid(2).toUInt(&ok, 16);
                if (!ok) c = 0;
            } else if (name.startsWith(u"#")) {
                bool ok = false;
                c = name.mid(1).toUInt(&ok, 10);
                if (!ok) c = 0;
            }
            // Unknown names, "&#0;", unparsable numbers and values beyond 0x10FFFF all leave the
            // "&" as a plain character, so "&foo;" comes through unchanged.
            if (c == 0 || c > 0x10FFFF) {
                out.append(raw[i]);
                continue;
            }
            // Code points past the BMP become a surrogate pair: &#x1F600; gives U+D83D U+DE00.
            if (c >= 0x10000) {
                out.append(QChar(QChar::highSurrogate(c)));
                out.append(QChar(QChar::lowSurrogate(c)));
            } else {
                out.append(QChar(char16_t(c)));
            }
            i = semi;
        }
    }

    // Parses the element at '<' into `out`. On a failure `out` keeps what
    // was read before it: the element when its start tag was whole, with
    // its attributes and the children read so far, but without its
    // character data, which may be cut short; nothing when the start tag
    // was broken.
    bool ParseElement(std::unique_ptr<TXmlElement>& out)
    {
        // A damaged file must not exhaust the stack.
        if (++depth_ > kMaxDepth)
            return Error("elements nested too deeply");
        // Decrements the depth on every return from here on, success or failure.
        struct Leave { int& d; ~Leave() { --d; } } leave{depth_};
        ++pos_;  // '<'
        QString name = ParseName();
        if (name.isEmpty())
            return Error("element name expected");
        auto element = std::make_unique<TXmlElement>(name);
        while (true) {
            SkipBlanks();
            if (AtEnd())
                return Error("unterminated start tag");
            if (StartsWith(u"/>")) {
                pos_ += 2;
                out = std::move(element);
                return true;
            }
            if (Peek() == '>') {
                ++pos_;
                break;
            }
            QString attrName = ParseName();
            if (attrName.isEmpty())
                return Error("attribute name expected");
            SkipBlanks();
            // No blank is required between attributes, so a="1"b="2" is accepted.
            if (Peek() != '=')
                return Error("\"=\" expected");
            ++pos_;
            SkipBlanks();
            QChar quote = Peek();
            if (quote != '"' && quote != '\'')
                return Error("quoted attribute value expected");
            qsizetype close = s_.indexOf(quote, pos_ + 1);
            if (close < 0)
                return Error("unterminated attribute value");
            QString value;
            // References are resolved in attribute values; a raw "<" inside the quotes is kept as
            // it is.
            AppendDecoded(value, QStringView(s_).mid(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
            // Of repeated attributes the first one is kept.
            if (!element->HasAttribute(attrName))
                element->SetAttribute(attrName, value);
        }
        // The element goes to `out` before its content is read, so a failure below still leaves it
        // there; `whole` keeps a raw pointer for appending children.
        out = std::move(element);
        TXmlElement* const whole = out.get();
        QString text;
        while (true) {
            if (AtEnd())
                return Error("unterminated element");
            if (StartsWith(u"</")) {
                pos_ += 2;
                QString endName = ParseName();
                SkipBlanks();
                // The end tag must repeat the name exactly; blanks are allowed only before its
                // ">".
                if (endName != name || Peek() != '>')
                    return Error("mismatched end tag");
                ++pos_;
                break;
            }
            if (StartsWith(u"<!--")) {
                if (!SkipPast(u"-->"))
                    return Error("unterminated comment");
            } else if (StartsWith(u"<![CDATA[")) {
                qsizetype end = s_.indexOf(u"]]>", pos_);
                if (end < 0)
                    return Error("unterminated CDATA section");
                // 9 is the length of "<![CDATA["; the section's content is taken raw, with no
                // references resolved.
                text += s_.mid(pos_ + 9, end - pos_ - 9);
                pos_ = end + 3;
            } else if (StartsWith(u"<?")) {
                if (!SkipPast(u"?>"))
                    return Error("unterminated processing instruction");
            } else if (Peek() == '<') {
                std::unique_ptr<TXmlElement> child;
                const bool ok = ParseElement(child);
                // A child whose start tag was whole is kept even when it failed, so the partial
                // tree reaches the root through every level.
                if (child)
                    whole->AppendChild(std::move(child));
                if (!ok)
                    return false;
            } else {
                qsizetype next = s_.indexOf(u'<', pos_);
                if (next < 0)
                    next = s_.size();
                // Text pieces around comments, processing instructions and CDATA sections join
                // into one string: a<!--x-->b gives "ab".
                AppendDecoded(text, QStringView(s_).mid(pos_, next - pos_));
                pos_ = next;
            }
        }
        bool onlyBlanks = std::all_of(text.cbegin(), text.cend(), IsBlank);
        // Blank-only text beside child elements is indentation and is dropped; an element without
        // children keeps even blank text, and non-blank mixed content keeps all its blanks.
        if (!(whole->ChildCount() > 0 && onlyBlanks))
            whole->SetText(text);
        return true;
    }

    static constexpr int kMaxDepth = 1000;
    // A reference: the decoded text must outlive the parser, as the local in ReadXmlDocument does.
    const QString& s_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    QString error_;
};

} // namespace

TXmlReadResult ReadXmlDocument(const QByteArray& bytes)
{
    TXmlReadResult result;
    QString text;
    // A decoding failure returns no Root and no ReadSoFar, with the error set.
    if (!Decode(bytes, text, result.Encoding, result.Error))
        return result;
    Parser parser(text);
    result.Root = parser.Parse(result.Error, result.ReadSoFar);
    // Makes sure the error text is never empty when there is no root.
    if (!result.Root && result.Error.isEmpty())
        result.Error = QStringLiteral("XML error");
    return result;
}

} // namespace kavro
