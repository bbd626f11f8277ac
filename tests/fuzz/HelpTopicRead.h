// What the rtf fuzz target does with its bytes (kept apart so that a test
// can replay an input it found failing): the bytes are read as a help topic
// by the RTF reader, and the document is laid out as the help window would
// show it.
#pragma once

#include "platform/richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QImage>
#include <QTextDocument>

namespace kavro::test {

// Whether the reader took the bytes as RTF.
inline bool ReadHelpTopic(QByteArray bytes, QTextDocument& document)
{
    // Most inputs should reach the reader's insides, not stop at the magic.
    if (!bytes.startsWith("{\\rtf"))
        bytes.prepend("{\\rtf1 ");
    TRtfReadOptions options;
    options.ImportPicture = [](const QString& location) {
        QImage image(location.size() % 5 + 1, 3, QImage::Format_RGB888);
        image.fill(Qt::green);
        return location.startsWith(QLatin1Char('x')) ? QImage() : image;
    };
    const bool read = ReadRtf(bytes, document, options);
    document.setTextWidth(400);
    (void)document.documentLayout()->documentSize();
    (void)document.toPlainText();
    return read;
}

} // namespace kavro::test
