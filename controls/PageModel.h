// The page being edited: the model the main window owns and calls to
// create, load, save, preview, recover and leave the one page it shows in
// its grid, to make, insert, load, save and delete the blocks of that page,
// and to load, save and build the website's navigation bar. It keeps the
// editing state of the page, its save and create-page timers and the page
// history. It reaches stored files only through the website's file layer,
// the user only through its message interface and the window through its
// host; the clock comes from outside, and so does the random source of the
// numbers it reserves.
#pragma once

#include "model/ControlType.h"
#include "model/CurrentBlock.h"
#include "model/EditingState.h"
#include "model/FailedSaves.h"
#include "model/PageContent.h"
#include "model/PageDocument.h"
#include "model/PictureEffect.h"
#include "model/StoredPageSalvage.h"
#include "model/TimerCreatePage.h"
#include "model/WebsiteLayout.h"
#include "platform/picture/PictureLimits.h"
#include "platform/richtext/RVStyle.h"
#include "store/IFileManager.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace kavro {

class TBlockWidget;
class TGridLayer;
class TIPageHost;
class TIPageMessages;
class TIPictureControl;
class TITextControl;
class TMemoryStream;
struct TBlockPlacement;
struct TDecodedPicture;
struct TTextExcess;

using TClock = std::function<QDateTime()>;

// Makes a picture the user inserts a page's original, in place: at most
// as wide as a page's originals, a PNG kept as PNG and any other format made
// JPEG. False with the reason when it cannot be read. Needs nothing of a
// page, so it may run on any thread.
bool PrepareInsertedPicture(TMemoryStream& picture, const QByteArray& extension, QString& format, QSize& size,
                            TPictureRefusal& why);

class TPageModel : public QObject, public TIPageEditing {
    Q_OBJECT
public:
    // The grid belongs to the window and must outlive the model.
    explicit TPageModel(TGridLayer* grid, QObject* owner = nullptr);
    ~TPageModel() override;

    // ---- what the model works with ----

    TGridLayer* GridLayer() const { return grid_; }
    // The website's file layer (not owned); without one nothing is stored.
    // Another one forgets the failed saves of the last (see FailedSaves).
    TIFileManager* FileManager() const { return files_; }
    void SetFileManager(TIFileManager* files);
    // Not owned; none gives the plain host: links mode on the grid, the
    // title kept in the host.
    TIPageHost* Host() const { return host_; }
    void SetHost(TIPageHost* host);
    // Not owned; without one messages are dropped.
    void SetMessages(TIPageMessages* messages) { messages_ = messages; }
    // The local time that page saves are dated with.
    void SetClock(TClock clock);
    // The source of reserved page and block numbers, handed to the file
    // layer (also to one set later).
    void SetRandomSource(TRandomSource source);
    // The page's blocks as data: what is stored of them is written from
    // here, the controls reporting their edits into it first.
    const TPageContent& Content() const { return content_; }
    // The two style sheets of the text controls.
    const TRVStyle& RVStyleText() const { return styleText_; }
    const TRVStyle& RVStyleHeading() const { return styleHeading_; }
    // The window changes colours in them (link colours of the links mode,
    // heading colours of the theme) and reformats the controls.
    TRVStyle& RVStyleText() { return styleText_; }
    TRVStyle& RVStyleHeading() { return styleHeading_; }

    // ---- the editing state (the numbers are TEditingState's) ----

    int PageLayoutStyle = plsTwoColumn;
    bool PageLoaded = false;     // a page is in the grid and may be saved
    bool PreviewCurrent = true;  // the stored preview shows the page as it is
    bool PageModified() const { return pageModified_; }
    // The one way an edit is recorded: setting it also makes the preview
    // stale, marks the website modified and enables Publish.
    void SetPageModified(bool modified);

    QList<QByteArray> PageHistory;
    int HistoryIndex = -1;
    void ClearHistory();
    void PushHistory(const QString& pageID);
    void StartHistory(const QString& pageID) override;
    // A page deleted leaves the history: Back and Forward never lead to it.
    void RemoveFromHistory(const QString& pageID);

