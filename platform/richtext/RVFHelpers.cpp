/*
 * Encodes bytes and UTF-16 code units as upper-case hexadecimal and back, swaps CR and LF for the
 * bytes 01 and 02, and converts text to and from Windows-1252 or UTF-8. The hexadecimal decoders
 * rely on HexDigit returning -1 for any other character, which each treats as its point to stop or
 * fail.
 */
#include "platform/richtext/RVFHelpers.h"

#include "base/Win1252.h"

namespace kavro {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const char kHex[] = "0123456789ABCDEF";

} // namespace

QByteArray RVEncodeString(const QByteArray& bytes)
{
    QByteArray hex;
    hex.reserve(bytes.size() * 2);
    for (char b : bytes) {
        // High nibble first: the byte 0x3C becomes "3C".
        hex.append(kHex[uint8_t(b) >> 4]);
        hex.append(kHex[uint8_t(b) & 15]);
    }
    return hex;
}

QByteArray RVDecodeString(const QByteArray& hex)
{
    QByteArray bytes;
    if (hex.size() % 2 != 0)
        return bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        // Both characters of a pair are read before checking; the even length checked above keeps
        // i + 1 in range.
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes.append(char(hi * 16 + lo));
    }
    return bytes;
}

QByteArray RVEncodeWideString(const QString& text)
{
    QByteArray hex;
    hex.reserve(text.size() * 4);
    for (QChar c : text) {
        char16_t u = c.unicode();
        // Four digits a unit, so 0x00E9 gives "00E9"; a character above U+FFFF is written as its
        // two surrogate units, eight digits.
        for (int shift = 12; shift >= 0; shift -= 4)
            hex.append(kHex[(u >> shift) & 15]);
    }
    return hex;
}

QString RVDecodeWideString(const QByteArray& hex)
{
    QString text;
    if (hex.size() % 4 != 0)
        return text;
    for (qsizetype i = 0; i < hex.size(); i += 4) {
        int u = 0;
        for (int k = 0; k < 4; ++k) {
            int d = HexDigit(hex[i + k]);
            if (d < 0)
                return text;
            u = u * 16 + d;
        }
        text.append(QChar(char16_t(u)));
    }
    return text;
}

QByteArray RVFStream2TextString(const QByteArray& bytes)
{
    return RVEncodeString(bytes);
}

bool RVFTextString2Stream(const QByteArray& hex, QByteArray& bytes)
{
    // Cleared first; on a bad pair it returns false with the bytes of the earlier pairs still in
    // `bytes`.
    bytes.clear();
    if (hex.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.append(char(hi * 16 + lo));
    }
    return true;
}

QByteArray RVFEncodeLineBreaks(const QByteArray& s)
{
    QByteArray out = s;
    out.replace('\r', '\x01').replace('\n', '\x02');
    return out;
}

QByteArray RVFDecodeLineBreaks(const QByteArray& s)
{
    QByteArray out = s;
    out.replace('\x01', '\r').replace('\x02', '\n');
    return out;
}

namespace {

// Each character with a Windows-1252 form becomes that byte; any other becomes %XX escapes of its
// UTF-8 bytes or a single "?".
QByteArray To8Bit(const QString& text, bool percentForUnknown)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (auto b = UnicodeToWin1252(text[i].unicode())) {
            out.append(char(*b));
            continue;
        }
        // A surrogate pair is handled as one character, so a character above U+FFFF gives four %XX
        // escapes (12 bytes) or one "?", and the loop steps over its low half.
        qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        if (percentForUnknown) {
            for (char b : text.mid(i, n).toUtf8()) {
                out.append('%');
                out.append(kHex[uint8_t(b) >> 4]);
                out.append(kHex[uint8_t(b) & 15]);
            }
        } else {
            out.append('?');
        }
        i += n - 1;
    }
    return out;
}

} // namespace

QByteArray RVFTagTo8Bit(const QString& tag)
{
    return To8Bit(tag, true);
}

QByteArray RVFTextTo8Bit(const QString& text)
{
    return To8Bit(text, false);
}

QString RVF8BitToText(const QByteArray& bytes)
{
    std::u16string text = FromWin1252(std::string_view(bytes.constData(), size_t(bytes.size())));
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QByteArray RVFToCodePage(const QString& text, int codePage)
{
    return codePage == 65001 ? text.toUtf8() : RVFTextTo8Bit(text);
}

QString RVFFromCodePage(const QByteArray& bytes, int codePage)
{
    return codePage == 65001 ? QString::fromUtf8(bytes) : RVF8BitToText(bytes);
}

} // namespace kavro
