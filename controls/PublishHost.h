// Where the main window and publishing meet. Publishing (the generator, the
// account, the upload) is built above the window, and neither sees the
// other's class: the program hands the window the two publishing interfaces
// below at start, and publishing reaches the window only through its host
// interface, which the window implements. Without them the Publish and
// Publish Options buttons do nothing, no website address is known and
// nothing is generated.
#pragma once

#include "platform/Color.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace kavro {

class TIFileManager;
class TIPublishRoads;
class TPageModel;

// What the window keeps of the open website beside its page, and
// publishing reads and sets.
struct TWebsiteState {
    // The account changed since the last publish: every page goes again.
    bool FTPModified = false;
    // The address of the published website ("" while none is known).
    QString WebsiteAddress;
    bool ThemeModified = false;
    bool HideKavroLink = false;
    // Generated page links name "index.html": set from the export's link
    // choice, cleared by a publish.
    bool LinkToIndexFiles = false;
    // The language the website's pages are written in, as a language tag
    // ("en", "de-CH"); the user's own language until the user sets one.
    QString Language;
    // The website's name, which its banner shows as pixels.
    QString WebsiteName;
};

// What a website holds that its last publish did not send, as the publish
// recorded it in the website itself: a page not marked published or a
// navigation bar marked changed (Pages), a theme marked changed (Theme).
struct TUnpublished {
    bool Pages = false;
    bool Theme = false;
};

// The generation of the open website's site, as the window starts it.
class TISiteGeneration {
public:
    virtual ~TISiteGeneration() = default;
    // Saves what is being edited, then rebuilds the website's generated
    // folder; the editor stays in links mode afterwards. True when the run
    // wrote the whole site. With markPublished the pages written are marked
    // published.
    virtual bool RegenerateSite(bool regenerateAll, bool markPublished) = 0;
    // The same from what is saved, for a caller that has just saved.
    virtual bool RegenerateSaved(bool regenerateAll, bool markPublished) = 0;
    // Saves what is being edited, then exports every page into a new folder
    // inside `chosenFolder`, named after the website file and the time,
    // links naming index files or folders as chosen; true when the folder
    // was written.
    virtual bool ExportHtml(bool linkToIndexFiles, const QString& chosenFolder) = 0;
    // What the open website holds unpublished, beside what is `known`
    // already (which is not looked for again).
    virtual TUnpublished Unpublished(TUnpublished known) = 0;
};

// What publishing asks of the window it serves.
class TIPublishHost {
public:
    virtual ~TIPublishHost() = default;

    // The owner of publishing's dialogs.
    virtual QWidget& DialogOwner() = 0;
    // The page being edited, which holds the open website's numbers and
    // style sheets.
    virtual TPageModel& Page() = 0;
    virtual TIFileManager& IFileManagerWebsite() = 0;
    virtual TWebsiteState& WebsiteState() = 0;
    // The line under the navigation bar in the theme the editor wears.
    virtual TColor HeadingSeparatorColor() const = 0;
    // The site generation installed for this window; none: nothing is
    // generated.
    virtual void SetSiteGeneration(std::unique_ptr<TISiteGeneration> generation) = 0;
    virtual TISiteGeneration* SiteGeneration() = 0;
    // The publish roads for this window (not owned); none: the publishing
    // buttons do nothing.
    virtual void SetPublishRoads(TIPublishRoads* roads) = 0;

    // Leaves edit mode and saves the block and the page being edited, so
    // that a run reads what the user sees; false when no website is open,
    // and false, the user told, when something could not be saved.
    virtual bool SaveEditedPage() = 0;
    virtual void SetPublishEnabled(bool enabled) = 0;
    // Publish on while the website has something left to publish.
    virtual void UpdatePublishButton() = 0;
    // 0 shows the empty label, 1 the address of the current page.
    virtual void ShowPageAddress(int kind) = 0;
    virtual void ShowMessageText(const QString& text) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // An export has written the site into `folder`; `leftOut` names what it
    // left out (pages it could not write, a navigation bar too large), each
    // with why.
    virtual void ShowExportDone(const QString& folder, const QStringList& leftOut) = 0;
    // A publish has put the site on the server: `text` says what it sent
    // and removed, and where; `address` is the website's address, which the
    // user may open in the browser ("" while none is known).
    virtual void ShowPublishDone(const QString& text, const QString& address) = 0;
};

// What an export's or a publish's end message says of what the run left
// out: "" when nothing, else the list under its heading. A website from
// elsewhere may hold any number of pages that can't be written: the first
// few are named.
inline QString LeftOutOfTheSiteText(const QStringList& leftOut)
{
    constexpr qsizetype kNamed = 20;
    if (leftOut.isEmpty())
        return {};
    QString text = QStringLiteral("\n\nLeft out of the site:\n") + leftOut.mid(0, kNamed).join(QLatin1Char('\n'));
    if (leftOut.size() > kNamed)
        text += QStringLiteral("\nand %1 more").arg(leftOut.size() - kNamed);
    return text;
}

// The roads the window's publishing buttons take.
class TIPublishRoads {
public:
    virtual ~TIPublishRoads() = default;
    // The whole publish road; regenerateAll as a flag.
    virtual void PublishWebsite(TIPublishHost& window, int regenerateAll) = 0;
    // The Publish Options button.
    virtual void GButtonHostingClick(TIPublishHost& window) = 0;
    // Sets the window's WebsiteAddress from the open website's account.
    virtual void LoadWebsiteAddress(TIPublishHost& window) = 0;
};

} // namespace kavro
