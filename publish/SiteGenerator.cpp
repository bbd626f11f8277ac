#include "publish/SiteGenerator.h"

#include "base/Stream.h"
#include "controls/PageMessages.h"
#include "controls/PictureControl.h"
#include "model/PageDocument.h"
#include "model/StoredPageSalvage.h"
#include "model/ThemeLook.h"
#include "model/ValueText.h"
#include "model/VendorAddresses.h"
#include "model/WebsiteLayout.h"
#include "platform/picture/PictureCodec.h"
#include "platform/richtext/RVHtmlWriter.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "publish/DiskSiteFolder.h"
#include "publish/GeneratedSite.h"
#include "publish/PageStates.h"
#include "publish/RichTextHtml.h"
#include "publish/SiteColours.h"
#include "store/IFileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>

namespace kavro {

namespace {

enum : int { ctHeading = 100, ctText = 101, ctPicture = 102 };
enum : int { ccMain = 301, ccSide = 302 };
enum : int { rkNavigationBar, rkHeading, rkText };

const QString kHome = QStringLiteral("1");

QString Name(const char* text)
{
    return QString::fromLatin1(text);
}

void Append(TMemoryStream& stream, const QByteArray& bytes)
{
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

// The whole file; "" when it was read, otherwise why not: it does not
// exist (`missing` is then set, when asked), cannot be read or holds more
// than what it is read as may. The load itself tells a file that is not
// there: the store is asked for each name once, not again beforehand.
QString ReadFile(TIFileManager& files, const QString& path, const TReadCeiling& ceiling, QByteArray& bytes,
                 bool* missing = nullptr)
{
    const TIFileMessage read = files.Load(bytes, path, ceiling);
    if (read.Done())
        return {};
    if (read.Status == fmsNotFound || read.Status == fmsNone) {
        if (missing)
            *missing = true;
        return QStringLiteral("it is missing from the website file");
    }
    return read.Text.isEmpty() ? QStringLiteral("it could not be read") : read.Text;
}

bool LoadFile(TIFileManager& files, const QString& path, const TReadCeiling& ceiling, QByteArray& bytes)
{
    return ReadFile(files, path, ceiling, bytes).isEmpty();
}

// A block as the user knows it: "the text in block 2 of the side column",
// counted from the top of its column.
QString BlockNamed(int type, int columnCode, bool oneColumn, int index)
{
    const char* what = type == ctHeading ? pagemsg::kHeadingOfBlock
        : type == ctText                 ? pagemsg::kTextOfBlock
                                         : pagemsg::kPictureOfBlock;
    QString name = QString::fromLatin1(what) + QString::number(index + 1)
        + QString::fromLatin1(oneColumn ? pagemsg::kOfPage
                                        : columnCode == ccMain ? pagemsg::kOfMainColumn : pagemsg::kOfSideColumn);
    name[0] = name[0].toLower();
    return name;
}

// What follows a block's name when it is left out of its page.
const QString kBlockFileMissing = QStringLiteral("is missing from the website file");
const QString kBlockDamaged = QStringLiteral("could not be read: it is damaged");
const QString kBlockSettingsDamaged = QStringLiteral("could not be read: its settings are damaged");

// And when the file layer did not give a file of it: "is too large for a
// rich text: it holds more than 32 MB".
QString BlockFileUnread(const QString& path, const QString& why)
{
    // The file layer names the file first; the block is named instead.
    const QString named = u'"' + path + QStringLiteral("\" ");
    QString said = why.startsWith(named) ? why.mid(named.size()) : QStringLiteral("could not be read: ") + why;
    // A line of the list the export ends with, as the others.
    if (said.endsWith(u'.'))
        said.chop(1);
    return said;
}

// Whether a block's settings say nothing was ever stored of it: a number
// reserved for a block whose first save never came (empty settings), or
// settings that hold nothing. Such a block is no block, as the editor has it.
bool NeverStored(TIFileManager& files, const QString& settings)
{
    QByteArray bytes;
    if (!files.Load(bytes, settings, readceiling::kBlockDocument).Done())
        return false;
    if (bytes.isEmpty())
        return true;
    TXmlDocument doc;
    return doc.LoadFromBytes(bytes) && doc.DocumentElement() && doc.DocumentElement()->ChildCount() == 0;
}

// Clears the theme's and the navigation bar's change marks once what they
// changed has gone out. A mark left set costs the next run a regeneration,
// no more.
void ClearChangeMarks(TIFileManager& files, const QString& websiteID, const QString& themeID)
{
    const std::pair<QString, TReadCeiling> docs[] = {
        {ThemeDocumentPath(websiteID, themeID), readceiling::kThemeDocument},
        {website::NavBarDocumentPath(websiteID), readceiling::kNavBarDocument}};
    for (const auto& [path, ceiling] : docs) {
        QByteArray bytes;
        TXmlDocument doc;
        if (!LoadFile(files, path, ceiling, bytes) || bytes.isEmpty() || !doc.LoadFromBytes(bytes)
            || !doc.DocumentElement() || !doc.DocumentElement()->GetFlag(QStringLiteral("Modified")))
            continue;
        doc.DocumentElement()->SetFlag(QStringLiteral("Modified"), false);
        TMemoryStream stream;
        doc.SaveToStream(stream);
        (void)files.Save(stream, path);
    }
}

// A file of the site that could not be written, and why.
QString WriteFailed(const QString& path, const QString& why)
{
    return QStringLiteral("Failed to write the file. ") + path + QStringLiteral(": ") + why + QLatin1Char('.');
}

// The navigation bar's rich text, or why it is left out: an empty text
// when it was read or there is none.
QString LoadNavBar(TIFileManager& files, const QString& websiteID, const TRVStyle& sheet, QByteArray& bytes)
{
    const QString path = website::NavBarRichTextPath(websiteID);
    if (!files.FileExists(path))
        return {};
    TMemoryStream stream;
    const TIFileMessage read = files.Load(stream, path, readceiling::kNavBar);
    if (read.Status != fmsDone)
        return read.Text.contains(QString::fromStdString(CeilingRefusal(readceiling::kNavBar)))
            ? QString::fromStdString(CeilingRefusal(readceiling::kNavBar))
            : QStringLiteral("can't be read");
    TRichTextDocument bar(&sheet);
    bar.ItemCeiling = readceiling::kNavBarEntries;
    bar.LoadRVFFromStream(stream);
    if (bar.ItemCount() > readceiling::kNavBarEntries)
        return website::NavBarEntriesRefusal();
    bytes = QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Bytes().size()));
    return {};
}

// Reading a page's document: its bytes, none at all (a page deleted since
// the last run, or a folder whose page was never written), or a document
// that can't be had, with why.
enum class DocumentRead { Read, Missing, Refused };
const QString kDocumentUnreadable = QStringLiteral("its document can't be read");
const QString kDocumentSalvaged =
    QStringLiteral("what could not be read of its damaged document (the page was made from the rest)");

DocumentRead LoadPageDocument(TIFileManager& files, const QString& websiteID, const QString& pageID, QByteArray& bytes,
                              QString& why)
{
    const QString path = website::PageDocumentPath(websiteID, pageID);
    const TIFileMessage read = files.Load(bytes, path, readceiling::kPageDocument);
    if (read.Status == fmsDone)
        return DocumentRead::Read;
    if (read.Status == fmsNotFound || read.Status == fmsNone)
        return DocumentRead::Missing;
    const QString refusal = QString::fromStdString(CeilingRefusal(readceiling::kPageDocument));
    why = read.Text.contains(refusal) ? QStringLiteral("its document ") + refusal : kDocumentUnreadable;
    return DocumentRead::Refused;
}

// User text as it stands in the page (UTF-8): markup characters as
// entities, control characters left out, runs of white space made one blank.
QByteArray EscapeText(const QString& text)
{
    QString out;
    bool blank = false;
    for (const char32_t c : text.toUcs4()) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.isEmpty();
            continue;
        }
        if (c < 32 || (c >= 127 && c < 160) || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
            continue;
        if (blank)
            out += u' ';
        blank = false;
        switch (c) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        default: out += QString::fromUcs4(&c, 1);
        }
    }
    return out.toUtf8();
}

