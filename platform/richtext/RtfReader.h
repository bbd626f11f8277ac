// A reader for the small part of RTF that help topics use, producing a
// QTextDocument (Qt has no RTF reader).
//
// Understood: font and colour tables, character formatting (\b \i \ul
// \strike \f \fs \cf \super \sub \plain), paragraphs (\par \pard \ql \qc
// \qr \qj \li \ri \fi \sb \sa \line \tab \page), escaped and Unicode
// characters (\'hh in Windows-1252, \uN with \ucN), the usual named
// punctuation, HYPERLINK fields (the result text becomes a link whose
// target is the field's address), INCLUDEPICTURE fields (an external
// picture the caller supplies) and embedded \pict pictures in PNG or JPEG.
// Every other destination marked \* and the style sheet and information
// groups are skipped.
//
// The input is untrusted: damaged or hostile data gives a partial document,
// never a crash, a hang or an unbounded allocation.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

class QTextDocument;

namespace kavro {

struct TRtfReadOptions {
    // Font and colour of text that names neither.
    QString DefaultFont = QStringLiteral("Verdana");
    double DefaultPointSize = 10;
    // Link text: the target is set as the anchor of the characters.
    QString LinkFont = QStringLiteral("Arial");
    QColor LinkColor = Qt::blue;
    // An external picture by its location as written in the document; a
    // null image leaves the picture out.
    std::function<QImage(const QString& location)> ImportPicture;
    // Called for each hyperlink with its target; may rewrite the target
    // stored with the link text.
    std::function<QString(const QString& target)> ReadHyperlink;
};

// Appends the document read from `data` to `document` (which is cleared
// first). False when the data is not RTF at all (no "{\rtf" at its start);
// the document then stays empty.
bool ReadRtf(const QByteArray& data, QTextDocument& document, const TRtfReadOptions& options = {});

} // namespace kavro
