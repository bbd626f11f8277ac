// The website being edited, apart from the window that shows it: the data
// container and the open website's file layer, what the website's profile
// keeps (the folders last used, what is unpublished, the made-with link),
// the look of the theme it wears; and the roads that open and make websites,
// write their state files and copy themes in. It uses no widget. It drives
// the page being edited through TIPageEditing; the window observes it
// through TIWebsiteView and does what is about widgets (the toolbar, the
// page area); tests drive it headless.
#pragma once

#include "controls/PublishHost.h"
#include "editor/FileNaming.h"
#include "editor/ThemeEditing.h"
#include "model/EditingState.h"
#include "model/ThemeImport.h"
#include "model/ThemeLook.h"
#include "store/IFileManager.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kavro {

// A copy into the website, run by the window (see CopyIntoWebsite): it
// reports its progress and asks whether the user stopped it.
using TThemeCopy = std::function<void(const TThemeCopyProgress& progress, const std::function<bool()>& stopped)>;

// What the website's roads ask of the window that shows the website.
class TIWebsiteView {
public:
    virtual ~TIWebsiteView() = default;
    // The page being edited is saved and taken off; false when something of
    // it could not be saved and the user chose to stay on it.
    virtual bool LeavePage() = 0;
    // Another website is open (its page was closed first): its files.
    virtual void ShowWebsite(TIFileManager& files) = 0;
    // The theme worn changed: the page area wears it (see ReadWornTheme).
    virtual void ThemeChanged() = 0;
    // What is unpublished, or the made-with link, may have changed.
    virtual void StateChanged() = 0;
    // What the open website holds unpublished as its last publish recorded
    // it in the website, beside what is `known`; without a site generation
    // nothing more is known.
    virtual TUnpublished UnpublishedInWebsite(TUnpublished known) { return known; }
    // Runs `copy` away from the window's thread while the user waits and
    // may stop it. False when the user stopped it; a copy that broke off
    // says why in `why`.
    [[nodiscard]] virtual bool CopyIntoWebsite(const TThemeCopy& copy, QString& why) = 0;
    // A road that was refused, and a failure the user has to know of.
    virtual void ShowMessageText(const QString& text) = 0;
    virtual void ShowWarningText(const QString& text) = 0;
};

// The theme worn, as the page area needs it.
struct TWornTheme {
    // The theme's document and banner are in the website.
    bool Present = false;
    // A document was read into Look; LookDamaged: not to its end.
    bool LookRead = false;
    bool LookDamaged = false;
    QString DocumentPath;
    // The banner picture's bytes.
    QByteArray Banner;
};

// What following a link in links mode comes to.
struct TLinkFollow {
    enum TKind {
        lfNothing,  // no target, or a tag of no kind
        lfPage,     // the page PageID of this website
        lfWeb,      // Url, after the user agreed (Address as stored)
        lfEmail,
        lfRefused,  // Message says why
    };
    TKind Kind = lfNothing;
    QString PageID;
    QString Address;
    QUrl Url;
    QString Message;
};

class TWebsiteEditing : public TWebsiteState {
public:
    // `page`: the page being edited (not owned).
    explicit TWebsiteEditing(TIPageEditing& page);
    ~TWebsiteEditing();
    TWebsiteEditing(const TWebsiteEditing&) = delete;
    TWebsiteEditing& operator=(const TWebsiteEditing&) = delete;

    // Not owned; none: the roads change only this object's state.
    void SetView(TIWebsiteView* view);

    TEditingState& Page() const { return page_; }

    // ---- what is open ----

    QString ProgramFolder;  // the program's folder, with a trailing separator
    // The first argument of the command line, "" without one.
    QString CommandLineFile;
    // The data container to open at start; empty: its place in the user's
    // data folder (see DataContainer.h).
    QString DataContainerPath;
    // The data container and the open website.
    TIFileManager IFileManagerMain;
    TIFileManager& IFileManagerWebsite() const { return *website_; }
    bool IsWebsiteOpen() const;
    // Why the last OpenWebsite failed.
    TWebsiteOpenFailure LastOpenFailure = wofNone;