// The language of the pages as an HTML "lang": a tag of letters, digits
// and hyphens ("en", "de-CH"); anything else gives English.
QByteArray LanguageTag(const QString& language)
{
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8}){0,4}$"));
    return tag.match(language).hasMatch() ? language.toLatin1() : QByteArray("en");
}

// A picture's size as "width" and "height" attributes, so the page keeps
// its place while it loads; nothing when the size is not known.
QByteArray SizeAttributes(QSize size)
{
    if (!size.isValid() || size.isEmpty())
        return {};
    return " width=\"" + QByteArray::number(size.width()) + "\" height=\"" + QByteArray::number(size.height()) + "\"";
}

// A banner size goes into the style sheet as it stands, so only digits do.
QByteArray BannerSize(const TXmlElement* banner, const char* attribute)
{
    if (!banner)
        return {};
    const QString value = banner->GetAttribute(Name(attribute));
    return IsBlockNumber(value) ? value.toLatin1() : QByteArray();
}

const char kDocType[] = "<!DOCTYPE html>";

// The banner as the site serves it: the theme keeps it at full quality,
// the site gets it at the quality of the page pictures, a fraction of the
// bytes for a visitor on a phone, unless that saves nothing.
constexpr int kSiteBannerQuality = 82;

QByteArray SiteBanner(const QByteArray& stored)
{
    if (ReadPictureHeader(stored).Format != TPictureFormat::Jpeg)
        return stored;
    const QImage picture = LoadPicture(stored);
    if (picture.isNull())
        return stored;
    const QByteArray lighter = SaveJpeg(picture, kSiteBannerQuality);
    return !lighter.isEmpty() && lighter.size() < stored.size() ? lighter : stored;
}

// One entry of a page's column as the store holds it.
struct BlockSource {
    int Type = 0;              // a kind the generator does not know writes nothing
    QString ControlID;         // digits only, else the block writes nothing
    QByteArray RichText;       // a heading's or a text block's
    // A picture block's alignment, and the stored picture for its place in
    // the page ("" when it has none) with its bytes.
    int Align = palCenter;
    QString Picture;
    std::optional<QByteArray> PictureBytes;
    QString Alt;  // what the picture shows, for those who can't see it
    // Why the block is left out of the page, after its name ("is missing
    // from the website file"); empty when what it shows was read.
    QString LeftOut;
};

struct ColumnSource {
    int Code = ccMain;
    std::vector<BlockSource> Blocks;
};

// What the generator needs of the main window's sheets and links to make a
// page, shared read-only by the threads that make pages.
struct PageMaking {
    TRVStyle TextStyle;
    TRVStyle HeadingStyle;
    QByteArray NavBar;  // the navigation bar's rich text
    bool LinkToIndexFiles = false;
    QByteArray Language;    // the "lang" of every page
    QString WebsiteName;    // the banner's alternative text
    QSize BannerSize;       // as the style sheet shows it; invalid when not known
};

// A page made: its HTML, and the pictures it shows, each with its target
// relative to the site's folder and its bytes (none when they could not be
// read).
struct PictureMade {
    QString Target;
    std::optional<QByteArray> Bytes;
    QString Unread;  // why the bytes could not be read
};

struct PageMade {
    QByteArray Html;
    std::vector<PictureMade> Pictures;
    // The blocks left out, named, each with why, top to bottom.
    QStringList LeftOut;
};

// What a picture shows when it says nothing itself: never nothing, as a
// screen reader would read out its address instead.
QByteArray PictureAlt(const QString& own, const QString& pageTitle)
{
    QString text = own.simplified();
    if (text.isEmpty())
        text = pageTitle.simplified().isEmpty() ? QStringLiteral("Picture")
                                                : QStringLiteral("Picture: ") + pageTitle.simplified();
    return EscapeText(text);
}

// The pictures of a text, each written as a file of the page beside the
// text's block: "<block>_<n>" with the extension of its format. A picture of
// another format than JPEG, PNG and GIF goes out as PNG; one that can't be
// read is left out.
struct TextPictureWriter {
    const QString& PageID;
    const QString& PageTitle;
    const QString& ControlID;
    const TRichTextDocument& Document;
    PageMade& Made;
    int Count = 0;

    QByteArray operator()(int itemNo)
    {
        const TRVItem& item = Document.Items[itemNo];
        QByteArray bytes = item.Data;
        const TPictureHeader header = ReadPictureHeader(bytes);
        if (header.Refusal != TPictureRefusal::None)
            return {};
        const char* extension = nullptr;
        switch (header.Format) {
        case TPictureFormat::Jpeg: extension = ".jpg"; break;
        case TPictureFormat::Png: extension = ".png"; break;
        case TPictureFormat::Gif: extension = ".gif"; break;
        default:
            bytes = SavePng(LoadPicture(bytes), 6);
            extension = ".png";
        }
        if (bytes.isEmpty())
            return {};
        const QString name = ControlID + QLatin1Char('_') + QString::number(++Count) + QLatin1String(extension);
        Made.Pictures.push_back({PageID == kHome ? name : PageID + QLatin1Char('\\') + name, bytes, {}});
        QSize size = header.Size;
        if (item.Extra.Width > 0 && item.Extra.Height > 0)
            size = QSize(item.Extra.Width, item.Extra.Height);
        QString own = item.Extra.Alt.simplified();
        if (own.isEmpty())
            own = PictureNameAsText(item.Extra.FileName);
        return "<img src=\"" + name.toLatin1() + "\" alt=\"" + PictureAlt(own, PageTitle) + "\"" + SizeAttributes(size)
            + ">";
    }
};

// A rich-text fragment as it goes into the page. Heading and text that
// cannot be read throw; a navigation bar that cannot be read is left out.
// The pictures of a text block are written beside the page.
struct TextBlockOf {
    const QString& PageTitle;
    const QString& ControlID;
    PageMade& Made;
};

QByteArray RichTextHtml(const PageMaking& making, const QByteArray& bytes, int kind, const TLinkContext& links,
                        const TextBlockOf* block = nullptr)
{
    if (bytes.isEmpty())
        return {};
    // The navigation bar may gain a style when its own entry is unlinked:
    // each page gets a fresh copy of the prepared sheet.
    TRVStyle navSheet;
    const TRVStyle* sheet = &making.TextStyle;
    if (kind == rkHeading) {
        sheet = &making.HeadingStyle;
    } else if (kind == rkNavigationBar) {
        navSheet = making.TextStyle;
        sheet = &navSheet;
    }
    TRichTextDocument doc(sheet);
    TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!doc.LoadRVFFromStream(stream)) {
        if (kind == rkNavigationBar)
            return {};  // a page without its bar is better than no page
        throw EConvertError("rich text cannot be read");
    }
    if (kind == rkNavigationBar)
        UnlinkPage(doc, navSheet, links.HtmlPageID);
    const TFragmentKind fragment = kind == rkHeading ? fkHeading : kind == rkNavigationBar ? fkNavigationBar : fkText;
    TRVWritePictureEvent pictures;
    if (block)
        pictures = TextPictureWriter{links.HtmlPageID, block->PageTitle, block->ControlID, doc, block->Made};
    const QByteArray html = RichTextFragment(doc, fragment, links, pictures);
    if (kind != rkHeading || html.isEmpty())
        return html;
    // The level is the size of the heading's first item (h1 to h3), whatever
    // its emphasis.
    const int level = doc.ItemCount() > 0 ? std::clamp(HeadingSizeOf(doc.Items[0].StyleNo) + 1, 1, 3) : 1;
    const QByteArray n = QByteArray::number(level);
    return "<h" + n + ">" + html + "</h" + n + ">";
}

