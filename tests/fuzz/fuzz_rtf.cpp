// Fuzz target: help topics read by the RTF reader into a text document,
// which is then laid out as the help window would show it.
#include "platform/richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Most inputs should reach the reader's insides, not stop at the magic.
    if (!bytes.startsWith("{\\rtf"))
        bytes.prepend("{\\rtf1 ");
    kavro::TRtfReadOptions options;
    options.ImportPicture = [](const QString& location) {
        QImage image(location.size() % 5 + 1, 3, QImage::Format_RGB888);
        image.fill(Qt::green);
        return location.startsWith(QLatin1Char('x')) ? QImage() : image;
    };
    QTextDocument document;
    kavro::ReadRtf(bytes, document, options);
    document.setTextWidth(400);
    (void)document.documentLayout()->documentSize();
    (void)document.toPlainText();
    return 0;
}
