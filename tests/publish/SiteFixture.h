// A website in a fresh container, built document by document, for the site
// generator's tests.
#pragma once

#include "base/Stream.h"
#include "model/PageDocument.h"
#include "model/ThemeLook.h"
#include "model/WebsiteLayout.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "publish/SiteGenerator.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>

namespace kavro::test {

// Each test builds its own fixture: the constructor opens a fresh container in Dir, the helpers
// save theme, navigation bar, page and block documents into it through Files, and Context() gives
// a generator that container and a sink for its messages.
struct SiteFixture {
    TempDir Dir;
    TIFileManager Files;
    QString Website = QStringLiteral("42");
    QString Theme = QStringLiteral("7");
    TRVStyle TextSheet = MakeRVStyleText();
    TRVStyle HeadingSheet = MakeRVStyleHeading();

    // The container is the file site.qrz in Dir; if it cannot be opened, that is recorded as a
    // test failure but construction still finishes.
    SiteFixture() { EXPECT_EQ(Files.SetWorkingSFS(QString::fromStdString(Dir.file("site.qrz"))).Status, fmsDone); }

    void Save(const QString& path, const QByteArray& bytes) { SaveBytes(Files, path, bytes); }
    QByteArray Load(const QString& path) { return LoadBytes(Files, path); }
    // Builds a container path with backslash separators: Html("7\\index.html") for website 42 is
    // HtmlFolder("42") followed by "\\7\\index.html".
    QString Html(const QString& relative) { return TSiteGenerator::HtmlFolder(Website) + u'\\' + relative; }

    void ThemeDocument(const QByteArray& xml, const QByteArray& banner = "JFIF-banner")
    {
        Save(ThemeDocumentPath(Website, Theme), xml);
        // An empty banner writes no banner file, which lets a test model a theme without one; a
        // banner saved earlier stays in the container.
        if (!banner.isEmpty())
            Save(ThemeBannerPath(Website, Theme), banner);
    }

    void DefaultTheme(bool modified = false)
    {
        // The Modified attribute is "y" or "n"; it is the mark that tests of incremental runs
        // expect the generator to read and clear.
        ThemeDocument(QByteArray("<?xml version = \"1.0\"?>\r\n<Theme Modified = \"") + (modified ? "y" : "n")
                      + "\">\r\n   <Banner Width = \"762\" Height = \"150\"/>\r\n"
                        "   <BorderColor Outer = \"0x00EEDDCC\" Inner = \"clNavy\"/>\r\n"
                        "   <SeparatorColor Heading = \"clRed\" Column = \"clRed\"/>\r\n"
                        "   <HeadingColor Regular = \"0x00112233\" Small = \"clBlack\" ESmall = \"clWhite\"/>\r\n"
                        "</Theme>");
    }

    QByteArray Rvf(const std::function<void(TRichTextDocument&)>& build, bool heading = false)
    {
        TRichTextDocument doc(heading ? &HeadingSheet : &TextSheet);
        // Only text documents take kTextBlockRVFOptions; heading documents keep the document's
        // default options.
        if (!heading)
            doc.RVFOptions = kTextBlockRVFOptions;
        build(doc);
        TMemoryStream stream;
        doc.SaveRVFToStream(stream, false);
        // The stream's bytes are copied into the returned array, so the result does not depend on
        // the stream, which ends with this call.
        return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
    }

    void NavBar(const QList<QPair<QString, QString>>& entries, bool modified = false)
    {
        Save(website::NavBarDocumentPath(Website),
             QByteArray("<?xml version = \"1.0\"?>\r\n<Control ControlType = \"106\" ControlID = \"\" Modified = \"")
                 + (modified ? "y" : "n") + "\">\r\n   <Data>NavBar.rvf</Data>\r\n   <LinkList/>\r\n</Control>");
        // Each entry becomes a style-4 item tagged "LOC:" plus its page id, followed by two spaces
        // in style 0. The first entry starts the paragraph with AddNL, and the others continue it.
        // With no entries, the rich text holds no items.
        Save(website::NavBarRichTextPath(Website), Rvf([&](TRichTextDocument& d) {
                 bool first = true;
                 for (const auto& [title, page] : entries) {
                     if (first)
                         d.AddNL(title, 4, 0, QStringLiteral("LOC:") + page);
                     else
                         d.Add(title, 4, QStringLiteral("LOC:") + page);
                     d.Add(QStringLiteral("  "), 0);
                     first = false;
                 }
             }));
    }

    void Page(const QString& id, const QString& title, int layout, bool published,
              const QList<TPageBlockRef>& main, const QList<TPageBlockRef>& side = {}, const QString& summary = {})
    {
        TPageDocumentData data;
        data.Summary = summary;
        data.PageID = id;
        data.Title = title;
        data.PageLayoutStyle = layout;
        data.Published = published;
        data.MainColumn = main;
        data.SideColumn = side;
        TXmlDocument doc;
        WritePageDocument(data, doc);
        Save(website::PageDocumentPath(Website, id), doc.SaveToBytes());
    }

    void TextBlock(const QString& page, const QString& id, const std::function<void(TRichTextDocument&)>& build,
                   bool heading = false)
    {
        // A text block's settings are an empty Control root; its words live only in the rich-text
        // file saved next.
        Save(website::BlockDocumentPath(Website, page, id), "<?xml version = \"1.0\"?>\r\n<Control/>");
        Save(website::BlockRichTextPath(Website, page, id), Rvf(build, heading));
    }

    // `attributes`: more of the root's, as they stand in the document.
    void PictureBlock(const QString& page, const QString& id, int align, const QByteArray& picture,
                      const QByteArray& attributes = {})
    {
        // The Data names are "C" plus the id with _two, _one and _side, so id 4711 gives
        // C4711_two.jpg and the others alike.
        const QString c = QStringLiteral("C") + id;
        Save(website::BlockDocumentPath(Website, page, id),
             QByteArray("<?xml version = \"1.0\"?>\r\n<Control ControlType = \"102\" ControlID = \"") + id.toLatin1()
                 + "\" PictureAlign = \"" + QByteArray::number(align) + "\"" + attributes + ">\r\n   <Data>\r\n"
                 + "      <PictureTwoColumn>" + c.toLatin1() + "_two.jpg</PictureTwoColumn>\r\n"
                 + "      <PictureOneColumn>" + c.toLatin1() + "_one.jpg</PictureOneColumn>\r\n"
                 + "      <PictureSideColumn>" + c.toLatin1() + "_side.jpg</PictureSideColumn>\r\n"
                 + "   </Data>\r\n</Control>");
        // Each place's file holds the given bytes followed by that place's suffix, so a test can
        // tell which file reached the output; the tests expect "JPEG_two" for a two-column page.
        for (TPicturePlace place : {ppOneColumn, ppTwoColumn, ppSideColumn})
            Save(website::BlockPicturePath(Website, page, id, place, QStringLiteral(".jpg")),
                 picture + website::PlaceSuffix(place).toLatin1());
    }

    TGeneratorContext Context()
    {
        TGeneratorContext c;
        c.Files = &Files;
        c.WebsiteID = Website;
        c.ThemeID = Theme;
        c.HeadingSeparatorColor = clNavy;
        // The lambda captures this, so the fixture must outlive every context and generator made
        // from it.
        c.ShowMessage = [this](const QString& m) { Messages.append(m); };
        return c;
    }

    // Every message the generator showed, in order; tests compare it whole or clear it between
    // cases.
    QStringList Messages;
};

} // namespace kavro::test