// One entry of a column; a block that cannot be read throws.
QByteArray BlockHtml(const PageMaking& making, const QString& pageID, const QString& pageTitle, const BlockSource& block,
                     PageMade& made)
{
    // Block numbers name folders and files: digits only.
    if (!IsBlockNumber(block.ControlID))
        return {};
    TLinkContext links{pageID, making.LinkToIndexFiles};
    switch (block.Type) {
    case ctHeading:
        return RichTextHtml(making, block.RichText, rkHeading, links);
    case ctText: {
        const TextBlockOf text{pageTitle, block.ControlID, made};
        return "<div class=\"text\">\n" + RichTextHtml(making, block.RichText, rkText, links, &text) + "</div>";
    }
    case ctPicture: {
        if (block.Picture.isEmpty() || !block.PictureBytes)
            return {};
        const QString target = block.ControlID + QStringLiteral(".jpg");
        made.Pictures.push_back({pageID == kHome ? target : pageID + QLatin1Char('\\') + target, block.PictureBytes, {}});
        const char* cls = block.Align == palLeft ? "p_left" : block.Align == palRight ? "p_right" : "p_center";
        const QSize size = block.PictureBytes ? ReadPictureHeader(*block.PictureBytes).Size : QSize();
        return QByteArray("<p class=\"") + cls + "\"><img src=\"" + target.toLatin1() + "\" alt=\""
            + PictureAlt(block.Alt, pageTitle) + "\"" + SizeAttributes(size) + "></p>";
    }
    default:
        return {};
    }
}

} // namespace

// Everything one page is made from, read from the store on the thread that
// owns the file layer: making the page from it needs no store.
struct TPageSource {
    QString PageID;
    bool Published = false;
    QString Title;
    QString Summary;
    int Layout = plsTwoColumn;
    std::vector<ColumnSource> Columns;
    std::unique_ptr<TXmlDocument> Document;  // for the published mark
    // Made from what could be read of a damaged document: never marked
    // published, so that the damaged document is not written over.
    bool Salvaged = false;
    // The print of the document as read, for a publish that marks the page
    // published once the server holds it.
    QByteArray Print;
};

namespace {

// The page's title, never empty: a title element must say something.
QByteArray PageTitle(const PageMaking& making, const TPageSource& page)
{
    QByteArray title = EscapeText(page.Title);
    if (title.isEmpty())
        title = EscapeText(making.WebsiteName);
    return title.isEmpty() ? "Page " + page.PageID.toLatin1() : title;
}

PageMade MakePage(const PageMaking& making, const TPageSource& page)
{
    PageMade made;
    const bool home = page.PageID == kHome;
    const QByteArray up = home ? QByteArray() : QByteArray("../");
    const QByteArray title = PageTitle(making, page);
    // The summary holds the page's headings; a page without any is
    // described by its title.
    QByteArray description = EscapeText(page.Summary);
    if (description.isEmpty())
        description = title;
    QByteArray& html = made.Html;
    html += QByteArray(kDocType) + "\n<html lang=\"" + making.Language + "\">\n<head>\n";
    html += "<meta charset=\"utf-8\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>" + title + "</title>\n";
    html += "<meta name=\"description\" content=\"" + description + "\">\n";
    // No icon of its own: a browser then asks for none (a "favicon.ico"
    // that is not there would be an error on every page).
    html += "<link rel=\"icon\" href=\"data:,\">\n";
    html += "<link rel=\"stylesheet\" href=\"" + up + "candy.css\">\n</head>\n";
    html += "<body>\n\n";
    // The banner carries the website's name as pixels only.
    QByteArray bannerAlt = EscapeText(making.WebsiteName);
    if (bannerAlt.isEmpty())
        bannerAlt = "Banner";
    html += "<header class=\"banner\"><img class=\"banner\" src=\"" + up + "Header.jpg\" alt=\"" + bannerAlt + "\""
        + SizeAttributes(making.BannerSize) + "></header>\n";
    html += "\n<!-- body fixed container -->\n";
    html += "<div class=\"body\">\n\n";
    html += "<nav class=\"cell\">\n<div class=\"nav\">\n";
    html += RichTextHtml(making, making.NavBar, rkNavigationBar, TLinkContext{page.PageID, making.LinkToIndexFiles});
    html += "</div>\n</nav>\n";
    html += "<div class=\"columns\">\n";
    bool mainWritten = false;
    for (const ColumnSource& column : page.Columns) {
        const bool main = column.Code == ccMain;
        // A page has one main part; a second main column (which the editor
        // never writes) is a column all the same.
        const QByteArray cell = main ? (mainWritten ? "div" : "main") : "aside";
        mainWritten = mainWritten || main;
        html += main ? "\n<!-- main column -->\n<" + cell + " class=\"cell\">\n<div class=\"main\">\n"
                     : "\n<!-- side column -->\n<" + cell + " class=\"cell\">\n<div class=\"side\">\n";
        for (size_t i = 0; i < column.Blocks.size(); ++i) {
            // Each block is made apart and added whole: one that cannot be
            // read is left out, and named, and the page around it stays
            // complete.
            const BlockSource& block = column.Blocks[i];
            const auto leftOut = [&](const QString& why) {
                made.LeftOut << BlockNamed(block.Type, column.Code, page.Layout == plsOneColumn, int(i)) + u' ' + why;
            };
            const size_t pictures = made.Pictures.size();
            if (!block.LeftOut.isEmpty()) {
                leftOut(block.LeftOut);
            } else {
                try {
                    html += BlockHtml(making, page.PageID, page.Title, block, made);
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const std::exception&) {
                    made.Pictures.resize(pictures);
                    leftOut(kBlockDamaged);
                }
            }
            html += "\n";
        }
        html += "</div>\n</" + cell + ">\n" + (main ? "<!-- end main column -->\n\n" : "<!-- end side column -->\n");
    }
    html += "</div>\n</div>\n<!-- end body fixed container -->\n\n";
    html += QByteArray("<footer><div class=\"powered\"><a href=\"") + kVendorMadeWithAddress
        + "\">Made with Kavro</a></div></footer>\n\n";
    html += "<div style=\"height:100px;\"> &nbsp;</div>\n</body>\n</html>";
    return made;
}

} // namespace

// A page on its way through a run: read from the store on the calling
// thread, made (and, for a disk folder, written) by a worker, then written
// into the store or accounted for by the calling thread in the order read.
struct PageJob {
    std::unique_ptr<TPageSource> Page;
    PageMade Made;
    // A publishing run's page document marked published, saved once the
    // page's files are in place.
    std::optional<QByteArray> PublishedDocument;
    // Where the lines that name the blocks left out go in the run's list:
    // after the lines that were listed while pages were read, up to this
    // one; the lines of the pages taken before it come before it too.
    qsizetype LeftOutAt = 0;
    // A disk folder's files as written, relative to it, or the file that
    // could not be written (also the page, when making it failed) and why.
    QStringList Files;
    QString Failed;
    QString Why;
};