    // The folders the picture and theme windows start in.
    QString PicMyComputerDir;
    QString ThemeMyComputerDir;
    // The colours of the theme worn.
    TThemeLook Look;

    // ---- start-up, websites and state files ----

    void SetCommandLine(const QStringList& arguments);
    // The website the command line names, "" when it names none.
    QString CommandLineWebsite() const;
    void OpenDataContainer();
    // False when the file cannot be opened (LastOpenFailure says why); the
    // website open before stays open.
    bool OpenWebsite(const QString& path);
    // The new website file beside `path` from the data container's
    // template, with a page for every title after the first (the home
    // page). False, the user told why, when it could not be made; the
    // website open before stays open then.
    bool CreateWebsite(const QString& path, const QStringList& titles);
    // The built-in theme 1 copied into the website and worn.
    void ImportDefaultTheme();
    // Opens the website the data container names as the last one.
    bool LoadApplicationData();
    void SaveApplicationData();
    void LoadProfile();
    void SetProfileDefaults();
    void SaveProfile();
    // Writes the profile at once when the website has unpublished changes
    // of a kind the profile as last read or written does not name, or
    // changes on another page than it names, so that a program killed
    // before its close still knows of them and shows that page again.
    void KeepUnpublished();

    // True while the website has changes not yet published, or a
    // generated site is left over.
    bool Unpublished() const;
    // The made-with link's setting from the options; true when it changed,
    // which changes the theme's style sheet: the theme is then unpublished.
    bool SetHideKavroLink(bool hide);
    // The website's name and its pages' language from the options; true
    // when either changed, which changes every page: each is written again
    // at the next publish.
    bool SetWebsitePages(const QString& name, const QString& language);

    // ---- themes ----

    // Reads the look of the theme worn into Look, and its banner.
    TWornTheme ReadWornTheme();
    // Sets the theme document's "Modified" mark, so that its style sheet
    // is written again at the next publish.
    void MarkThemeModified();
    // Copies theme folder `folder` (numbered `oldNumber`) of `source` into
    // the website under a new number; "-1" when nothing was copied, `why`
    // then saying why.
    QString ImportTheme(TIFileManager* source, const QString& folder, const QString& oldNumber,
                        QString* why = nullptr, const TThemeCopyProgress& progress = {});
    // What the theme windows are given of the open website and the folders
    // last used; KeepThemeFolders takes back the folders the user moved to.
    TThemeEditorContext ThemeContext(const QString& themeID) const;
    void KeepThemeFolders(const TThemeEditorContext& context);
    // The theme the theme browser's choice names, copied in when it comes
    // from the built-in themes or a package (through the view's
    // CopyIntoWebsite, in this thread without a view): its number, or ""
    // with `message` saying why it can't be used ("" when nothing was chosen
    // or the user stopped the copy).
    QString TakeChosenTheme(const TThemeEditorContext& context, QString& message);
    // The website wears another theme, changed since the last publish.
    void WearNewTheme(const QString& themeID);

    // ---- pages and links ----

    // A file of the open website, no larger than what it is read as may be;
    // empty when missing, unreadable or larger.
    QByteArray LoadWebsiteFile(const QString& path, const TReadCeiling& ceiling) const;
    // The original picture of a block of the page shown.
    QByteArray OriginalPicture(const QString& controlID, const QString& extension) const;
    // A link's tag followed in links mode.
    TLinkFollow FollowLink(const QString& tag) const;

private:
    // Takes the opened files as the website; nothing of the previous
    // website's state carries over.
    void takeWebsite(std::unique_ptr<TIFileManager> files, const QString& websiteID);

    // The unpublished changes and the page the profile names as last read
    // or written.
    struct TKept {
        bool Website = false, FTP = false, Theme = false;
        QString PageID;
    } kept_;

    TIPageEditing& page_;
    std::unique_ptr<TIFileManager> website_;
    TIWebsiteView* view_ = nullptr;
};

} // namespace kavro
