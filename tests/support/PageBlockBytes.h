// A heading or text block of a page as its files hold it, for tests that
// edit a page without a widget.
#pragma once

#include "base/Stream.h"
#include "model/PageContent.h"
#include "platform/richtext/RVStyle.h"
#include "platform/richtext/RichTextDocument.h"

#include <QByteArray>
#include <QString>

namespace kavro::test {

// One paragraph of plain text as RVF.
inline QByteArray RichTextBytes(const QString& text)
{
    static const TRVStyle style = MakeRVStyleText();
    TRichTextDocument document(&style);
    document.AddNL(text, 0, 0);
    TMemoryStream stream;
    document.SaveRVFToStream(stream, false);
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
}

// The plain text RVF holds; "?" when it does not read.
inline QString PlainTextOf(const QByteArray& rvf)
{
    static const TRVStyle style = MakeRVStyleText();
    TRichTextDocument document(&style);
    TMemoryStream stream;
    stream.Write(rvf.constData(), rvf.size());
    stream.SetPosition(0);
    return document.LoadRVFFromStream(stream) ? GetPlainText(document) : QStringLiteral("?");
}

// A block of kind `kind` (heading or text) numbered `id`, changed.
inline TPageBlock TextBlock(const QString& id, int kind, const QString& text)
{
    TPageBlock block;
    block.Kind = kind;
    block.ControlID = id;
    block.Settings = "<Control ControlType = \"" + QByteArray::number(kind) + "\" ControlID = \"" + id.toLatin1() +
                     "\"><Data>C" + id.toLatin1() + ".RVF</Data><LinkList/></Control>";
    block.RichText = RichTextBytes(text);
    block.Changed = true;
    return block;
}

} // namespace kavro::test