namespace {

QString IndexFile(const QString& pageID)
{
    return pageID == kHome ? QStringLiteral("index.html") : pageID + QStringLiteral("\\index.html");
}

// Everything a page needs that takes no store: the HTML, the page document
// marked published and, into a disk folder, the files themselves. Any
// thread may run it.
void MakeJob(const PageMaking& making, const TDiskSiteFolder* disk, bool markPublished, PageJob& job)
{
    TPageSource& page = *job.Page;
    try {
        job.Made = MakePage(making, page);
        // A page made from less than it holds is never marked published:
        // each publish makes it again, and says so again, until it is
        // mended.
        if (markPublished && !page.Salvaged && job.Made.LeftOut.isEmpty()) {
            page.Document->DocumentElement()->SetFlag(Name("Published"), true);
            job.PublishedDocument = page.Document->SaveToBytes();
        }
        // What the page was made from goes here, not on the thread that
        // reads and writes the store, which takes only the page's number
        // from now on.
        page.Document.reset();
        page.Columns.clear();
    } catch (const std::bad_alloc&) {
        job.Failed = IndexFile(page.PageID);
        job.Why = QStringLiteral("there is not enough memory");
        return;
    } catch (const std::exception&) {
        job.Failed = IndexFile(page.PageID);
        job.Why = QStringLiteral("the page could not be made of what the website file holds");
        return;
    }
    if (!disk)
        return;
    for (const auto& [target, bytes, unread] : job.Made.Pictures) {
        if (!bytes) {
            job.Failed = target;
            job.Why = unread;
            return;
        }
        if (!disk->Write(target, *bytes, &job.Why)) {
            job.Failed = target;
            return;
        }
        job.Files.append(target);
    }
    const QString index = IndexFile(page.PageID);
    if (!disk->Write(index, job.Made.Html, &job.Why)) {
        job.Failed = index;
        return;
    }
    job.Files.append(index);
}

using PageGroup = std::vector<std::unique_ptr<PageJob>>;

// Workers that make pages in groups while the calling thread reads the
// next group from the store and writes the one made before. A group is
// handed over and taken back whole, in order: waking a thread costs more
// than making a page, so it happens about once a group, and the thread
// that waits for a group makes its pages not yet begun itself.
class PageWorkers {
public:
    PageWorkers(int threads, std::function<void(PageJob&)> make)
        : make_(std::move(make))
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { Work(); });
    }
    ~PageWorkers()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    PageWorkers(const PageWorkers&) = delete;
    PageWorkers& operator=(const PageWorkers&) = delete;

    void Submit(PageGroup group)
    {
        if (group.empty())
            return;
        {
            std::lock_guard lock(mutex_);
            groups_.push_back(std::make_unique<Group>(std::move(group)));
        }
        work_.notify_all();
    }

    size_t Groups() const { return groups_.size(); }  // the calling thread's own count

    // The oldest group handed over, made; empty when none is left.
    PageGroup Take()
    {
        std::unique_lock lock(mutex_);
        if (groups_.empty())
            return {};
        Group& group = *groups_.front();
        lock.unlock();
        for (size_t i; (i = group.Next.fetch_add(1)) < group.Jobs.size();)
            MakeOne(group, i);
        lock.lock();
        made_.wait(lock, [&] { return group.Done == group.Jobs.size(); });
        PageGroup jobs = std::move(group.Jobs);
        groups_.pop_front();
        return jobs;
    }

private:
    struct Group {
        explicit Group(PageGroup jobs) : Jobs(std::move(jobs)) {}
        PageGroup Jobs;
        std::atomic<size_t> Next{0};  // the first page no one has begun
        size_t Done = 0;              // under the mutex
    };

    void MakeOne(Group& group, size_t i)
    {
        make_(*group.Jobs[i]);
        std::lock_guard lock(mutex_);
        if (++group.Done == group.Jobs.size())
            made_.notify_all();
    }

    void Work()
    {
        for (;;) {
            Group* group = nullptr;
            size_t i = 0;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [&] {
                    if (closed_)
                        return true;
                    for (const std::unique_ptr<Group>& g : groups_)
                        if (g->Next < g->Jobs.size()) {
                            group = g.get();
                            return true;
                        }
                    return false;
                });
                if (closed_)
                    return;
                // Once the last page is begun the group may go at any time.
                i = group->Next.fetch_add(1);
                if (i >= group->Jobs.size())
                    continue;
            }
            MakeOne(*group, i);
        }
    }

    std::function<void(PageJob&)> make_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable work_, made_;
    std::deque<std::unique_ptr<Group>> groups_;
    bool closed_ = false;
};

// The pages written into the website in one change of it: few enough to
// hold in memory, many enough that the directory pages they change are
// mostly written once for all of them.
constexpr size_t kPagesWrittenTogether = 128;
constexpr qsizetype kBytesWrittenTogether = 16 * 1024 * 1024;

// Threads that make pages; 1 makes them on the calling thread.
int PageThreadCount(int asked, qsizetype pages)
{
    // The calling thread reads and writes the store; the others make pages.
    const int threads = asked > 0 ? asked : std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 8);
    return int(std::min<qsizetype>(threads, pages));
}

} // namespace

struct TSiteGenerator::Run {
    QString Folder;                       // the container folder written to
    // Pages made and waiting to be written into the container together.
    std::vector<std::unique_ptr<PageJob>> Pending;
    qsizetype PendingBytes = 0;
    const TDiskSiteFolder* Disk = nullptr; // or the disk folder
    TGeneratedSite* Site = nullptr;        // or the files handed to an upload
    bool RegenerateAll = false;
    bool MarkPublished = false;
    PageMaking Making;
    bool Failed = false;
    TGenerateResult Result;
    // The lines put into Result.LeftOut by the pages taken so far.
    qsizetype LeftOutInserted = 0;
    QSet<QString> Folders;                // Result.Folders, for look-ups
};

TSiteGenerator::TSiteGenerator(TGeneratorContext context)
    : context_(std::move(context))
{
}

QByteArray TSiteGenerator::ColorToHtml(TColor colour)
{
    return RVColorToHtml(colour);
}

QString TSiteGenerator::HtmlFolder(const QString& websiteID)
{
    return website::HtmlFolder(websiteID);
}

void TSiteGenerator::Fail(Run& run, const QString& message)
{
    run.Failed = true;
    if (!message.isEmpty() && context_.ShowMessage)
        context_.ShowMessage(message);
}

void TSiteGenerator::Written(Run& run, const QString& relative)
{
    run.Result.Files.append(relative);
    const qsizetype sep = relative.lastIndexOf(QLatin1Char('\\'));
    if (sep > 0 && !run.Folders.contains(relative.left(sep))) {
        run.Folders.insert(relative.left(sep));
        run.Result.Folders.append(relative.left(sep));
    }
}

bool TSiteGenerator::SaveOutput(Run& run, const QByteArray& bytes, const QString& relative)
{
    if (run.Site) {
        QString why;
        if (!run.Site->Add(relative, bytes, &why)) {
            Fail(run, WriteFailed(run.Site->PathOf(relative), why));
            return false;
        }
        Written(run, relative);
        return true;
    }
    if (run.Disk) {
        QString why;
        if (!run.Disk->Write(relative, bytes, &why)) {
            Fail(run, WriteFailed(run.Disk->PathOf(relative), why));
            return false;
        }
        Written(run, relative);
        return true;
    }
    const QString path = run.Folder + QLatin1Char('\\') + relative;
    TMemoryStream stream;
    Append(stream, bytes);
    if (const TIFileMessage saved = context_.Files->Save(stream, path); !saved.Done()) {
        Fail(run, WriteFailed(path, saved.Text));
        return false;
    }
    Written(run, relative);
    return true;
}

TGenerateResult TSiteGenerator::RegenerateSite(bool regenerateAll, bool markPublished)
{
    Run run;
    run.Folder = HtmlFolder(context_.WebsiteID);
    return Generate(run, regenerateAll, markPublished);
}

TGenerateResult TSiteGenerator::GenerateForUpload(bool regenerateAll, TGeneratedSite& site)
{
    site.Clear();
    Run run;
    run.Folder = HtmlFolder(context_.WebsiteID);
    run.Site = &site;
    // A generated folder an older version left in the website file holds
    // pages it marked published before they went: every page is made
    // again (the server is sent only what it does not hold), and the
    // folder goes once the site is on the server.
    if (context_.Files && context_.Files->DirExists(run.Folder))
        regenerateAll = true;
    TGenerateResult result = Generate(run, regenerateAll, false);
    site.LeftOut = result.LeftOut;
    if (result.Ok) {
        site.Complete = true;
        site.ThemeID = context_.ThemeID;
    }
    return result;
}

