// Websites for the benchmarks that generate or publish one: pages of a
// heading, a text block and now and then a picture, written into a container
// the way the editor stores them.
#pragma once

#include "base/Stream.h"
#include "bench/BenchReport.h"
#include "model/PageDocument.h"
#include "model/WebsiteLayout.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "model/ThemeLook.h"
#include "store/IFileManager.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace kavro::bench {

inline void save(TIFileManager& fm, const QString& path, const QByteArray& bytes)
{
    TMemoryStream s;
    s.Write(bytes.constData(), bytes.size());
    Must(fm.Save(s, path).Status == fmsDone, "saving a document of the website");
}

inline QByteArray rvf(const TRVStyle& sheet, bool textBlock, const std::function<void(TRichTextDocument&)>& build)
{
    TRichTextDocument doc(&sheet);
    if (textBlock)
        doc.RVFOptions = kTextBlockRVFOptions;
    build(doc);
    TMemoryStream s;
    doc.SaveRVFToStream(s, false);
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.GetSize()));
}

// A JPEG of a colour pattern, which compresses about as badly as a photo.
inline QByteArray picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPEG", 85);
    return bytes;
}

// Page n of website "1": a heading, the paragraphs in one text block and,
// when jpeg is not empty, a picture block.
inline void writePage(TIFileManager& fm, const TRVStyle& text, const TRVStyle& heading, int n, const QString& title,
                      const QStringList& paragraphs, const QByteArray& jpeg)
{
    const QString w = QStringLiteral("1");
    const QString p = QString::number(n);
    TPageDocumentData data;
    data.PageID = p;
    data.Title = title;
    data.MainColumn = {{100, "10"}, {101, "11"}};
    if (!jpeg.isEmpty())
        data.MainColumn.append({102, "12"});
    TXmlDocument doc;
    WritePageDocument(data, doc);
    save(fm, website::PageDocumentPath(w, p), doc.SaveToBytes());
    save(fm, website::BlockRichTextPath(w, p, "10"), rvf(heading, false, [&](TRichTextDocument& d) { d.AddNL(title, 0, 0); }));
    save(fm, website::BlockRichTextPath(w, p, "11"), rvf(text, true, [&](TRichTextDocument& d) {
             for (const QString& para : paragraphs)
                 d.AddNL(para, 0, 0);
         }));
    if (jpeg.isEmpty())
        return;
    save(fm, website::BlockDocumentPath(w, p, "12"),
         "<?xml version = \"1.0\"?>\r\n<Control PictureAlign = \"700\">\r\n   <Data>\r\n"
         "      <PictureTwoColumn>C12_two.jpg</PictureTwoColumn>\r\n   </Data>\r\n</Control>");
    save(fm, website::BlockFolder(w, p, "12") + "\\C12_two.jpg", jpeg);
}

// Everything of website "1" but its pages: theme "1" with the banner, and a
// navigation bar linking the first ten of `pages` pages.
inline void writeSiteFrame(TIFileManager& fm, const TRVStyle& text, int pages, const QByteArray& banner)
{
    const QString w = QStringLiteral("1");
    save(fm, ThemeDocumentPath(w, "1"), "<?xml version = \"1.0\"?>\r\n<Theme Modified = \"n\">\r\n"
                                         "   <Banner Width = \"762\" Height = \"150\"/>\r\n</Theme>");
    save(fm, ThemeBannerPath(w, "1"), banner);
    save(fm, website::NavBarDocumentPath(w),
         "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"106\" ControlID = \"\" Modified = \"n\">\r\n"
         "   <Data>NavBar.rvf</Data>\r\n</Control>");
    save(fm, website::NavBarRichTextPath(w), rvf(text, true, [&](TRichTextDocument& d) {
             for (int i = 1; i <= std::min(pages, 10); ++i) {
                 d.Add(QStringLiteral("Page %1").arg(i), 4, QStringLiteral("LOC:%1").arg(i));
                 d.Add(QStringLiteral("  "), 0);
             }
         }));
}

} // namespace kavro::bench
