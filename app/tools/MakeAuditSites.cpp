// The sample websites the audit checks: one in each built-in theme of the
// data container, each a home page and three pages with headings of every
// size, text with page, web and e-mail links, a photograph in a picture
// block and a picture in a text, exported by the site generator as a
// website file's export is.
//
//   kavro_audit_sites <Kavro.qrm> <photograph> <output folder>
//
// Writes <output folder>/TH<n>/ (the exported site) for every theme, and
// prints each theme's number and name, one a line.
#include "base/Stream.h"
#include "model/PageDocument.h"
#include "model/ThemeLook.h"
#include "model/ThemeImport.h"
#include "model/WebsiteLayout.h"
#include "platform/picture/PictureCodec.h"
#include "platform/richtext/RVFormat.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "publish/SiteGenerator.h"
#include "store/IFileManager.h"
#include "store/ReadCeilings.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using namespace kavro;

// Every sample site uses website ID 1, each in its own container file, so the IDs never meet.
const QString kWebsite = QStringLiteral("1");

struct Page {
    QString ID;
    QString Title;
    QStringList Headings;  // main column, then side column
};

// Copies the bytes into a memory stream for the file manager; only a status of fmsDone counts, and
// any other result prints the path and returns false.
bool save(TIFileManager& files, const QString& path, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    if (files.Save(stream, path).Status == fmsDone)
        return true;
    std::fprintf(stderr, "kavro_audit_sites: cannot write %s\n", qPrintable(path));
    return false;
}

// Builds a rich-text document on sheet through build and returns its saved RVF bytes. text selects
// kTextBlockRVFOptions, used for the nav bar and text blocks, while heading blocks keep the
// default options. The document holds a pointer to sheet, so the sheet must outlive it.
QByteArray rvf(const TRVStyle& sheet, bool text, const std::function<void(TRichTextDocument&)>& build)
{
    TRichTextDocument doc(&sheet);
    if (text)
        doc.RVFOptions = kTextBlockRVFOptions;
    build(doc);
    TMemoryStream stream;
    doc.SaveRVFToStream(stream, false);
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
}

// A minimal control document for one block: its type and ID with empty Data and LinkList.
QByteArray blockDocument(const QString& id, int type)
{
    return "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"" + QByteArray::number(type) + "\" ControlID = \""
        + id.toLatin1() + "\">\r\n   <Data/>\r\n   <LinkList/>\r\n</Control>";
}

// A plan of the harbour, as a user might put into a text.
QByteArray harbourPlan()
{
    // A small 160 × 100 drawing saved as PNG at level 6; the bytes become a picture item's data
    // inside a text.
    QImage plan(160, 100, QImage::Format_RGB32);
    plan.fill(QColor(236, 244, 250));
    QPainter p(&plan);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(70, 130, 180));
    p.setPen(Qt::NoPen);
    p.drawRect(0, 60, 160, 40);
    p.setBrush(QColor(120, 90, 60));
    p.drawRect(30, 40, 14, 30);
    p.drawRect(90, 45, 40, 8);
    p.end();
    return SavePng(plan, 6);
}

class SampleSite {
public:
    // files_ is held by reference, so the manager must outlive the SampleSite.
    SampleSite(TIFileManager& files, const QByteArray& photo) : files_(files), photo_(photo) {}

