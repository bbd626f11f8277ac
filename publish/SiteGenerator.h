// The site generator: the stored website turned into static HTML pages, one
// style sheet, the banner and the page pictures, written through the
// website's file layer into "\Website<WebsiteID>\HTML" inside its container,
// into a folder on disk (an export), or handed to a publish's upload.
//
// Generation is incremental: a run writes the style sheet and the banner
// always, and a page only when its document is not marked published, when
// all pages are asked for, or when the navigation bar changed since the last
// run. A publishing run marks each page it writes as published.
//
// A page is always written whole: a value in a stored document that the
// generator does not know (a layout, a block kind, an alignment) takes its
// default, and a block that cannot be read, or whose files are gone, is
// left out of its column and named in the run's LeftOut. A publishing run
// never marks a page published that it made from less than the page holds.
//
// The generator reads everything it needs of the open website from a
// context (the generation service makes it from the window), so it runs
// without a window.
//
// The store is read and written on the calling thread only. The pages are
// made on worker threads meanwhile (an export's are also written by them,
// straight into the export folder); what a run writes is byte for byte
// what it writes with one thread.
#pragma once

#include "controls/PublishHost.h"
#include "platform/richtext/RVStyle.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kavro {

class TGeneratedSite;
class TIFileManager;
class TMemoryStream;
class TPageStates;
class TXmlElement;
struct TPageSource;
struct PageJob;

struct TGeneratorContext {
    TIFileManager* Files = nullptr;  // the website's file layer
    QString WebsiteID;
    QString ThemeID;                 // the theme whose document gives the colours
    bool HideKavroLink = false;      // the made-with line is hidden by the style sheet
    // The line under the navigation bar: the heading separator colour of the
    // theme applied to the editor.
    TColor HeadingSeparatorColor = 0x00C0C0C0;
    // Page links name "index.html" (for a site browsed from a disk folder)
    // rather than the page's folder.
    bool LinkToIndexFiles = false;
    // The language the pages are written in, as a language tag ("en",
    // "de-CH"): the "lang" of every page; English when empty or not a tag.
    QString Language;
    // The website's name: what the banner says, for those who can't see it.
    QString WebsiteName;
    // Local time, for the name of an export folder; the system clock when
    // unset.
    std::function<QDateTime()> Clock;
    // The editor's two sheets. A run works on its own copies, so the
    // editor's look never changes, whatever way the run ends.
    TRVStyle TextStyle = MakeRVStyleText();
    TRVStyle HeadingStyle = MakeRVStyleHeading();
    // Shows a failure to the user; a run without one stays silent.
    std::function<void(const QString&)> ShowMessage;
    // What the runs of this website know of its pages between runs (the
    // generation service keeps one per window), so that a run after a few
    // pages changed reads only those; without one every run reads every
    // page document.
    TPageStates* PageStates = nullptr;
    // Threads that make a run's pages (an export's also write them) while
    // the calling thread reads the store and writes into it; 1 makes them
    // on the calling thread; 0: one for each core but one, at most 8.
    int PageThreads = 0;
};

struct [[nodiscard]] TGenerateResult {
    bool Ok = false;
    // The container folder the site was written to.
    QString Folder;
    // What the run wrote, relative to Folder, in the order written:
    // "candy.css", "Header.jpg", "index.html", "7\index.html", "7\4711.jpg".
    QStringList Files;
    // The page folders the written files need ("7"), each once.
    QStringList Folders;
    // What the run left out, each with why, in words for the user: the
    // pages it could not write ("page 7: its document can't be read"), the
    // blocks it wrote their pages without ("page 7: the text in block 2 of
    // the main column is missing from the website file"), and a navigation
    // bar too large for the pages.
    QStringList LeftOut;
};

class TSiteGenerator {
public:
    explicit TSiteGenerator(TGeneratorContext context);

    const TGeneratorContext& Context() const { return context_; }

    // Rebuilds the website's generated folder. With markPublished (the
    // publish road) every page written is marked published and the theme's
    // and the navigation bar's change marks are cleared once the run has
    // succeeded.
    TGenerateResult RegenerateSite(bool regenerateAll, bool markPublished);

    // Generates the site for a publish into `site`, which the upload sends
    // from: nothing is written into the website, and no mark changes until
    // RecordPublished, once the server holds the site. A generated folder
    // left in the website by an older version makes every page go again.
    TGenerateResult GenerateForUpload(bool regenerateAll, TGeneratedSite& site);

    // Writes the whole site into `diskFolder`, which must not exist yet (its
    // parents are made). The site is generated into a folder of its own in
    // the container and copied into a temporary folder beside the target,
    // which then takes the target's name, so a failed export leaves nothing
    // half-written; a publish folder left over in the container and the
    // published and change marks stay as they were.
    TGenerateResult ExportHtml(bool regenerateAll, const QString& diskFolder);

    // The export folder for the website file inside the chosen folder,
    // stamped with the context's clock.
    QString ExportFolderFor(const QString& chosenFolder, const QString& websiteFile) const;

    // "#RRGGBB" of a stored colour (0x00BBGGRR).
    static QByteArray ColorToHtml(TColor colour);

    // The container folder a publish generates into and uploads from.
    static QString HtmlFolder(const QString& websiteID);

    // What the website holds that its last publish did not send, as the
    // publishing runs record it in the website: the theme's and the
    // navigation bar's change marks, a page not marked published. Only
    // what `known` lacks is looked for; a page is read only when the kept
    // page states cannot vouch for it.
    TUnpublished Unpublished(TUnpublished known);

private:
    struct Run;
    TGenerateResult Generate(Run& run, bool regenerateAll, bool markPublished);
    int WriteStyleSheet(Run& run);
    int CheckNavBarModified(Run& run);
    bool WriteAllPages(Run& run);
    // Reads the pages here, makes them on worker threads when there are
    // several, and writes them in the order read.
    bool WritePages(Run& run, const QStringList& pages);
    // What a page is made from. prSkipped: a published page in a run that
    // writes only the others.
    enum PageRead { prMissing, prSkipped, prRead };
    PageRead ReadPage(Run& run, const QString& pageID, TPageSource& page);
    void ReadColumn(TPageSource& page, const TXmlElement& column, int columnCode);
    // A page made, in the order read: into a disk folder, its files
    // noted; into the website, kept until a group of pages is written.
    bool TakeJob(Run& run, std::unique_ptr<PageJob> job);
    // The pages kept: their files in one change of the website, then their
    // published marks in another.
    bool WritePending(Run& run);
    bool SaveOutput(Run& run, const QByteArray& bytes, const QString& relative);
    static void Written(Run& run, const QString& relative);
    void Fail(Run& run, const QString& message);

    TGeneratorContext context_;
};

// The publish road's entry: regenerates the website's "HTML" folder,
// marking the pages written as published. Nothing is uploaded here.
TGenerateResult Generate(const TGeneratorContext& context, bool regenerateAll);

// After the upload of a site that GenerateForUpload made: each page it made
// is marked published (unless its document changed since), then the
// theme's and the navigation bar's change marks are cleared. False when the
// marks could not be written: the pages then wait for the next publish.
[[nodiscard]] bool RecordPublished(TIFileManager& files, const QString& websiteID, const TGeneratedSite& site);

// The folder an export writes into: the chosen folder (with or without a
// trailing separator), the website file's name with its extension,
// "-export-" and the time as "yyyy_MM_dd_hh_mm_ss".
QString ExportFolderPath(const QString& chosenFolder, const QString& websiteFile, const QDateTime& time);

} // namespace kavro