TGenerateResult TSiteGenerator::Generate(Run& run, bool regenerateAll, bool markPublished)
{
    run.Result.Folder = run.Folder;
    if (!context_.Files || !IsBlockNumber(context_.WebsiteID))
        return run.Result;
    run.MarkPublished = markPublished;
    run.Making.TextStyle = context_.TextStyle;
    run.Making.HeadingStyle = context_.HeadingStyle;
    run.Making.LinkToIndexFiles = context_.LinkToIndexFiles;
    run.Making.Language = LanguageTag(context_.Language);
    run.Making.WebsiteName = context_.WebsiteName;

    const int theme = WriteStyleSheet(run);
    const int navBar = CheckNavBarModified(run);
    if (theme < 0 || navBar < 0 || run.Failed)
        return run.Result;

    PrepareTextStyleForHtml(run.Making.TextStyle);
    PrepareHeadingStyleForHtml(run.Making.HeadingStyle);
    // Every page shows the same navigation bar: it is read once a run. One
    // larger than any the editor shows is left out of the pages.
    if (const QString why = LoadNavBar(*context_.Files, context_.WebsiteID, run.Making.TextStyle, run.Making.NavBar);
        !why.isEmpty())
        run.Result.LeftOut.append(QStringLiteral("the navigation bar: it ") + why);
    // A changed theme reaches the pages only through the style sheet and
    // the banner, which every run writes; a changed navigation bar is in
    // every page.
    run.RegenerateAll = regenerateAll || navBar == 1;
    if (!WriteAllPages(run))
        return run.Result;

    // The change marks are cleared only by a publishing run that wrote
    // everything, so a failed run or an export leaves them for the next
    // publish.
    if (markPublished)
        ClearChangeMarks(*context_.Files, context_.WebsiteID, context_.ThemeID);
    run.Result.Ok = true;
    return run.Result;
}

int TSiteGenerator::WriteStyleSheet(Run& run)
{
    const QString& themeID = context_.ThemeID;
    // Without its theme the site has no style sheet and no banner: the run
    // stops, and says so, as an export or a publish that ended without a
    // word would look done.
    const auto themeNotFound = [&] {
        Fail(run, QStringLiteral("The site was not made: the website's theme could not be found in the website "
                                 "file.\r\n\r\nPlease choose a theme for the website (right-click the banner, "
                                 "then Choose Theme) and try again."));
        return -1;
    };
    // The theme number names a folder: a separator or ".." in it would
    // read from elsewhere.
    if (themeID.isEmpty() || themeID.contains(u'\\') || themeID.contains(u'/') || themeID.contains(QStringLiteral("..")))
        return themeNotFound();
    TIFileManager& files = *context_.Files;
    const QString docPath = ThemeDocumentPath(context_.WebsiteID, themeID);
    const QString bannerPath = ThemeBannerPath(context_.WebsiteID, themeID);
    if (!files.FileExists(docPath))
        return themeNotFound();

    QByteArray bytes;
    TXmlDocument doc;
    if (!LoadFile(files, docPath, readceiling::kThemeDocument, bytes) || (!bytes.isEmpty() && !doc.LoadFromBytes(bytes))) {
        Fail(run, QStringLiteral("Failed to load Theme ") + themeID + QStringLiteral("."));
        return -1;
    }
    const TXmlElement* root = doc.DocumentElement();
    const bool modified = root && root->GetFlag(QStringLiteral("Modified"));
    TThemeLook look;
    if (!bytes.isEmpty())
        ReadThemeLook(bytes, look);
    const TXmlElement* banner = root ? root->FindChild(QStringLiteral("Banner")) : nullptr;

    if (files.FileExists(bannerPath)) {
        QByteArray bannerBytes;
        // The banner the site's Header.jpg is made from: say why it could not be had.
        const QString unread = ReadFile(files, bannerPath, readceiling::kBanner, bannerBytes);
        if (!unread.isEmpty()) {
            Fail(run, WriteFailed(run.Folder + QStringLiteral("\\Header.jpg"), unread));
            return -1;
        }
        bannerBytes = SiteBanner(bannerBytes);
        if (!SaveOutput(run, bannerBytes, QStringLiteral("Header.jpg")))
            return -1;
        run.Making.BannerSize = ReadPictureHeader(bannerBytes).Size;
    }
    // The page shows the banner at the theme's size.
    const QByteArray bannerWidth = BannerSize(banner, "Width"), bannerHeight = BannerSize(banner, "Height");
    if (!bannerWidth.isEmpty() && !bannerHeight.isEmpty())
        run.Making.BannerSize = QSize(bannerWidth.toInt(), bannerHeight.toInt());

    auto colour = [](TColor c) { return ColorToHtml(c); };
    const TSiteColours colours = SiteColours(look);
    QByteArray css;
    css += "body {margin-left:0;margin-top:0;margin-right:0;background-color:" + colour(look.PageAreaColor) + ";}\n\n";
    css += "A:link {color:#1A66C5}\n";
    css += "A:visited {color:purple}\n";
    css += "A:active {color:" + colour(colours.Active) + "}\n";
    css += "h1,h2,h3 {\n";
    css += "font-family:verdana,sans-serif;\nline-height:1.4em;\n";
    css += "background-color:white;\n";
    css += "margin:0px 0px 11px 0px;\n";
    css += "padding:0px 0px 0px 0px;}\n\n";
    css += "h1 {\nfont-size:120%;\nfont-weight:600;\ncolor:" + colour(look.HeadingColors[0]) + ";}\n\n";
    css += "h2 {\nfont-size:115%;\nfont-weight:600;\ncolor:" + colour(look.HeadingColors[1]) + ";}\n\n";
    css += "h3 {\nfont-size:100%;\nfont-weight:600;\ncolor:" + colour(look.HeadingColors[2]) + ";}\n\n";
    // The banner and the body are laid out as the tables of the pages of
    // before were: 762 pixels wide in the middle, the nav bar across the
    // body, the two columns side by side, sharing out the width the
    // columns leave as a table does.
    css += "header.banner {\ndisplay:table;\nwidth:762px;\nmargin:0px auto;}\n\n";
    css += "DIV.body {\n";
    css += "box-sizing:border-box;\nwidth:762px;\nmargin:0px auto;\nbackground-color:#ffffff;\n";
    css += "border:1px solid " + colour(look.InnerBorderColor) + ";}\n\n";
    css += "DIV.columns {\ndisplay:table;\nwidth:100%;\nborder-spacing:0px;}\n\n";
    css += "nav.cell {\ndisplay:flow-root;}\n\n";
    css += "DIV.columns > .cell {\ndisplay:table-cell;\nvertical-align:top;}\n\n";
    css += "nav.cell, DIV.columns > .cell {\n";
    css += "font-family:verdana,sans-serif;\n";
    css += "font-size:smaller;\n";
    css += "line-height:1.4em;\n";
    css += "background-color:white;\n";
    css += "border-width:0px;}\n\n";
    css += "DIV.nav {\n";
    css += "margin:5px 13px 8px 13px;\n";
    css += "padding:0px 0px 10px 0px;\n";
    css += "border-bottom:1px solid " + colour(context_.HeadingSeparatorColor) + ";}\n\n";
    css += "DIV.main {\n";
    css += "width:510px;\n";
    css += "margin:5px 0px 5px 13px;}\n\n";
    css += "DIV.side {\n";
    css += "width:195px;\n";
    css += "margin:5px 13px 5px 25px;}\n\n";
    css += "DIV.text {\n";
    css += "margin:0px 0px 12px 0px;}\n\n";
    css += "DIV.powered {\n";
    css += "font-family:verdana,sans-serif;\nfont-size:70%;\n";
    css += QByteArray("text-align:center;\npadding:15px;\ndisplay:") + (context_.HideKavroLink ? "none" : "block") + ";}\n\n";
    // The made-with line stands on the page area, not on white.
    if (colours.MadeWithLink != colours.Link)
        css += "DIV.powered A:link {color:" + colour(colours.MadeWithLink) + "}\n\n";
    if (colours.MadeWithVisited != colours.Visited)
        css += "DIV.powered A:visited {color:" + colour(colours.MadeWithVisited) + "}\n\n";
    css += "P {\nmargin:0px 0px 0px 0px;}\n\n";
    css += "P.p_left {\ntext-align:left;}\n\n";
    css += "P.p_right {\ntext-align:right;}\n\n";
    css += "P.p_center {\ntext-align:center;}\n\n";
    css += "P.p_justify {\ntext-align:justify;}\n\n";
    // A picture alone on its line takes no more height than itself.
    css += "IMG {\nmargin:0px 0px 12px 0px;\nvertical-align:bottom;}\n\n";
    css += "IMG.banner {\ndisplay:block;\nmargin:0px;\n";
    css += "width:" + bannerWidth + "px;\nheight:" + bannerHeight + "px;}\n\n";
    // Narrower than the page, one column follows the width of the screen:
    // the side column below the main one, the text at the reader's size,
    // the banner and the pictures scaled down to fit.
    css += "@media (max-width:799px) {\n";
    css += "header.banner, DIV.body {\ndisplay:block;\nwidth:auto;}\n";
    css += "IMG.banner {\nwidth:100%;\nheight:auto;}\n";
    css += "DIV.columns, DIV.columns > .cell {\ndisplay:block;}\n";
    css += "nav.cell, DIV.columns > .cell {\nfont-size:100%;\noverflow-wrap:break-word;}\n";
    css += "DIV.main, DIV.side {\nwidth:auto;\nmargin:5px 13px 5px 13px;}\n";
    css += "IMG {\nmax-width:100%;\nheight:auto;}\n";
    css += "DIV.powered {\nfont-size:75%;}\n";
    css += "}\n";

    if (!SaveOutput(run, css, QStringLiteral("candy.css")))
        return -1;
    return modified ? 1 : 0;
}

