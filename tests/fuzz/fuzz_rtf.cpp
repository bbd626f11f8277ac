// Fuzz target: help topics read by the RTF reader into a text document,
// which is then laid out as the help window would show it
// (HelpTopicRead.h).
#include "tests/fuzz/HelpTopicRead.h"

#include <QGuiApplication>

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
    QTextDocument document;
    kavro::test::ReadHelpTopic(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), document);
    return 0;
}