    // Writes, in order, the nav bar's control document and rich text, the four pages and the
    // profile; ok turns false at the first failure, and every later step is skipped.
    bool Write(const QString& themeID)
    {
        const QList<Page> pages = {
            {QStringLiteral("1"), QStringLiteral("Harbour Café"), {QStringLiteral("Welcome to the Harbour Café"),
                                                                   QStringLiteral("Opening hours")}},
            {QStringLiteral("20"), QStringLiteral("Our menu"), {QStringLiteral("Our menu"), QStringLiteral("Today")}},
            {QStringLiteral("33"), QStringLiteral("Visit us"), {QStringLiteral("Visit us"), QStringLiteral("Parking")}},
            {QStringLiteral("47"), QStringLiteral("About the café"), {QStringLiteral("About the café"),
                                                                      QStringLiteral("Our team")}},
        };
        bool ok = save(files_, website::NavBarDocumentPath(kWebsite),
                       "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"106\" ControlID = \"\" Modified = \"y\">"
                       "\r\n   <Data>NavBar.rvf</Data>\r\n   <LinkList/>\r\n</Control>");
        // The nav bar is one paragraph: AddNL starts it with the first title, each further title
        // is added after two spaces, and every title links by LOC: to its page ID.
        ok = ok && save(files_, website::NavBarRichTextPath(kWebsite), rvf(text_, true, [&](TRichTextDocument& d) {
                 for (int i = 0; i < pages.size(); ++i) {
                     if (i == 0)
                         d.AddNL(pages[i].Title, 4, 0, QStringLiteral("LOC:") + pages[i].ID);
                     else
                         d.Add(pages[i].Title, 4, QStringLiteral("LOC:") + pages[i].ID);
                     d.Add(QStringLiteral("  "), 0);
                 }
             }));
        // Each page's text links to the next page, wrapping round: the last page (i = 3) gets (3 +
        // 1) % 4 = 0, the home page.
        for (int i = 0; i < pages.size() && ok; ++i)
            ok = WritePage(pages[i], pages[(i + 1) % pages.size()], i);
        // The profile opens on page 1 in the theme just imported.
        const QByteArray profile = "<?xml version = \"1.0\"?>\r\n<Profile>\r\n   <State PageID = \"1\" ThemeID = \""
            + themeID.toLatin1() + "\"/>\r\n</Profile>";
        return ok && save(files_, website::Folder(kWebsite) + QStringLiteral("\\Profile.xml"), profile);
    }

private:
    // Writes one page's document and each of its blocks. The fourth page (index 3) is one-column
    // and the others two-column, which decides whether a side column exists and the photograph's
    // width.
    bool WritePage(const Page& page, const Page& next, int index)
    {
        const QString& id = page.ID;
        TPageDocumentData data;
        data.PageID = id;
        data.Title = page.Title;
        data.PageLayoutStyle = index == 3 ? plsOneColumn : plsTwoColumn;
        // A fixed time keeps the page documents the same from run to run.
        data.ModifiedDate = QDateTime(QDate(2026, 5, 1), QTime(9, 0));
        data.KeyWordString = MakeKeyWordString(page.Title, page.Headings);
        data.Summary = MakeSummary(page.Headings);
        // The first number in each pair is the ControlType that block's document gets below (100
        // for headings, 101 for texts, 102 for the picture); the second is the block ID.
        data.MainColumn = {{100, "100"}, {101, "101"}, {102, "102"}, {100, "103"}, {101, "104"}};
        if (data.PageLayoutStyle == plsTwoColumn)
            data.SideColumn = {{100, "105"}, {101, "106"}};
        TXmlDocument doc;
        WritePageDocument(data, doc);
        bool ok = save(files_, website::PageDocumentPath(kWebsite, id), doc.SaveToBytes());

        // A heading block: its control document plus one paragraph in the heading sheet with style
        // number size, 0 for the page heading and 1 or 2 for the lower ones.
        const auto heading = [&](const QString& block, const QString& words, int size) {
            return save(files_, website::BlockDocumentPath(kWebsite, id, block), blockDocument(block, 100))
                && save(files_, website::BlockRichTextPath(kWebsite, id, block),
                        rvf(heading_, false, [&](TRichTextDocument& d) { d.AddNL(words, size, 0); }));
        };
        const auto text = [&](const QString& block, const std::function<void(TRichTextDocument&)>& build) {
            return save(files_, website::BlockDocumentPath(kWebsite, id, block), blockDocument(block, 101))
                && save(files_, website::BlockRichTextPath(kWebsite, id, block), rvf(text_, true, build));
        };
        ok = ok && heading(QStringLiteral("100"), page.Headings[0], 0);
        // The main text holds one link of each kind: LOC: to the next page, EXT: to a web address
        // and EML: to an e-mail address.
        ok = ok && text(QStringLiteral("101"), [&](TRichTextDocument& d) {
            d.AddNL(QStringLiteral("Fresh coffee, home-made cakes and a view of the boats, every day of the week. "), 0, 0);
            d.Add(QStringLiteral("Everything is baked here"), 1);
            d.Add(QStringLiteral(", with flour from the mill up the valley. Read "), 0);
            d.Add(next.Title, 4, QStringLiteral("LOC:") + next.ID);
            d.Add(QStringLiteral(" to learn more, see the "), 0);
            d.Add(QStringLiteral("harbour's own website"), 4, QStringLiteral("EXT:www.example.com/harbour"));
            d.Add(QStringLiteral(" or "), 0);
            d.Add(QStringLiteral("write to us"), 6, QStringLiteral("EML:hello@example.com"));
            d.Add(QStringLiteral("."), 0);
            d.AddNL(QStringLiteral("We look forward to your visit."), 2, 1);
        });
        // The photograph as the editor stores it for the page's column: at
        // the column's width, JPEG quality 80.
        const int width = data.PageLayoutStyle == plsOneColumn ? 700 : 500;
        // The photograph is decoded and resized again for each page; a photo 2000 pixels wide
        // becomes 500 pixels on two-column pages and 700 on the one-column page, with its height
        // kept in proportion.
        const QImage photo = LoadPicture(photo_);
        const QByteArray sized = SaveJpeg(photo.scaledToWidth(width, Qt::SmoothTransformation), 80);
        const QString c = QStringLiteral("C102");
        // The block document names a file for each layout; only the file for this page's layout,
        // C102_one.jpg or C102_two.jpg, is written below.
        ok = ok && save(files_, website::BlockDocumentPath(kWebsite, id, QStringLiteral("102")),
                        "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"102\" ControlID = \"102\" ContainerType = \"0\""
                        " PicFormat = \".jpg\" OriginalPicFormat = \".jpg\" PictureAlign = \"700\""
                        " FileName = \"coffee_on_the_quay.jpg\">\r\n   <Data>\r\n"
                        "      <PictureTwoColumn>C102_two.jpg</PictureTwoColumn>\r\n"
                        "      <PictureOneColumn>C102_one.jpg</PictureOneColumn>\r\n"
                        "      <PictureSideColumn>C102_side.jpg</PictureSideColumn>\r\n   </Data>\r\n   <LinkList/>\r\n"
                        "</Control>");
        ok = ok && save(files_, website::BlockFolder(kWebsite, id, QStringLiteral("102")) + u'\\' + c
                            + (data.PageLayoutStyle == plsOneColumn ? QStringLiteral("_one.jpg") : QStringLiteral("_two.jpg")),
                        sized);
        ok = ok && heading(QStringLiteral("103"), QStringLiteral("Where to find us"), 1);
        ok = ok && text(QStringLiteral("104"), [&](TRichTextDocument& d) {
            d.AddNL(QStringLiteral("The café stands at the end of the old quay, by the lighthouse: "), 0, 0);
            // The plan goes in as a PNG picture item appended straight to the document's items,
            // with alt text for the exported image.
            TRVItem plan;
            plan.StyleNo = rvsPicture;
            plan.Options = rvioSameAsPrev;
            plan.ClassName = "TPNGObject";
            plan.Data = harbourPlan();
            plan.Extra.Alt = QStringLiteral("Plan of the harbour with the café on the old quay");
            d.Items.append(plan);
        });
        // The side column's heading and text are written only where SideColumn was set above.
        if (data.PageLayoutStyle == plsTwoColumn) {
            ok = ok && heading(QStringLiteral("105"), page.Headings[1], 2);
            ok = ok && text(QStringLiteral("106"), [&](TRichTextDocument& d) {
                d.AddNL(QStringLiteral("Monday to Saturday 8 to 18, Sunday 9 to 17."), 0, 0);
            });
        }
        return ok;
    }