int TSiteGenerator::CheckNavBarModified(Run& run)
{
    TIFileManager& files = *context_.Files;
    const QString path = website::NavBarDocumentPath(context_.WebsiteID);
    if (!files.FileExists(path)) {
        Fail(run, QStringLiteral("Cannot find the file. ") + path);
        return -1;
    }
    QByteArray bytes;
    if (!LoadFile(files, path, readceiling::kNavBarDocument, bytes)) {
        Fail(run, QStringLiteral("Failed to load NavBar."));
        return -1;
    }
    if (bytes.isEmpty())
        return 0;
    TXmlDocument doc;
    if (!doc.LoadFromBytes(bytes) || !doc.DocumentElement()) {
        Fail(run, QStringLiteral("Failed to load NavBar."));
        return -1;
    }
    return doc.DocumentElement()->GetFlag(QStringLiteral("Modified")) ? 1 : 0;
}

bool TSiteGenerator::WriteAllPages(Run& run)
{
    TIFileManager& files = *context_.Files;
    TPageStates* states = context_.PageStates;
    // A run that writes only the waiting pages looks at those the states
    // name; any other run lists every page folder.
    QStringList pages;
    const bool listing = !states || run.RegenerateAll || !states->Candidates(files, context_.WebsiteID, pages);
    if (listing) {
        QStringList folders;
        files.FindFolders(website::PagePrefix(context_.WebsiteID) + QLatin1Char('*'), QString(), folders);
        for (const QString& folder : folders) {
            // Only a page number names a page folder of the site.
            if (IsBlockNumber(folder.mid(1)))
                pages.append(folder.mid(1));
            else
                run.Result.LeftOut.append(QStringLiteral("page \"") + folder.mid(1)
                                          + QStringLiteral("\": its name is not a page number"));
        }
    }
    if (states)
        states->Begin(listing);
    const bool done = WritePages(run, pages);
    if (done && states)
        states->Settle(files, context_.WebsiteID);
    return done;
}

bool TSiteGenerator::WritePages(Run& run, const QStringList& pages)
{
    TIFileManager& files = *context_.Files;
    TPageStates* states = context_.PageStates;
    const TDiskSiteFolder* disk = run.Disk;
    const bool markPublished = run.MarkPublished;
    const PageMaking& making = run.Making;
    auto make = [&making, disk, markPublished](PageJob& job) { MakeJob(making, disk, markPublished, job); };
    // One page is made on this thread: starting workers would cost more.
    const int threads = PageThreadCount(context_.PageThreads, pages.size());
    std::optional<PageWorkers> workers;
    if (threads > 1)
        workers.emplace(threads, make);
    auto takeGroup = [&] {
        for (std::unique_ptr<PageJob>& made : workers->Take())
            if (!TakeJob(run, std::move(made)))
                return false;
        return true;
    };
    PageGroup group;
    for (const QString& pageID : pages) {
        auto job = std::make_unique<PageJob>();
        job->Page = std::make_unique<TPageSource>();
        TPageSource& page = *job->Page;
        const PageRead read = ReadPage(run, pageID, page);
        if (states) {
            const bool exists = read != prMissing || files.DirExists(website::PageFolder(context_.WebsiteID, pageID));
            states->Note(pageID, exists, read == prRead && !page.Published && !run.MarkPublished);
        }
        if (read != prRead)
            continue;
        job->LeftOutAt = run.Result.LeftOut.size() - run.LeftOutInserted;
        if (!workers) {
            make(*job);
            if (!TakeJob(run, std::move(job)))
                return false;
            continue;
        }
        group.push_back(std::move(job));
        if (group.size() < kPagesWrittenTogether)
            continue;
        // The group read before this one is made meanwhile: it is written
        // while the workers make this one.
        workers->Submit(std::move(group));
        group.clear();
        if (workers->Groups() > 1 && !takeGroup())
            return false;
    }
    if (workers) {
        workers->Submit(std::move(group));
        while (workers->Groups() > 0)
            if (!takeGroup())
                return false;
    }
    return WritePending(run);
}

TSiteGenerator::PageRead TSiteGenerator::ReadPage(Run& run, const QString& pageID, TPageSource& page)
{
    TIFileManager& files = *context_.Files;
    QByteArray bytes;
    page.PageID = pageID;
    page.Document = std::make_unique<TXmlDocument>();
    // A page without a readable document is left out, and the run says why.
    QString why = kDocumentUnreadable;
    const DocumentRead read = LoadPageDocument(files, context_.WebsiteID, pageID, bytes, why);
    if (read == DocumentRead::Missing)
        return prMissing;
    if (read == DocumentRead::Refused) {
        run.Result.LeftOut.append(QStringLiteral("page ") + pageID + QStringLiteral(": ") + why);
        return prMissing;
    }
    if (!page.Document->LoadFromBytes(bytes) || !page.Document->DocumentElement()) {
        // A damaged document is read as the editor reads it: what stands
        // whole of it and the block folders that are there. Nothing is
        // written back; the editor keeps the damaged copy beside the page
        // when it next opens it.
        TSalvagedPage salvaged;
        if (!SalvageStoredPage(files, context_.WebsiteID, pageID, bytes, nullptr, salvaged)) {
            run.Result.LeftOut.append(QStringLiteral("page ") + pageID + QStringLiteral(": ") + why);
            return prMissing;
        }
        page.Document = std::make_unique<TXmlDocument>();
        WritePageDocument(salvaged.Data, *page.Document);
        page.Salvaged = true;
        run.Result.LeftOut.append(QStringLiteral("page ") + pageID + QStringLiteral(": ") + kDocumentSalvaged);
    }
    const TXmlElement& root = *page.Document->DocumentElement();
    page.Published = root.GetFlag(Name("Published"));
    if (page.Published && !run.RegenerateAll)
        return prSkipped;
    if (run.Site)
        page.Print = TGeneratedSite::DocumentPrint(bytes);
    const TXmlElement* titleElement = root.FindChild(Name("Title"));
    page.Title = titleElement ? titleElement->Text() : QString();
    const TXmlElement* summaryElement = root.FindChild(Name("Summary"));
    page.Summary = summaryElement ? summaryElement->Text() : QString();
    // A value the generator does not know takes the default, as the editor
    // shows such a page: two columns unless it says one.
    page.Layout = StrToIntDef(root.GetAttribute(Name("PageLayoutStyle")), plsTwoColumn) == plsOneColumn
        ? plsOneColumn
        : plsTwoColumn;
    for (int i = 0; i < root.ChildCount(); ++i) {
        const TXmlElement& column = *root.Child(i);
        if (column.Name() == u"MainColumn")
            ReadColumn(page, column, ccMain);
        else if (column.Name() == u"SideColumn")
            ReadColumn(page, column, ccSide);
    }
    return prRead;
}

