// Small conversions of the RVF format: hexadecimal text, line-break coding
// of document properties, 8-bit text of header fields and of 8-bit items.
#pragma once

#include <QByteArray>
#include <QString>

namespace kavro {

// Bytes to upper-case hexadecimal pairs and back. Decoding accepts either
// case, gives nothing for an odd length and stops at the first pair that is
// not hexadecimal, keeping the bytes decoded before it.
QByteArray RVEncodeString(const QByteArray& bytes);
QByteArray RVDecodeString(const QByteArray& hex);

// UTF-16 text to four hexadecimal digits a code unit, most significant digit
// first, and back. Decoding gives nothing unless the length is a multiple of
// 4 and stops at the first group that is not hexadecimal.
QByteArray RVEncodeWideString(const QString& text);
QString RVDecodeWideString(const QByteArray& hex);

// A stream's bytes as hexadecimal text and back; false on an odd length or
// a character that is not hexadecimal.
QByteArray RVFStream2TextString(const QByteArray& bytes);
bool RVFTextString2Stream(const QByteArray& hex, QByteArray& bytes);

// Document properties are single lines: CR becomes the byte 01, LF 02.
QByteArray RVFEncodeLineBreaks(const QByteArray& s);
QByteArray RVFDecodeLineBreaks(const QByteArray& s);

// 8-bit text of header fields (tags, hints, names) and document properties:
// Windows-1252. A tag character without a Windows-1252 form is written as
// its UTF-8 bytes in %XX form, which leaves a web or mail address the same
// address; elsewhere it becomes "?".
QByteArray RVFTagTo8Bit(const QString& tag);
QByteArray RVFTextTo8Bit(const QString& text);
QString RVF8BitToText(const QByteArray& bytes);

// 8-bit item text in a style sheet's code page (65001 is UTF-8, anything
// else Windows-1252).
QByteArray RVFToCodePage(const QString& text, int codePage);
QString RVFFromCodePage(const QByteArray& bytes, int codePage);

} // namespace kavro