    // One-shot: saves the page document 1000 ms after its last restart.
    QTimer TimerSavePage;
    // One-shot, 12 ms: makes a page again after the current event.
    TTimerCreatePage TimerCreatePage;
    void RestartSaveTimer();
    void TimerSavePageTimer();
    void TimerCreatePageTimer();

    // ---- the page ----

    void ClearPage();
    // Makes a page; an empty number asks for a new one. The number used, or
    // "" when none could be had.
    QString CreatePage(const QString& pageID, const QString& title);
    // A new page made and left; one that could not be stored is told and
    // left out.
    QString CreateSectionPage(const QString& title) override;
    void LoadPage(const QString& pageID) override;
    void SavePage();
    void SavePagePreview();
    // Saves what of the page changed and clears it; false, with the page
    // left as it is, when something of it could not be saved.
    [[nodiscard]] bool LeavePage();
    void ClosePage() override;
    void RecoverPage(const QString& pageID);
    // Links mode: the page's links are followed and nothing of it is
    // edited; off, the blocks take the user's edits. The block being edited
    // is saved before the mode goes on; the grid's controls follow the
    // mode, and LinksModeChanged tells the window, `blink` asking it to
    // blink the switch that turns the mode on again.
    bool LinksMode() const { return linksMode_; }
    void SetLinksMode(bool on, bool blink);
    // The block the user works in, kept by number: the one the focus last
    // entered on the page; none before any, once the page is left, and once
    // that block is off the page. CurrentBlockChanged tells the window.
    const TCurrentBlock& Current() const { return current_; }
    TBlockWidget* CurrentBlock() const { return BlockWidget(current_.ID()); }
    // The user works in `block` now (none: in no block); the focus entering
    // a block of the grid reports it here.
    void SetCurrentBlock(TBlockWidget* block);
    // The control that shows the block `id` (TCurrentBlock::NavBar() for
    // the navigation bar); none when the page shows no such block.
    TBlockWidget* BlockWidget(const QString& id) const;

    // ---- blocks ----

    // The navigation bar in cell (0, 0) spanning both columns, made when
    // missing; none without two columns and a row.
    TITextControl* GetNavBarControl();
    // A new control placed at (col, row, index; -1 appends) and set up, not
    // yet tied to a folder; none outside the rows of blocks or the columns.
    TITextControl* CreateHeadingControl(int col, int row, int index);
    TITextControl* CreateTextControl(int col, int row, int index);
    TIPictureControl* CreatePictureControl(int col, int row, int index);

    // New blocks of the current page, stored at once; none when refused.
    TITextControl* InsertHeadingBlock(int col, int row, bool takeFocus, const QString& text, int index);
    TITextControl* InsertTextBlock(int col, int row, bool takeFocus, const QString& text, int index);
    // `extension` names the picture's format (".png", ".gif", ...); the
    // effect record comes with a pasted block.
    TIPictureControl* InsertPictureBlock(int col, int row, bool takeFocus,
                                         const TIPictureEffectInfo* effectInfo,
                                         const QByteArray& extension, TMemoryStream& picture,
                                         int index);
    // The same for a picture PrepareInsertedPicture made ready (on a worker
    // thread, for a large one), of that format and size, from the file
    // named (none for a pasted picture).
    TIPictureControl* InsertPreparedPictureBlock(int col, int row, bool takeFocus,
                                                 const TIPictureEffectInfo* effectInfo, const QString& format,
                                                 QSize size, TMemoryStream& picture, int index,
                                                 const QString& fileName = {});

    // Write a block's files when it changed.
    void SaveHeadingBlock(TITextControl* control);
    void SaveTextBlock(TITextControl* control);
    // True when the block is stored (or had nothing to store).
    bool SavePictureBlock(TIPictureControl* control);
    void SaveActiveBlock();
    // Removes the block from its cell, deletes its files and frees it.
    void DeleteBlock(TBlockWidget* control, int col, int index, int row);
    // True when one more block may be added; warns near the limit.
    bool CheckBoxLimit();
    void FocusLastBlock();