void TSiteGenerator::ReadColumn(TPageSource& page, const TXmlElement& column, int columnCode)
{
    TIFileManager& files = *context_.Files;
    const QString& website = context_.WebsiteID;
    ColumnSource& read = page.Columns.emplace_back();
    read.Code = columnCode;
    for (int i = 0; i < column.ChildCount(); ++i) {
        const TXmlElement& entries = *column.Child(i);
        if (entries.Name() != u"Block")
            continue;
        for (int j = 0; j < entries.ChildCount(); ++j) {
            const TXmlElement& entry = *entries.Child(j);
            BlockSource& block = read.Blocks.emplace_back();
            // A kind that is no number is no kind the generator knows.
            block.Type = StrToIntDef(entry.GetAttribute(Name("ControlType")), 0);
            block.ControlID = entry.GetAttribute(Name("ControlID"));
            if (!IsBlockNumber(block.ControlID))
                continue;
            const QString settings = website::BlockDocumentPath(website, page.PageID, block.ControlID);
            if (block.Type == ctHeading || block.Type == ctText) {
                // A text that is stored but could not be read, or that is
                // gone, is named, not left out without a word.
                const QString path = website::BlockRichTextPath(website, page.PageID, block.ControlID);
                bool missing = false;
                const QString why = ReadFile(files, path, readceiling::kRichText, block.RichText, &missing);
                if (missing) {
                    if (!NeverStored(files, settings))
                        block.LeftOut = kBlockFileMissing;
                } else if (!why.isEmpty()) {
                    block.LeftOut = BlockFileUnread(path, why);
                }
                continue;
            }
            if (block.Type != ctPicture)
                continue;
            QByteArray bytes;
            bool missing = false;
            if (const QString why = ReadFile(files, settings, readceiling::kBlockDocument, bytes, &missing);
                !why.isEmpty()) {
                block.LeftOut = missing ? kBlockFileMissing : BlockFileUnread(settings, why);
                continue;
            }
            // Empty settings: a block whose first save never came.
            if (bytes.isEmpty())
                continue;
            TXmlDocument doc;
            if (!doc.LoadFromBytes(bytes) || !doc.DocumentElement()) {
                block.LeftOut = kBlockSettingsDamaged;
                continue;
            }
            // Left and right are the only alignments that are not the centre.
            block.Align = StrToIntDef(doc.DocumentElement()->GetAttribute(Name("PictureAlign")), palCenter);
            // Only a file in the block's own folder is a block's picture.
            QString source;
            if (page.Layout == plsTwoColumn && columnCode == ccSide)
                source = PictureDataFileName(&doc, picturedoc::kPictureSideColumn);
            else if (page.Layout == plsTwoColumn && columnCode == ccMain)
                source = PictureDataFileName(&doc, picturedoc::kPictureTwoColumn);
            else if (page.Layout == plsOneColumn && columnCode == ccMain)
                source = PictureDataFileName(&doc, picturedoc::kPictureOneColumn);
            if (source.isEmpty())
                continue;
            const QString path = website::BlockFolder(website, page.PageID, block.ControlID) + QLatin1Char('\\') + source;
            // The picture goes out as it was read here: the store is read on
            // this thread only.
            QByteArray picture;
            if (const QString why = ReadFile(files, path, readceiling::kPicture, picture, &missing); !why.isEmpty()) {
                block.LeftOut = missing ? kBlockFileMissing : BlockFileUnread(path, why);
                continue;
            }
            block.Picture = path;
            block.Alt = PictureDescription(&doc);
            block.PictureBytes = std::move(picture);
        }
    }
}

bool TSiteGenerator::TakeJob(Run& run, std::unique_ptr<PageJob> job)
{
    // The pages are taken in the order read: the lines of this one go
    // where its reading began, whatever was listed since.
    const QString& pageID = job->Page->PageID;
    qsizetype at = job->LeftOutAt + run.LeftOutInserted;
    for (const QString& line : std::as_const(job->Made.LeftOut))
        run.Result.LeftOut.insert(at++, QStringLiteral("page ") + pageID + QStringLiteral(": ") + line);
    run.LeftOutInserted += job->Made.LeftOut.size();
    // A page a publishing run could not mark still waits to be published.
    if (context_.PageStates && run.MarkPublished && !job->PublishedDocument && job->Failed.isEmpty())
        context_.PageStates->Note(pageID, true, true);
    if (run.Disk) {
        for (const QString& file : job->Files)
            Written(run, file);
        if (job->Failed.isEmpty())
            return true;
        Fail(run, WriteFailed(run.Disk->PathOf(job->Failed), job->Why));
        return false;
    }
    QString failed = job->Failed;
    QString why = job->Why;
    for (const auto& [target, bytes, unread] : job->Made.Pictures)
        if (failed.isEmpty() && !bytes) {
            failed = target;
            why = unread;
        }
    if (run.Site) {
        if (!failed.isEmpty()) {
            Fail(run, WriteFailed(run.Site->PathOf(failed), why));
            return false;
        }
        for (PictureMade& picture : job->Made.Pictures)
            if (!SaveOutput(run, *picture.Bytes, picture.Target))
                return false;
        if (!SaveOutput(run, job->Made.Html, IndexFile(job->Page->PageID)))
            return false;
        // A page made from less than it holds waits to be published.
        if (!job->Page->Salvaged && job->Made.LeftOut.isEmpty())
            run.Site->AddPage(job->Page->PageID, job->Page->Print);
        return true;
    }
    if (!failed.isEmpty()) {
        // The pages before it are written first, as a run one at a time
        // would have.
        if (WritePending(run))
            Fail(run, WriteFailed(run.Folder + QLatin1Char('\\') + failed, why));
        return false;
    }
    for (const PictureMade& picture : job->Made.Pictures)
        run.PendingBytes += picture.Bytes->size();
    run.PendingBytes += job->Made.Html.size();
    run.Pending.push_back(std::move(job));
    return run.Pending.size() < kPagesWrittenTogether && run.PendingBytes < kBytesWrittenTogether ? true
                                                                                                  : WritePending(run);
}

