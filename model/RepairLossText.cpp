/*
 * Builds the message shown after a website container is repaired. TLossNamer turns each loss path
 * into a phrase by matching page, block, preview, generated-site, theme and settings paths, and
 * otherwise falls back to the path's last segment. Page titles and block kinds come from the page
 * document in the repaired store, read through SalvagePageDocument when the XML no longer parses.
 * Each page's facts are read once and cached for the message. Identical lines are dropped, and the
 * repaired-whole sentence is used when there are none.
 */
#include "model/RepairLossText.h"

#include "base/Stream.h"
#include "model/ControlType.h"
#include "model/PageDocument.h"
#include "model/PageSalvage.h"
#include "model/WebsiteLayout.h"
#include "platform/xml/XmlDocument.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace kavro {

namespace {

constexpr char kRepaired[] =
    "The website file was damaged and has been repaired. Not everything could be kept as it was:";
constexpr char kRepairedWhole[] =
    "The website file was damaged and has been repaired. Everything in it could be kept as it was.";

// What the repaired website tells of one page.
struct TPageFacts {
    bool Read = false;
    TPageDocumentData Data;
};

class TLossNamer {
public:
    explicit TLossNamer(TIFileManager& files) : files_(files) {}

    QString Name(const QString& path)
    {
        // Captures the website number, the page number and what follows the page folder:
        // \Website2\P7\C12\Data.xml gives 2, 7 and C12\Data.xml.
        static const QRegularExpression pagePath(
            QStringLiteral(R"(^\\Website(\d+)\\P(\d+)(?:\\(.*))?$)"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression inWebsite(
            QStringLiteral(R"(^\\Website\d+\\(NavBar\.|HTML(?:\\|$)))"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression settings(
            QStringLiteral(R"(^\\(Profile|ServerSettings|ProxySettings)\.xml$)"),
            QRegularExpression::CaseInsensitiveOption);
        // Matched against the rest of a page path: a block folder, or a file named after the
        // block, optionally under OrigPics, so OrigPics\C12.jpg and C12.jpg both give block 12.
        static const QRegularExpression block(QStringLiteral(R"(^(?:OrigPics\\)?C(\d+)(?:[\\._].*)?$)"),
                                              QRegularExpression::CaseInsensitiveOption);

        if (const auto m = pagePath.match(path); m.hasMatch()) {
            const QString websiteID = m.captured(1);
            const QString pageID = m.captured(2);
            const QString rest = m.captured(3);
            if (const auto b = block.match(rest); b.hasMatch())
                return blockName(websiteID, pageID, b.captured(1));
            // Only the file named P plus the page number plus .PRV, e.g. P7.PRV, is the preview.
            if (rest.compare(QStringLiteral("P") + pageID + QStringLiteral(".PRV"), Qt::CaseInsensitive) == 0)
                return QStringLiteral("The preview of ") + pageName(websiteID, pageID);
            // Any other file under the page folder, the page document included, is named as the
            // page itself.
            return capitalised(pageName(websiteID, pageID));
        }
        if (const auto m = inWebsite.match(path); m.hasMatch())
            return m.captured(1).startsWith(QStringLiteral("NavBar"), Qt::CaseInsensitive)
                       ? QStringLiteral("The navigation bar")
                       : QStringLiteral("A file of the generated site, \"") + lastName(path) + u'"';
        if (path.startsWith(QStringLiteral("\\Themes\\"), Qt::CaseInsensitive))
            return QStringLiteral("A file of the website's theme, \"") + lastName(path) + u'"';
        if (const auto m = settings.match(path); m.hasMatch())
            return m.captured(1).compare(QStringLiteral("Profile"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("The website's settings")
                       : QStringLiteral("The publishing settings");
        return QStringLiteral("The file \"") + lastName(path) + u'"';
    }

private:
    // With no backslash lastIndexOf gives -1, so the whole path is kept.
    static QString lastName(const QString& path) { return path.mid(path.lastIndexOf(u'\\') + 1); }
    static QString capitalised(QString text)
    {
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        return text;
    }

    const TPageFacts& facts(const QString& websiteID, const QString& pageID)
    {
        const QString key = websiteID + u'/' + pageID;
        auto found = pages_.find(key);
        if (found != pages_.end())
            return *found;
        TPageFacts facts;
        QByteArray bytes;
        const QString document = website::PageDocumentPath(websiteID, pageID);
        // A missing or unloadable document leaves Read false, so the page is named by its number.
        if (files_.FileExists(document) &&
            files_.Load(bytes, document, readceiling::kPageDocument).Status == fmsDone) {
            TXmlDocument xml;
            facts.Read = xml.LoadFromBytes(bytes) && ReadPageDocument(xml, facts.Data);
            // A damaged document still names the page by what reads of it.
            if (!facts.Read) {
                const TPageSalvage salvage = SalvagePageDocument(bytes);
                facts.Data = salvage.Data;
                // Read follows only the title here; blockName still uses the salvaged columns,
                // which it looks through whatever Read says.
                facts.Read = salvage.TitleRead;
            }
        }
        // Failed reads are cached too, so each page's files are loaded at most once per message.
        return *pages_.insert(key, facts);
    }

    // "page "Home"", or "page 3" when the title cannot be read.
    QString pageName(const QString& websiteID, const QString& pageID)
    {
        const TPageFacts& page = facts(websiteID, pageID);
        const QString title = page.Read ? page.Data.Title.trimmed() : QString();
        return title.isEmpty() ? QStringLiteral("page ") + pageID : QStringLiteral("page \"") + title + u'"';
    }

    QString blockName(const QString& websiteID, const QString& pageID, const QString& controlID)
    {
        const TPageFacts& page = facts(websiteID, pageID);
        QString kind = QStringLiteral("A block");
        // A number listed more than once takes the kind of its last entry with a known kind; if
        // none has one, "A block" stays.
        for (const QList<TPageBlockRef>* column : {&page.Data.MainColumn, &page.Data.SideColumn})
            for (const TPageBlockRef& ref : *column)
                if (ref.ControlID == controlID) {
                    if (ref.ControlType == ictHeading)
                        kind = QStringLiteral("A heading block");
                    else if (ref.ControlType == ictText)
                        kind = QStringLiteral("A text block");
                    else if (ref.ControlType == ictPicture)
                        kind = QStringLiteral("A picture block");
                }
        return kind + QStringLiteral(" on ") + pageName(websiteID, pageID);
    }

    TIFileManager& files_;
    QHash<QString, TPageFacts> pages_;
};

} // namespace

QString DescribeRepairLosses(TIFileManager& Files, const std::vector<TIRepairLoss>& Losses,
                             const QString& KeptOriginal)
{
    TLossNamer namer(Files);
    QStringList lines;
    for (const TIRepairLoss& loss : Losses) {
        const QString line = namer.Name(loss.Path) + QStringLiteral(": ") + loss.Reason + u'.';
        // Repeated losses naming the same thing for the same reason give one line, at the place of
        // the first.
        if (!lines.contains(line))
            lines << line;
    }
    // Lines are empty only when Losses is.
    QString text = lines.isEmpty() ? QString::fromLatin1(kRepairedWhole)
                                   : QString::fromLatin1(kRepaired) + QStringLiteral("\n\n") + lines.join(u'\n');
    // The kept original is named after a blank line, whichever message came before.
    if (!KeptOriginal.isEmpty())
        text += QStringLiteral("\n\nThe damaged file is kept as \"") + KeptOriginal +
                QStringLiteral("\"; you may delete it once you have checked the website.");
    return text;
}

} // namespace kavro