    // ---- navigation bar ----

    void LoadNavBar();
    void SaveNavBar(TITextControl* control);
    void BuildNavBar(const QStringList& titles, const QStringList& pageIDs) override;

    // ---- saves that fail ----
    //
    // Every save is checked: what could not be saved stays marked changed
    // and is tried again at the next save (a block when the focus leaves
    // any block, the page document with the save timer and when the page
    // is left), and the user is warned once for a stretch of failures.

    // The files whose last save failed, the window's own among them.
    const TFailedSaves& FailedSaves() const { return failed_; }
    // Stores a document the window keeps (a state file) as one of the
    // checked saves; true when it was stored.
    bool SaveDocument(TIFileManager& files, const QString& path, const QString& what,
                      const QByteArray& bytes) override;
    // Stores what the user changed of the page, the block they are in
    // included, without leaving it: its selection and the picture's
    // selection stay. The preview waits for the page to be left.
    void StoreEdits();
    // Saves everything of the page that changed: its blocks, its document
    // and its preview. True when all the user made is stored.
    [[nodiscard]] bool SaveAll();
    // Gives up what of the page could not be saved, so that the page can
    // be left: nothing of it is marked changed any more. The website stays
    // modified: nothing claims it saved or published.
    void DiscardUnsaved();
    // What could not be saved and why, for the window to ask the user
    // about; the warning the model would have shown is not shown.
    QString TakeFailedSaves();
    // Why the last CreatePage or block insertion made nothing because
    // something could not be stored, in the user's words ("The picture
    // could not be added: the disk is full."); empty otherwise.
    const QString& InsertRefusal() const { return insertRefusal_; }

signals:
    // See SetLinksMode.
    void LinksModeChanged(bool on, bool blink);
    // The user entered a block of the page, or left the current one.
    void BlockEntered(TBlockWidget* block);
    void BlockLeft(TBlockWidget* block);
    // Another block, or none, is the one the user works in.
    void CurrentBlockChanged();

private:
    TITextControl* createTextControl(int col, int row, int index, bool heading);
    void setUpTextControl(TITextControl* control, bool heading, bool navBar);
    TITextControl* insertTextBlock(int col, int row, bool takeFocus, const QString& text,
                                   int index, bool heading);
    // A block whose settings could not be read keeps its place and its
    // number, empty and unchanged, so that nothing saves over what is
    // stored of it until the user changes it; damaged settings are told.
    // Settings refused (the disk would not read them, or too large) are
    // not damaged: a text block is then locked, nothing typed replaces them.
    void unreadBlock(TIControlType type, const QString& controlID, int col, int index, int row, bool damaged);
    // The controls of a column's blocks as the content holds them, read
    // with the files `unread` names; each file refused is told, as part of
    // the block where it stands.
    void showColumn(int col, const QList<TUnreadBlockFile>& unread);
    void showTextBlock(const TPageBlock& block, int col, const QList<TUnreadBlockFile>& unread);
    void showPictureBlock(const TPageBlock& block, int col, const QList<TUnreadBlockFile>& unread);
    // Whether `unread` names a file of that part; a refused one is told as
    // part of `what` ("The text in block 3 of the main column").
    bool tellUnreadFile(const QList<TUnreadBlockFile>& unread, TUnreadBlockFile::Part part, const QString& what);
    // A block whose settings were not read is kept in its place, unread;
    // false when they were read.
    bool settingsUnread(const TPageBlock& block, int col, const QString& what,
                        const QList<TUnreadBlockFile>& unread);
    // The block's stored picture as decoded, or why it was not.
    void showStoredPicture(TIPictureControl* control, const TDecodedPicture& decoded);
    bool saveTextBlock(TITextControl* control);
    // Writes a text control by its kind (heading, text, navigation bar).
    void saveActiveText(TITextControl* text);
    void loadPage(const QString& pageID, bool& cleared);
    // Keeps the damaged document beside the page's, then writes the page's
    // anew; the page is not saved over when the copy could not be kept.
    void keepSalvage(const QString& pageID, const QByteArray& damaged);
    QString salvageText(const TSalvagedPage& salvaged) const;
    bool isBlockRow(int row) const;
    // The content with the numbers and layout of the page shown.
    TPageContent& content();
    // Every file of the page is written through the checked saves.
    TPageFileWriter writer();
    // The block of the content a control shows; one is made for a control
    // that has none yet, at the control's place in the grid. None for a
    // control without a number or outside the page's blocks.
    TPageBlock* blockOf(TBlockWidget* control);
    // The control's edits into its block: the block then counts as changed.
    TPageBlock* reportText(TITextControl* control);
    TPageBlock* reportPicture(TIPictureControl* control);
    // Headings edited and not yet reported are, so that the page document
    // lists them as they read.
    void reportHeadings();
    void showMessage(const QString& text);
    // A fresh block folder holding an empty property document; its id, or
    // empty when none could be had (InsertRefusal says why when a write
    // refused it). `kind` names the block to the user.
    QString reserveBlock(const char* kind);
    // Takes a new block back out when its files could not be stored, so
    // that no block points at nothing.
    void refuseInsert(TBlockWidget* control, const char* kind);
    // InsertRefusal for `kind` ("The picture") and why the file layer
    // refused it; none when why names no failed write.
    void refuse(const char* kind, const QString& why);
    // Where the files of the page and the navigation bar begin.
    QStringList pageFiles() const;
    // A file of the website, no larger than what it is read as may be; a
    // file that is refused (too large, damaged) is told to the user, once
    // for the whole page while a page loads, as `what` it is part of ("The
    // navigation bar", "The text in block 3 of the main column").
    bool load(TMemoryStream& stream, const QString& path, const TReadCeiling& ceiling, const QString& what);
    // The line that tells of a refused file: the part in the user's words
    // and why, without the file's path inside the website.
    static QString refusedPart(const QString& what, const QString& path, const TReadCeiling& ceiling, QString why);
    void tellUnread();
    // One checked save of the file at `path`, part of `what`; false when it
    // was not stored (lastWhy_ says why). A file larger than `ceiling`
    // lets it be read back is not stored.
    bool save(TMemoryStream& stream, const QString& path, const QString& what,
              const TReadCeiling* ceiling = nullptr);
    // "the page "<title>"", as the user names what a failed save lost.
    QString pageWhat() const;
    // The blocks other than `skip` that are still marked changed (their
    // last save failed) are saved again.
    void retryBlocks(TBlockWidget* skip);
    void tellFailedSaves();
    // A picture of the page was not shown: said with the page's unread
    // files, or at once when it was refused after the page had loaded.
    void pictureRefused(const QString& what, const QString& why);
    // An edit of a text that would pass its limits was refused: a paste is
    // told every time, typing once until the text takes an edit again.
    void editRefused(TITextControl* control, const QString& name, const TTextExcess& excess);
    // A stored text that passed its control's limits was not shown: said
    // with the page's unread files; the control keeps it as stored.
    void textRefused(TITextControl* control, const QString& name);
    // The line told since unread_ held `told` lines, if any, ends saying
    // that the block keeps what is stored.
    void keptAsStored(qsizetype told);
    // The bar's file at `path` is stored but was not read: the bar is
    // locked, and the line told since `told` says so.
    void lockUnreadBar(TITextControl* control, const QString& path, qsizetype told);

    TGridLayer* grid_;
    TIFileManager* files_ = nullptr;
    std::unique_ptr<TIPageHost> plainHost_;
    TIPageHost* host_;
    TIPageMessages* messages_ = nullptr;
    TClock clock_;
    TRandomSource random_;
    TRVStyle styleText_;
    TRVStyle styleHeading_;
    bool pageModified_ = false;
    bool loadingPage_ = false;
    QStringList unread_;
    TFailedSaves failed_;
    QString lastWhy_;
    bool tellPending_ = false;
    QString insertRefusal_;
    QPointer<TITextControl> typingRefused_;
    TPageContent content_;
    TCurrentBlock current_;
    bool linksMode_ = false;
};

} // namespace kavro