bool TSiteGenerator::WritePending(Run& run)
{
    QList<QPair<QString, QByteArray>> files, marks;
    QStringList written;
    for (const std::unique_ptr<PageJob>& job : run.Pending) {
        for (const PictureMade& picture : job->Made.Pictures) {
            files.append({run.Folder + QLatin1Char('\\') + picture.Target, *picture.Bytes});
            written.append(picture.Target);
        }
        const QString index = IndexFile(job->Page->PageID);
        files.append({run.Folder + QLatin1Char('\\') + index, job->Made.Html});
        written.append(index);
        if (job->PublishedDocument)
            marks.append({website::PageDocumentPath(context_.WebsiteID, job->Page->PageID), *job->PublishedDocument});
    }
    run.Pending.clear();
    run.PendingBytes = 0;
    if (files.isEmpty())
        return true;
    // A page is marked published only once its files are in place.
    TIFileMessage saved = context_.Files->SaveAll(files);
    if (saved.Status == fmsDone) {
        for (const QString& file : written)
            Written(run, file);
        if (!marks.isEmpty())
            saved = context_.Files->SaveAll(marks);
    }
    if (saved.Status == fmsDone)
        return true;
    Fail(run, QStringLiteral("Failed to write the file. ") + saved.Text + QLatin1Char('.'));
    return false;
}

TGenerateResult TSiteGenerator::ExportHtml(bool regenerateAll, const QString& diskFolder)
{
    TGenerateResult result;
    if (!context_.Files || !IsBlockNumber(context_.WebsiteID))
        return result;
    const QFileInfo target(QDir::cleanPath(diskFolder));
    const QString shown = QDir::toNativeSeparators(target.absoluteFilePath());
    const auto failed = [&](const QString& why) {
        if (context_.ShowMessage)
            context_.ShowMessage(QStringLiteral("Failed to export the website to ") + shown + QStringLiteral(": ")
                                 + why + QLatin1Char('.'));
        return result;
    };
    const QString parent = target.absolutePath();
    if (!QDir().mkpath(parent)) {
        // The folder's own error says why: a link that leads nowhere or
        // round in a circle, a file in the way, no permission.
        const QByteArray path = QFile::encodeName(parent);
        int error = ::mkdir(path.constData(), 0777) == 0 ? 0 : errno;
        struct stat there {};
        if (error == EEXIST || error == 0)
            error = ::stat(path.constData(), &there) != 0 ? errno : S_ISDIR(there.st_mode) ? EEXIST : ENOTDIR;
        return failed(QStringLiteral("the folder ") + QDir::toNativeSeparators(parent)
                      + QStringLiteral(" can't be made: ") + DiskRefusalWords(error));
    }
    // A link of that name is there too, even one that leads nowhere.
    if (target.exists() || target.isSymLink()) {
        if (context_.ShowMessage)
            context_.ShowMessage(QStringLiteral("The folder ") + shown + QStringLiteral(" already exists."));
        return result;
    }
    // The site is written into a private folder beside the target, which
    // takes the target's name once it is complete: a failed export leaves
    // nothing half-written.
    QTemporaryDir staging(parent + QStringLiteral("/.kavro-export-XXXXXX"));
    if (!staging.isValid())
        return failed(QStringLiteral("no folder can be made in ") + QDir::toNativeSeparators(parent)
                      + QStringLiteral(" (") + staging.errorString() + QLatin1Char(')'));
    const QString written = staging.path() + QStringLiteral("/site");
    const TDiskSiteFolder folder(written, target.absoluteFilePath());
    if (!folder.IsOpen())
        return failed(QStringLiteral("no folder can be made in ") + QDir::toNativeSeparators(parent)
                      + QStringLiteral(": ") + DiskRefusalWords(folder.Error()));
    Run run;
    run.Disk = &folder;
    result = Generate(run, regenerateAll, false);
    if (!result.Ok)
        return result;  // the run said why
    // Never over whatever took the name meanwhile.
    if (::renameat2(AT_FDCWD, QFile::encodeName(written).constData(), AT_FDCWD,
                    QFile::encodeName(target.absoluteFilePath()).constData(), RENAME_NOREPLACE)
        != 0) {
        result.Ok = false;
        return failed(DiskRefusalWords(errno));
    }
    result.Folder = target.absoluteFilePath();
    return result;
}

TUnpublished TSiteGenerator::Unpublished(TUnpublished known)
{
    if (!context_.Files)
        return known;
    TIFileManager& files = *context_.Files;
    const QString& website = context_.WebsiteID;
    // A flag of a document's root; none when the document can't be read.
    const auto flagOf = [&](const QString& path, const TReadCeiling& ceiling, const char* flag) -> std::optional<bool> {
        QByteArray bytes;
        TXmlDocument doc;
        if (!LoadFile(files, path, ceiling, bytes) || !doc.LoadFromBytes(bytes) || !doc.DocumentElement())
            return std::nullopt;
        return doc.DocumentElement()->GetFlag(Name(flag));
    };
    if (!known.Theme && !context_.ThemeID.isEmpty())
        known.Theme =
            flagOf(ThemeDocumentPath(website, context_.ThemeID), readceiling::kThemeDocument, "Modified").value_or(false);
    if (!known.Pages)
        known.Pages =
            flagOf(website::NavBarDocumentPath(website), readceiling::kNavBarDocument, "Modified").value_or(false);
    if (known.Pages)
        return known;
    QStringList pages;
    if (!context_.PageStates || !context_.PageStates->Candidates(files, website, pages)) {
        pages.clear();
        QStringList folders;
        files.FindFolders(website::PagePrefix(website) + QLatin1Char('*'), QString(), folders);
        for (const QString& folder : folders)
            if (IsBlockNumber(folder.mid(1)))
                pages.append(folder.mid(1));
    }
    // A page whose document can't be read is one no publish sends.
    known.Pages = std::any_of(pages.cbegin(), pages.cend(), [&](const QString& page) {
        return flagOf(website::PageDocumentPath(website, page), readceiling::kPageDocument, "Published") == false;
    });
    return known;
}

QString TSiteGenerator::ExportFolderFor(const QString& chosenFolder, const QString& websiteFile) const
{
    return ExportFolderPath(chosenFolder, websiteFile,
                            context_.Clock ? context_.Clock() : QDateTime::currentDateTime());
}

TGenerateResult Generate(const TGeneratorContext& context, bool regenerateAll)
{
    return TSiteGenerator(context).RegenerateSite(regenerateAll, true);
}

bool RecordPublished(TIFileManager& files, const QString& websiteID, const TGeneratedSite& site)
{
    if (!site.Complete)
        return true;
    // The marks go in groups: one change of the website a group, never the
    // documents of a large site in memory at once.
    constexpr qsizetype kMarksWrittenTogether = 256;
    QList<QPair<QString, QByteArray>> marks;
    bool written = true;
    const auto write = [&] {
        if (!marks.isEmpty() && files.SaveAll(marks).Status != fmsDone)
            written = false;
        marks.clear();
    };
    for (const TGeneratedSite::Page& page : site.Pages()) {
        const QString path = website::PageDocumentPath(websiteID, page.PageID);
        QByteArray bytes;
        TXmlDocument doc;
        // A document written since the run read it is not what went: its
        // page waits for the next publish.
        if (!LoadFile(files, path, readceiling::kPageDocument, bytes)
            || TGeneratedSite::DocumentPrint(bytes) != page.Print || !doc.LoadFromBytes(bytes)
            || !doc.DocumentElement() || doc.DocumentElement()->GetFlag(Name("Published")))
            continue;
        doc.DocumentElement()->SetFlag(Name("Published"), true);
        marks.append({path, doc.SaveToBytes()});
        if (marks.size() >= kMarksWrittenTogether)
            write();
    }
    write();
    if (!written)
        return false;
    // The change marks are cleared once every page is marked: a record that
    // failed leaves them for the next publish.
    ClearChangeMarks(files, websiteID, site.ThemeID);
    return true;
}

QString ExportFolderPath(const QString& chosenFolder, const QString& websiteFile, const QDateTime& time)
{
    return QDir(chosenFolder).filePath(QFileInfo(websiteFile).fileName() + QStringLiteral("-export-")
                                       + time.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")))
        + QLatin1Char('/');
}

} // namespace kavro
