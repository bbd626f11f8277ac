#include "publish/SiteGenerator.h"

#include "base/Stream.h"
#include "controls/PictureControl.h"
#include "model/PageDocument.h"
#include "model/ThemeLook.h"
#include "model/ValueText.h"
#include "model/VendorAddresses.h"
#include "model/WebsiteLayout.h"
#include "platform/richtext/RVHtmlWriter.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "publish/RichTextHtml.h"
#include "store/IFileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <fcntl.h>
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

QByteArray Bytes(const TMemoryStream& stream)
{
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Bytes().size()));
}

void Append(TMemoryStream& stream, const QByteArray& bytes)
{
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

// The whole file, or false when it does not exist or cannot be read.
bool LoadFile(TIFileManager& files, const QString& path, QByteArray& bytes)
{
    if (!files.FileExists(path))
        return false;
    TMemoryStream stream;
    if (files.Load(stream, path).Status != fmsDone)
        return false;
    bytes = Bytes(stream);
    return true;
}

// A page title in the page's character set (ISO 8859-1): markup characters
// as entities, the rest of Latin-1 as it is, every other code point as one
// numeric reference, control characters left out.
QByteArray EscapeTitle(const QString& title)
{
    QByteArray out;
    for (const char32_t c : title.toUcs4()) {
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'': out += "&apos;"; continue;
        default: break;
        }
        if (c < 32 || (c >= 127 && c < 160))
            continue;
        if (c < 256)
            out += char(c);
        else
            out += "&#" + QByteArray::number(uint(c)) + ";";
    }
    return out;
}

// A banner size goes into the style sheet as it stands, so only digits do.
QByteArray BannerSize(const TXmlElement* banner, const char* attribute)
{
    if (!banner)
        return {};
    const QString value = banner->GetAttribute(Name(attribute));
    return IsBlockNumber(value) ? value.toLatin1() : QByteArray();
}

const char kDocType[] = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                        "\"http://www.w3.org/TR/html4/loose.dtd\">";

} // namespace

struct TSiteGenerator::Run {
    QString Folder;  // the container folder written to
    bool RegenerateAll = false;
    bool MarkPublished = false;
    TRVStyle TextStyle;
    TRVStyle HeadingStyle;
    TLinkContext Links;
    bool Failed = false;
    TGenerateResult Result;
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
    return website::Folder(websiteID) + QStringLiteral("\\HTML");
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
    if (sep > 0 && !run.Result.Folders.contains(relative.left(sep)))
        run.Result.Folders.append(relative.left(sep));
}

bool TSiteGenerator::SaveOutput(Run& run, TMemoryStream& stream, const QString& relative)
{
    const QString path = run.Folder + QLatin1Char('\\') + relative;
    if (context_.Files->Save(stream, path).Status != fmsDone) {
        Fail(run, QStringLiteral("Failed to write the file. ") + path);
        return false;
    }
    Written(run, relative);
    return true;
}

bool TSiteGenerator::CopyOutput(Run& run, const QString& source, const QString& relative)
{
    const QString path = run.Folder + QLatin1Char('\\') + relative;
    // A copy reports only its failures to find the source; whether the
    // target is there says whether it worked.
    if (context_.Files->CopyFile(source, path).Status == fmsFailed || !context_.Files->FileExists(path)) {
        Fail(run, QStringLiteral("Failed to write the file. ") + path);
        return false;
    }
    Written(run, relative);
    return true;
}

TGenerateResult TSiteGenerator::RegenerateSite(bool regenerateAll, bool markPublished)
{
    return Generate(HtmlFolder(context_.WebsiteID), regenerateAll, markPublished);
}

