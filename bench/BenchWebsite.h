// Websites for the benchmarks that open, generate or publish one: pages of a
// heading, a text block and now and then a picture, stored as the editor
// stores a page its user made. The blocks are the editor's own block
// controls, so their property documents, rich text and sized pictures are
// the bytes the editor writes; beside them the page document, the
// picture's original and the page's preview. The real window opens such a
// website and shows every block (tests/app/BenchWebsiteTest.cpp).
//
// The block controls are widgets: the program making a website needs a
// widget application (offscreen will do).
#pragma once

#include "base/Stream.h"
#include "bench/SetUp.h"
#include "controls/PageModel.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "model/ControlType.h"
#include "model/PageConstants.h"
#include "model/PageDocument.h"
#include "model/ThemeLook.h"
#include "model/WebsiteLayout.h"
#include "platform/picture/PictureLimits.h"
#include "platform/richtext/RVStyle.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPainter>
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

inline void save(TIFileManager& fm, const QString& path, TMemoryStream& stream)
{
    stream.SetPosition(0);
    Must(fm.Save(stream, path).Status == fmsDone, "saving a document of the website");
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

// Pages of website "1" as the editor stores them. One heading control, one
// text control and one picture control write every page in turn, as the
// page writes its blocks when their focus leaves them.
class TPageWriter {
public:
    // The block numbers every page uses: heading, text and picture.
    static inline const QString kHeading = QStringLiteral("10"), kText = QStringLiteral("11"),
                                kPicture = QStringLiteral("12");

    explicit TPageWriter(TIFileManager& fm)
        : fm_(fm), headingSheet_(MakeRVStyleHeading()), textSheet_(MakeRVStyleText()),
          preview_(previewPicture())
    {
        heading_.SetStyle(&headingSheet_);
        heading_.SetRVFOptions(kDefaultRVFOptions);
        heading_.SetIControlType(ictHeading);
        heading_.SetControlID(kHeading);
        text_.SetStyle(&textSheet_);
        text_.SetRVFOptions(kTextBlockRVFOptions);
        text_.SetIControlType(ictText);
        text_.SetControlID(kText);
        // As wide as a picture in the main column of a page.
        picture_.SetPadding(pagelayout::kPicturePadding);
        picture_.resize(pagelayout::kMainColumnWidth - pagelayout::kPictureMain.Margin.Left
                            - pagelayout::kPictureMain.Margin.Right,
                        200);
        picture_.SetIControlType(ictPicture);
        picture_.SetControlID(kPicture);
    }

    // How a picture block's picture came: inserted by the user (made ready,
    // drawn for its place and kept as the original), or as a website made
    // elsewhere may hold any bytes: stored as they are.
    enum TPictureKind { Inserted, AsStored };

    // Page n: a heading holding the title, the paragraphs in one text block
    // and, when jpeg is not empty, a picture block showing it.
    void Write(int n, const QString& title, const QStringList& paragraphs, const QByteArray& jpeg,
               TPictureKind kind = Inserted)
    {
        const QString w = QStringLiteral("1");
        const QString p = QString::number(n);
        writeText(heading_, p, title);
        writeText(text_, p, paragraphs.join(QLatin1Char('\n')));
        TPageDocumentData data;
        data.PageID = p;
        data.ModifiedDate = QDateTime::currentDateTime();
        data.Title = title;
        data.KeyWordString = MakeKeyWordString(title, {title});
        data.Summary = MakeSummary({title});
        data.MainColumn = {{ictHeading, kHeading}, {ictText, kText}};
        if (!jpeg.isEmpty()) {
            data.MainColumn.append({ictPicture, kPicture});
            writePicture(p, jpeg, kind);
        }
        TXmlDocument doc;
        WritePageDocument(data, doc);
        save(fm_, website::PageDocumentPath(w, p), doc.SaveToBytes());
        save(fm_, website::PagePreviewPath(w, p), preview_);
    }

private:
    // What a page's preview looks like: a white band of the page with its
    // heading, lines of text and a picture, in the preview's size and
    // quality. One preview serves every page.
    static QByteArray previewPicture()
    {
        QImage band(pagelayout::kPreviewWidth, pagelayout::kPreviewHeight, QImage::Format_RGB32);
        band.fill(Qt::white);
        {
            QPainter painter(&band);
            painter.setPen(Qt::darkBlue);
            painter.setFont(QFont(QStringLiteral("Verdana"), 16, QFont::Bold));
            painter.drawText(12, 30, QStringLiteral("Our club"));
            painter.setPen(Qt::black);
            painter.setFont(QFont(QStringLiteral("Verdana"), 9));
            for (int line = 0; line < 6; ++line)
                painter.drawText(12, 60 + 16 * line,
                                 QStringLiteral("Our club meets every Tuesday evening in the old town hall."));
            painter.drawImage(QRect(12, 170, 240, 160), QImage::fromData(picture(300, 200)));
        }
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        band.save(&b, "JPEG", pagelayout::kPreviewJpegQuality);
        return bytes;
    }

    void writeText(TITextControl& control, const QString& page, const QString& text)
    {
        control.Clear();
        Must(control.InsertText(text), "typing the text of a block");
        TXmlDocument document;
        TMemoryStream rich;
        control.GetPropertyData(&document, &rich);
        TMemoryStream stream;
        document.SaveToStream(stream);
        const QString id = control.ControlID();
        save(fm_, website::BlockDocumentPath(QStringLiteral("1"), page, id), stream);
        save(fm_, website::BlockRichTextPath(QStringLiteral("1"), page, id), rich);
    }

    // As a picture the user inserts: made ready, shown by the block at its
    // place, the block's document and sized picture stored, and the original.
    void writePicture(const QString& page, const QByteArray& jpeg, TPictureKind kind)
    {
        const QString w = QStringLiteral("1");
        TMemoryStream original;
        original.Write(jpeg.constData(), jpeg.size());
        if (kind == AsStored) {
            TXmlDocument document;
            picture_.SetPicFormat(picturedoc::kJpg);
            (void)picture_.GetPropertyData(&document, nullptr);
            TMemoryStream stream;
            document.SaveToStream(stream);
            save(fm_, website::BlockDocumentPath(w, page, kPicture), stream);
            save(fm_, website::BlockPicturePath(w, page, kPicture, PicturePlaceOf(0, plsTwoColumn),
                                           QString::fromLatin1(picturedoc::kJpg)),
                 original);
            return;
        }
        QString format;
        QSize size;
        TPictureRefusal why;
        Must(PrepareInsertedPicture(original, QByteArrayLiteral(".jpg"), format, size, why),
             "making a picture ready for its block");
        picture_.SetOriginalWidth(size.width());
        picture_.SetOriginalHeight(size.height());
        picture_.SetOriginalPicFormat(format.toLatin1());
        original.SetPosition(0);
        picture_.SetData(&original);
        TXmlDocument document;
        TMemoryStream sized;
        Must(picture_.GetPropertyData(&document, &sized), "drawing a picture for its block");
        TMemoryStream stream;
        document.SaveToStream(stream);
        save(fm_, website::BlockDocumentPath(w, page, kPicture), stream);
        save(fm_,
             website::BlockPicturePath(w, page, kPicture, PicturePlaceOf(0, plsTwoColumn),
                                       QString::fromLatin1(picture_.PicFormat())),
             sized);
        save(fm_, website::OriginalPicturePath(w, page, kPicture, format), original);
    }

    TIFileManager& fm_;
    TRVStyle headingSheet_, textSheet_;
    TITextControl heading_, text_;
    TIPictureControl picture_;
    QByteArray preview_;
};

// One page written as TPageWriter writes it.
inline void writePage(TIFileManager& fm, int n, const QString& title, const QStringList& paragraphs,
                      const QByteArray& jpeg)
{
    TPageWriter(fm).Write(n, title, paragraphs, jpeg);
}

// Everything of website "1" but its pages: theme "1" with the banner, and a
// navigation bar linking the first ten of `pages` pages.
inline void writeSiteFrame(TIFileManager& fm, int pages, const QByteArray& banner)
{
    const QString w = QStringLiteral("1");
    const TRVStyle text = MakeRVStyleText();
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