    TIFileManager& files_;
    QByteArray photo_;
    // Style sheets made once per SampleSite and shared by every document it builds.
    TRVStyle text_ = MakeRVStyleText();
    TRVStyle heading_ = MakeRVStyleHeading();
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exit code 2 for wrong arguments, 1 for any later failure, 0 once every theme has been
    // exported.
    if (argc != 4) {
        std::fprintf(stderr, "usage: kavro_audit_sites <Kavro.qrm> <photograph> <output folder>\n");
        return 2;
    }
    const QString dataPath = QString::fromLocal8Bit(argv[1]);
    const QString output = QDir(QString::fromLocal8Bit(argv[3])).absolutePath();
    QFile photoFile(QString::fromLocal8Bit(argv[2]));
    // peek checks up to 64 MiB without moving the read position, so readAll below still reads the
    // whole file.
    if (!photoFile.open(QIODevice::ReadOnly) || LoadPicture(photoFile.peek(64 * 1024 * 1024)).isNull()) {
        std::fprintf(stderr, "kavro_audit_sites: %s is not a picture\n", argv[2]);
        return 1;
    }
    const QByteArray photo = photoFile.readAll();
    // The temporary folder, with the copied data and the per-theme containers in it, is removed
    // when work goes out of scope.
    QTemporaryDir work;
    // A copy: opening a container may write to it.
    const QString data = work.filePath(QStringLiteral("Kavro.qrm"));
    TIFileManager builtIn;
    if (!QFile::copy(dataPath, data) || builtIn.SetWorkingSFS(data).Status != fmsDone) {
        std::fprintf(stderr, "kavro_audit_sites: cannot open %s\n", argv[1]);
        return 1;
    }
    QStringList themes;
    builtIn.FindFolders(QStringLiteral("\\ClipartThemes\\TH*"), QString(), themes);
    // Sorts by the number after TH, so TH10 follows TH9; plain string order would put TH10 before
    // TH2.
    std::sort(themes.begin(), themes.end(), [](const QString& a, const QString& b) { return a.mid(2).toInt() < b.mid(2).toInt(); });
    for (const QString& theme : themes) {
        // Each theme gets a fresh manager and a fresh container file, so the sites share no state.
        TIFileManager files;
        const QString file = work.filePath(theme + QStringLiteral(".qrz"));
        if (files.SetWorkingSFS(file).Status != fmsDone)
            return 1;
        QString why;
        // Copies the theme from the built-in data into website 1 of the new container and returns
        // its ID there, or −1 with the reason in why.
        const QString themeID = ImportTheme(&builtIn, QStringLiteral("\\ClipartThemes\\") + theme, files, kWebsite, &why);
        if (themeID == u"-1") {
            std::fprintf(stderr, "kavro_audit_sites: theme %s: %s\n", qPrintable(theme), qPrintable(why));
            return 1;
        }
        if (!SampleSite(files, photo).Write(themeID))
            return 1;
        TThemeLook look;
        QByteArray themeDocument;
        // If the theme document cannot be loaded, look keeps its defaults and the export still
        // runs.
        if (files.Load(themeDocument, ThemeDocumentPath(kWebsite, themeID), readceiling::kThemeDocument).Status == fmsDone)
            ReadThemeLook(themeDocument, look);
        TGeneratorContext context;
        context.Files = &files;
        context.HeadingSeparatorColor = look.HeadingSeparatorColor;
        context.WebsiteID = kWebsite;
        context.ThemeID = themeID;
        context.Language = QStringLiteral("en");
        context.WebsiteName = QStringLiteral("Harbour Café");
        context.ShowMessage = [](const QString& m) { std::fprintf(stderr, "kavro_audit_sites: %s\n", qPrintable(m)); };
        // Each theme is exported into its own folder under output, named like the theme's folder.
        const TGenerateResult result = TSiteGenerator(context).ExportHtml(true, output + u'/' + theme);
        if (!result.Ok)
            return 1;
        // Printed only after a successful export, so the listed themes are exactly the ones
        // written.
        std::printf("%s\n", qPrintable(theme));
    }
    return 0;
}