TGenerateResult TSiteGenerator::Generate(const QString& folder, bool regenerateAll, bool markPublished)
{
    Run run;
    run.Folder = folder;
    run.Result.Folder = folder;
    if (!context_.Files || !IsBlockNumber(context_.WebsiteID))
        return run.Result;
    run.MarkPublished = markPublished;
    run.TextStyle = context_.TextStyle;
    run.HeadingStyle = context_.HeadingStyle;
    run.Links.LinkToIndexFiles = context_.LinkToIndexFiles;

    const int theme = WriteStyleSheet(run);
    const int navBar = CheckNavBarModified(run);
    if (theme < 0 || navBar < 0 || run.Failed)
        return run.Result;

    PrepareTextStyleForHtml(run.TextStyle);
    PrepareHeadingStyleForHtml(run.HeadingStyle);
    // A changed theme reaches the pages only through the style sheet and
    // the banner, which every run writes; a changed navigation bar is in
    // every page.
    run.RegenerateAll = regenerateAll || navBar == 1;
    if (!WriteAllPages(run))
        return run.Result;

    // The change marks are cleared only by a publishing run that wrote
    // everything, so a failed run or an export leaves them for the next
    // publish.
    if (markPublished) {
        TIFileManager& files = *context_.Files;
        const QString docs[] = {ThemeDocumentPath(context_.WebsiteID, context_.ThemeID),
                                website::NavBarDocumentPath(context_.WebsiteID)};
        for (const QString& path : docs) {
            QByteArray bytes;
            TXmlDocument doc;
            if (!LoadFile(files, path, bytes) || bytes.isEmpty() || !doc.LoadFromBytes(bytes)
                || !doc.DocumentElement() || !doc.DocumentElement()->GetFlag(QStringLiteral("Modified")))
                continue;
            doc.DocumentElement()->SetFlag(QStringLiteral("Modified"), false);
            TMemoryStream stream;
            doc.SaveToStream(stream);
            files.Save(stream, path);
        }
    }
    run.Result.Ok = true;
    return run.Result;
}

int TSiteGenerator::WriteStyleSheet(Run& run)
{
    const QString& themeID = context_.ThemeID;
    // The theme number names a folder: a separator or ".." in it would
    // read from elsewhere.
    if (themeID.isEmpty() || themeID.contains(u'\\') || themeID.contains(u'/') || themeID.contains(QStringLiteral("..")))
        return -1;
    TIFileManager& files = *context_.Files;
    const QString docPath = ThemeDocumentPath(context_.WebsiteID, themeID);
    const QString bannerPath = ThemeBannerPath(context_.WebsiteID, themeID);
    if (!files.FileExists(docPath))
        return -1;

    QByteArray bytes;
    TXmlDocument doc;
    if (!LoadFile(files, docPath, bytes) || (!bytes.isEmpty() && !doc.LoadFromBytes(bytes))) {
        Fail(run, QStringLiteral("Failed to load Theme ") + themeID + QStringLiteral("."));
        return -1;
    }
    const TXmlElement* root = doc.DocumentElement();
    const bool modified = root && root->GetFlag(QStringLiteral("Modified"));
    TThemeLook look;
    if (!bytes.isEmpty())
        ReadThemeLook(bytes, look);
    const TXmlElement* banner = root ? root->FindChild(QStringLiteral("Banner")) : nullptr;

    if (files.FileExists(bannerPath) && !CopyOutput(run, bannerPath, QStringLiteral("Header.jpg")))
        return -1;

    auto colour = [](TColor c) { return ColorToHtml(c); };
    QByteArray css;
    css += "body {margin-left:0;margin-top:0;margin-right:0;background-color:" + colour(look.PageAreaColor) + ";}\n\n";
    css += "A:link {color:#1A66C5}\n";
    css += "A:visited {color:purple}\n";
    css += "A:active {color:red}\n";
    css += "h1,h2,h3 {\n";
    css += "font-family:verdana,sans-serif;\nline-height:1.4em;\n";
    css += "background-color:white;\n";
    css += "margin:0px 0px 11px 0px;\n";
    css += "padding:0px 0px 0px 0px;}\n\n";
    css += "h1 {\nfont-size:120%;\nfont-weight:600;\ncolor:" + colour(look.HeadingColors[0]) + ";}\n\n";
    css += "h2 {\nfont-size:115%;\nfont-weight:600;\ncolor:" + colour(look.HeadingColors[1]) + ";}\n\n";
    css += "h3 {\nfont-size:100%;\nfont-weight:600;\ncolor:" + colour(look.HeadingColors[2]) + ";}\n\n";
    css += "TABLE.body {\n";
    css += "margin-top:0px;\n";
    css += "border:1px solid " + colour(look.InnerBorderColor) + ";}\n\n";
    css += "TABLE.body td {\n";
    css += "font-family:verdana,sans-serif;\n";
    css += "font-size:smaller;\n";
    css += "line-height:1.4em;\n";
    css += "background-color:white;\n";
    css += "border-width:0px;}\n\n";
    css += "DIV.nav {\n";
    css += "margin:5px 13px 8px 13px;\n";
    css += "padding:0px 0px 10px 0px;\n";
    // Stored peers and themes were made against this exact text, quirks
    // (no semicolon here, two after DIV.main's margin) included.
    css += "border-bottom:1px solid " + colour(context_.HeadingSeparatorColor) + "}\n\n";
    css += "DIV.main {\n";
    css += "width:510px;\n";
    css += "margin:5px 0px 5px 13px;;}\n\n";
    css += "DIV.side {\n";
    css += "width:195px;\n";
    css += "margin:5px 13px 5px 25px;}\n\n";
    css += "DIV.text {\n";
    css += "margin:0px 0px 12px 0px;}\n\n";
    css += "DIV.powered {\n";
    css += "font-family:verdana,sans-serif;\nfont-size:70%;\n";
    css += QByteArray("text-align:center;\npadding:15px;\ndisplay:") + (context_.HideKavroLink ? "none" : "block") + ";}\n\n";
    css += "P {\nmargin:0px 0px 0px 0px;}\n\n";
    css += "P.p_left {\ntext-align:left;}\n\n";
    css += "P.p_right {\ntext-align:right;}\n\n";
    css += "P.p_center {\ntext-align:center;}\n\n";
    css += "IMG {\nmargin:0px 0px 12px 0px;}\n\n";
    css += "IMG.banner {\nmargin:0px;\n";
    css += "width:" + BannerSize(banner, "Width") + "px;\nheight:" + BannerSize(banner, "Height") + "px;}\n\n";

    TMemoryStream stream;
    Append(stream, css);
    if (!SaveOutput(run, stream, QStringLiteral("candy.css")))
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
    if (!LoadFile(files, path, bytes)) {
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
    QStringList folders;
    context_.Files->FindFolders(website::PagePrefix(context_.WebsiteID) + QLatin1Char('*'), QString(), folders);
    for (const QString& folder : folders) {
        const QString pageID = folder.mid(1);
        // Only a page number names a page folder of the site.
        if (!IsBlockNumber(pageID))
            continue;
        if (!WritePageHtml(run, pageID))
            return false;
    }
    return true;
}

bool TSiteGenerator::WritePageHtml(Run& run, const QString& pageID)
{
    run.Links.HtmlPageID = pageID;
    TIFileManager& files = *context_.Files;
    const QString docPath = website::PageDocumentPath(context_.WebsiteID, pageID);
    QByteArray bytes;
    TXmlDocument doc;
    if (!LoadFile(files, docPath, bytes) || !doc.LoadFromBytes(bytes) || !doc.DocumentElement())
        return true;  // a page without a readable document is left out
    TXmlElement& root = *doc.DocumentElement();
    const bool published = root.GetFlag(Name("Published"));
    const TXmlElement* titleElement = root.FindChild(Name("Title"));
    const QString title = titleElement ? titleElement->Text() : QString();
    // A value the generator does not know takes the default, as the editor
    // shows such a page: two columns unless it says one.
    const int layout = StrToIntDef(root.GetAttribute(Name("PageLayoutStyle")), plsTwoColumn) == plsOneColumn
        ? plsOneColumn
        : plsTwoColumn;
    if (published && !run.RegenerateAll)
        return true;

    const bool home = pageID == kHome;
    const QByteArray up = home ? QByteArray() : QByteArray("../");
    TMemoryStream page;
    Append(page, QByteArray(kDocType) + "\n<html>\n<head>");
    Append(page, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n");
    Append(page, "<title>" + EscapeTitle(title) + "</title>\n");
    Append(page, "<link rel=\"STYLESHEET\" type=\"text/css\" href=\"" + up + "candy.css\" title=\"Kavro\"></head>\n");
    Append(page, "<body>\n\n");
    Append(page, "<table width=\"762\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\">\n");
    Append(page, "<tr><td><img class=\"banner\" src=\"" + up + "Header.jpg\" alt=\"\"></td></tr></table>\n");
    Append(page, "\n<!-- body fixed container -->\n");
    Append(page, "<table class=\"body\" width=\"762\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\" "
                 "bgcolor=\"#ffffff\">\n\n");
    Append(page, "<tr>\n<td colspan=\"2\">\n<div class=\"nav\">\n");
    WriteRichText(run, page, website::NavBarRichTextPath(context_.WebsiteID), rkNavigationBar);
    Append(page, "</div>\n</td>\n</tr>\n");
    Append(page, "<tr valign=\"top\">\n");
    for (int i = 0; i < root.ChildCount(); ++i) {
        const TXmlElement& column = *root.Child(i);
        if (column.Name() == u"MainColumn") {
            Append(page, "\n<!-- main column -->\n<td>\n<div class=\"main\">\n");
            WriteColumn(run, page, column, layout, ccMain);
            Append(page, "</div>\n</td>\n<!-- end main column -->\n\n");
        } else if (column.Name() == u"SideColumn") {
            Append(page, "\n<!-- side column -->\n<td>\n<div class=\"side\">\n");
            WriteColumn(run, page, column, layout, ccSide);
            Append(page, "</div>\n</td>\n<!-- end side column -->\n");
        }
    }
    if (run.Failed)
        return false;
    Append(page, "</tr>\n</table>\n<!-- end body fixed container -->\n\n");
    Append(page, QByteArray("<div class=\"powered\"><a href=\"") + kVendorMadeWithAddress + "\">Made with Kavro</a></div>\n\n");
    Append(page, "<div style=\"height:100px;\"> &nbsp;</div>\n</body>\n</html>");

    if (!SaveOutput(run, page, home ? QStringLiteral("index.html") : pageID + QStringLiteral("\\index.html")))
        return false;
    if (run.MarkPublished) {
        root.SetFlag(Name("Published"), true);
        TMemoryStream stream;
        doc.SaveToStream(stream);
        if (files.Save(stream, docPath).Status != fmsDone) {
            Fail(run, QStringLiteral("Failed to write the file. ") + docPath);
            return false;
        }
    }
    return true;
}

void TSiteGenerator::WriteColumn(Run& run, TMemoryStream& page, const TXmlElement& column, int layoutStyle,
                                 int columnCode)
{
    for (int i = 0; i < column.ChildCount(); ++i) {
        const TXmlElement& block = *column.Child(i);
        if (block.Name() != u"Block")
            continue;
        for (int j = 0; j < block.ChildCount(); ++j) {
            const TXmlElement& entry = *block.Child(j);
            // A kind that is no number is no kind the generator knows.
            const int type = StrToIntDef(entry.GetAttribute(Name("ControlType")), 0);
            const QString controlID = entry.GetAttribute(Name("ControlID"));
            // Each block is made apart and added whole: one that cannot be
            // read is left out, and the page around it stays complete.
            TMemoryStream html;
            try {
                WriteBlock(run, html, type, controlID, layoutStyle, columnCode);
            } catch (const std::exception&) {
                html.Clear();
            }
            if (run.Failed)
                return;
            Append(page, Bytes(html));
            Append(page, "\n");
        }
    }
}

void TSiteGenerator::WriteBlock(Run& run, TMemoryStream& html, int type, const QString& controlID, int layoutStyle,
                                int columnCode)
{
    // Block numbers name folders and files: digits only.
    if (!IsBlockNumber(controlID))
        return;
    const QString& pageID = run.Links.HtmlPageID;
    switch (type) {
    case ctHeading:
        WriteRichText(run, html, website::BlockRichTextPath(context_.WebsiteID, pageID, controlID), rkHeading);
        break;
    case ctText:
        Append(html, "<div class=\"text\">\n");
        WriteRichText(run, html, website::BlockRichTextPath(context_.WebsiteID, pageID, controlID), rkText);
        Append(html, "</div>");
        break;
    case ctPicture:
        WritePictureBlock(run, html, columnCode, layoutStyle, controlID);
        break;
    default:
        break;
    }
}

void TSiteGenerator::WritePictureBlock(Run& run, TMemoryStream& page, int columnCode, int layoutStyle,
                                       const QString& controlID)
{
    TIFileManager& files = *context_.Files;
    const QString& pageID = run.Links.HtmlPageID;
    QByteArray bytes;
    TXmlDocument doc;
    if (!LoadFile(files, website::BlockDocumentPath(context_.WebsiteID, pageID, controlID), bytes))
        return;
    if (!doc.LoadFromBytes(bytes) || !doc.DocumentElement())
        throw EConvertError("the picture block's document cannot be read");
    const TXmlElement& root = *doc.DocumentElement();
    // Left and right are the only alignments that are not the centre.
    const int align = StrToIntDef(root.GetAttribute(Name("PictureAlign")), palCenter);
    // Only a file in the block's own folder is a block's picture.
    QString source;
    if (layoutStyle == plsTwoColumn && columnCode == ccSide)
        source = PictureDataFileName(&doc, picturedoc::kPictureSideColumn);
    else if (layoutStyle == plsTwoColumn && columnCode == ccMain)
        source = PictureDataFileName(&doc, picturedoc::kPictureTwoColumn);
    else if (layoutStyle == plsOneColumn && columnCode == ccMain)
        source = PictureDataFileName(&doc, picturedoc::kPictureOneColumn);
    if (source.isEmpty())
        return;
    const QString sourcePath = website::BlockFolder(context_.WebsiteID, pageID, controlID) + QLatin1Char('\\') + source;
    if (!files.FileExists(sourcePath))
        return;
    const QString target = controlID + QStringLiteral(".jpg");
    if (!CopyOutput(run, sourcePath, pageID == kHome ? target : pageID + QLatin1Char('\\') + target))
        return;
    const char* cls = align == palLeft ? "p_left" : align == palRight ? "p_right" : "p_center";
    Append(page, QByteArray("<p class=\"") + cls + "\"><img src=\"" + target.toLatin1() + "\" alt=\"\"></p>");
}

void TSiteGenerator::WriteRichText(Run& run, TMemoryStream& page, const QString& path, int kind)
{
    QByteArray bytes;
    if (!LoadFile(*context_.Files, path, bytes) || bytes.isEmpty())
        return;
    // The navigation bar may gain a style when its own entry is unlinked:
    // each page gets a fresh copy of the prepared sheet.
    TRVStyle navSheet;
    const TRVStyle* sheet = &run.TextStyle;
    if (kind == rkHeading) {
        sheet = &run.HeadingStyle;
    } else if (kind == rkNavigationBar) {
        navSheet = run.TextStyle;
        sheet = &navSheet;
    }
    TRichTextDocument doc(sheet);
    TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!doc.LoadRVFFromStream(stream)) {
        if (kind == rkNavigationBar)
            return;  // a page without its bar is better than no page
        throw EConvertError("rich text cannot be read: " + path.toStdString());
    }
    if (kind == rkNavigationBar)
        UnlinkPage(doc, navSheet, run.Links.HtmlPageID);
    const TFragmentKind fragment = kind == rkHeading ? fkHeading : kind == rkNavigationBar ? fkNavigationBar : fkText;
    const QByteArray html = RichTextFragment(doc, fragment, run.Links);
    if (kind != rkHeading || html.isEmpty()) {
        Append(page, html);
        return;
    }
    // The level is the size of the heading's first item (h1 to h3), whatever
    // its emphasis.
    const int level = doc.ItemCount() > 0 ? std::clamp(HeadingSizeOf(doc.Items[0].StyleNo) + 1, 1, 3) : 1;
    const QByteArray n = QByteArray::number(level);
    Append(page, "<h" + n + ">" + html + "</h" + n + ">");
}

TGenerateResult TSiteGenerator::ExportHtml(bool regenerateAll, const QString& diskFolder)
{
    TGenerateResult result;
    if (!context_.Files || !IsBlockNumber(context_.WebsiteID))
        return result;
    const QFileInfo target(QDir::cleanPath(diskFolder));
    const QString parent = target.absolutePath();
    if (!QDir().mkpath(parent))
        return result;
    if (target.exists()) {
        if (context_.ShowMessage)
            context_.ShowMessage(QStringLiteral("The folder ") + QDir::toNativeSeparators(target.absoluteFilePath())
                                 + QStringLiteral(" already exists."));
        return result;
    }
    TIFileManager& files = *context_.Files;
    const TIFileMessage reserved = files.ReserveDir(website::Folder(context_.WebsiteID) + QStringLiteral("\\Export"), 99999);
    if (reserved.Status != fmsDone)
        return result;
    const QString scratch = website::Folder(context_.WebsiteID) + QStringLiteral("\\Export") + reserved.Text;

    result = Generate(scratch, regenerateAll, false);
    if (result.Ok) {
        result.Ok = false;
        QTemporaryDir staging(parent + QStringLiteral("/.kavro-export-XXXXXX"));
        // The container's export makes the folder itself, by its name,
        // inside the staging folder.
        const QString exported = staging.path() + QStringLiteral("/Export") + reserved.Text;
        if (staging.isValid() && files.ExportFolder(scratch, staging.path()).Status == fmsDone) {
            if (::renameat2(AT_FDCWD, QFile::encodeName(exported).constData(), AT_FDCWD,
                            QFile::encodeName(target.absoluteFilePath()).constData(), RENAME_NOREPLACE) == 0) {
                result.Ok = true;
                result.Folder = target.absoluteFilePath();
            }
        }
        if (!result.Ok && context_.ShowMessage)
            context_.ShowMessage(QStringLiteral("Failed to export the website to ")
                                 + QDir::toNativeSeparators(target.absoluteFilePath()) + QStringLiteral("."));
    }
    files.DeleteDir(scratch, true);
    return result;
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

QString ExportFolderPath(const QString& chosenFolder, const QString& websiteFile, const QDateTime& time)
{
    return QDir(chosenFolder).filePath(QFileInfo(websiteFile).fileName() + QStringLiteral("-export-")
                                       + time.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")))
        + QLatin1Char('/');
}

} // namespace kavro
