// The main window: start-up and stop roads, the page area with the theme's
// banner and colours, and the switch between links mode and edit mode. The
// website being edited (what is open, its state files, the theme it wears)
// is kept by the website's editing, and the page by the page model; the
// window owns both, observes the one and serves as the other's host.
#pragma once

#include "controls/PageHost.h"
#include "editor/BlockClipboard.h"
#include "editor/FileNaming.h"
#include "editor/dialogs/NewWebsiteWizard.h"
#include "controls/PageMessages.h"
#include "controls/PublishHost.h"
#include "editor/ThemeEditing.h"
#include "editor/WebsiteEditing.h"
#include "store/IFileManager.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QMouseEvent;
class QUrl;

namespace Ui { class TMainForm; }

namespace kavro {

class TBannerPanel;
class TBlockWidget;
class TCMenu;
class TEditingActions;
class TPageUndo;
class TCMenuHeadInsert;
class TCMenuPageAddress;
class TCMenuPictureSelect;
class TCMenuTextInsert;
class TCMenuThemeSelect;
class TCMenuTitle;
class TGridLayer;
class TIPictureControl;
class TIPictureEffectInfo;
class TMemoryStream;
class TPageBrowser;
class TPageModel;
class TPanelSizer;
struct TPreparedPicture;
class TITextControl;

// What the user is asked when changes could not be saved, after what could
// not be saved and why.
inline constexpr char kLeavePageQuestion[] = "Leave this page anyway? These changes will be lost.";
inline constexpr char kOtherWebsiteQuestion[] = "Go to the other website anyway? These changes will be lost.";
inline constexpr char kCloseQuestion[] = "Close Kavro anyway? These changes will be lost.";

class TMainForm : public QWidget,
                  public TIPageHost,
                  public TIPageMessages,
                  public TIPublishHost,
                  public TIWebsiteView {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* owner = nullptr);
    ~TMainForm() override;

    // FormCreate: the first argument (after the program) is kept.
    void SetCommandLine(const QStringList& arguments) { editing_->SetCommandLine(arguments); }
    // Begins opening the website the command line names while the window is
    // still being built; the first activation takes it. Called before the
    // window is made.
    static void PrepareCommandLine(const QStringList& arguments);

    // ---- what the window shows ----

    // The first activation has run (or was not wanted: see SetActivated).
    bool Activated() const { return activated_; }
    // A window opened without the start road, as a harness opens it.
    void SetActivated() { activated_ = true; }

    // The website being edited and its state, apart from the window.
    TWebsiteEditing& Website() { return *editing_; }
    TIFileManager& IFileManagerWebsite() override { return editing_->IFileManagerWebsite(); }
    TPageModel& Page() override { return *page_; }
    TGridLayer& GridLayer() { return *grid_; }
    TBannerPanel& Banner() { return *banner_; }
    QLabel& KavroLink() { return *kavroLink_; }
    Ui::TMainForm* Form() const { return ui_.get(); }

    // ---- start and stop ----

    void FormShow();
    void FormActivate();
    // False when the user chose to stay: something could not be saved.
    bool FormClose();
    // A logout or a shutdown (SIGTERM, SIGHUP) ends the session from now
    // on, as EndSession says.
    void WatchSessionEnd();
    // The session ends: every window waiting for an answer ends as if
    // cancelled, so does every one the roads open after it, and the event
    // loop is left; FinishSessionEnd then closes the window.
    void EndSession();
    // Once the event loop is left after EndSession: the window closes as its
    // close does, what was typed saved and the state files written, without
    // a question no one is there to answer (what could not be saved is
    // given up). Does nothing unless the session ended.
    void FinishSessionEnd();
    // Saves the page being edited, or leaves it; when something of it
    // cannot be saved the user is asked whether to go on without it
    // (`question`, after what could not be saved and why). False when the
    // user stays.
    bool SavePageOrGiveUp(const char* question = kLeavePageQuestion);
    bool LeaveEditedPage(const char* question = kLeavePageQuestion);

    // ---- websites and state files ----

    // False when the file cannot be opened; the website's editing says why
    // (LastOpenFailure).
    bool OpenWebsite(const QString& path) { return editing_->OpenWebsite(path); }
    // Makes the website and shows its home page titled `homeTitle`, in
    // links mode.
    bool CreateWebsite(const QString& path, const QStringList& titles, const QString& homeTitle);
    void ShowStartDialog();
    // Publish is enabled while the website has unpublished changes or a
    // generated site is left over.
    void UpdatePublishButton() override;

    // ---- site generation ----

    void SetSiteGeneration(std::unique_ptr<TISiteGeneration> generation) override;
    // The installed generation's runs (see TISiteGeneration); false without
    // one.
    bool RegenerateSite(bool regenerateAll, bool markPublished);
    bool ExportHtml(bool linkToIndexFiles, const QString& chosenFolder);

    // ---- TIPublishHost ----

    QWidget& DialogOwner() override { return *this; }
    TWebsiteState& WebsiteState() override { return *editing_; }
    TColor HeadingSeparatorColor() const override { return editing_->Look.HeadingSeparatorColor; }
    TISiteGeneration* SiteGeneration() override { return generation_.get(); }
    void SetPublishRoads(TIPublishRoads* roads) override { publishRoads_ = roads; }
    bool SaveEditedPage() override;

    // ---- publishing ----

    // Saves the page, then publishes the changed pages.
    void GButtonPublishClick();
    // The page history and the page browser (MainFormToolbar.cpp).
    void GButtonBackClick();
    void GButtonForwardClick();
    void GButtonFindPageClick();
    void GButtonHostingClick();
    // The website menu (MainFormToolbar.cpp): new, open, publish, export,
    // the made-with link.
    void GButtonWebsiteOptionsClick();
    void GButtonHelpClick();
    // The vendor's themes page and home page, each after a confirmation.
    void GButtonMoreThemeClick();
    void TntLabelKavroLinkClick();
    void PublishWebsite(int regenerateAll);
    void LoadWebsiteAddress();

    // ---- theme ----

    // The page area wears the website's theme: its colours and banner.
    void ApplyTheme() override;
    void LoadBanner(const QByteArray& picture);
    void ShowNoThemeBanner();
    void MarkThemeModified() { editing_->MarkThemeModified(); }
    // The theme browser; the chosen theme is copied into the website when it
    // comes from the built-in themes or a package, then worn.
    void ChooseTheme();
    // The theme editor on the current theme (tab "Banner" or "Heading") or
    // on a new one; nothing without an installed editor.
    void EditTheme(const QString& tab);
    void CreateTheme();
    void SetThemeEditing(std::unique_ptr<TIThemeEditing> editing);
    void ManageThemes();

    // ---- page area and links mode ----

    void ArrangePageLayout();
    void PaintPageDecorations(QPainter& canvas, int xOffset, int height, int width, int yOffset) override;
    void FrameTextBlock(QPainter& canvas, TITextControl* control);
    // A click on the page area outside the page (canvas coordinates) shows
    // the hint "Outside border"; it goes after three seconds, or once the
    // mouse has moved a little over the page area.
    void IScrollBoxMouseDown(const QPoint& at);
    void IScrollBoxMouseMove();
    void TimerScrollBoxHintTimer();
    QLabel* IScrollBoxHint() const { return iScrollBoxHint_; }
    const QTimer& TimerScrollBoxHint() const { return timerScrollBoxHint_; }
    // The window shows the page's links mode: the switch, the link colours,
    // the banner's outline, the heading being edited.
    void LinksModeChanged(bool on, bool blink);
    // The blink of "Enable Links  (Esc)": the ticks left.
    const QTimer& TimerLink() const { return timerLink_; }
    int TimerLinkTag() const { return timerLinkTag_; }
    // Shows a page 12 ms from now, after the event that asked for it.
    void RequestPage(int pageID);

    // ---- text blocks: growing, the caret, links (MainFormBlocks.cpp) ----

    // The block grows with its text and the caret stays in sight.
    void TextControlCaretMove(TITextControl* control);
    void TextControlUpdatePosition(TITextControl* control);
    // A link clicked in links mode: a page link opens its page when the
    // page exists; a web or e-mail link opens after a confirmation, and
    // only as an http, https or mailto address (MainFormLinks.cpp).
    void TextControlJump(TITextControl* control, int itemNo);
    // Text typed at the end of a link does not join it.
    void EndLinkStyleAtCaret(TITextControl* control);

    // ---- context menus and keyboard (MainFormMenus.cpp) ----

    // The element whose context menu opens next: a block kind, 105 the
    // banner, 108 the title line, 109 the page-address line. The menu panel
    // names it.
    int MenuKind() const { return menuKind_; }
    void SetMenuKind(int kind);
    // Opens the context menu of the current kind under the menu panel.
    void ShowContextMenu();
    // The window that opens for a menu kind, or none. Each is made when it
    // is first wanted: a start shows none of them.
    TCMenu* ContextMenuFor(int kind) const;
    TCMenuHeadInsert& CMenuHeadInsert() const;
    TCMenuPictureSelect& CMenuPictureSelect() const;
    TCMenuTextInsert& CMenuTextInsert() const;
    TCMenuThemeSelect& CMenuThemeSelect() const;
    TCMenuTitle& CMenuTitle() const;
    TCMenuPageAddress& CMenuPageAddress() const;
    // A right or middle button on an element with a context menu.
    void ControlMouseDown(Qt::MouseButton button);

    // ---- TIPageHost ----

    void ShowPageAddress(int kind) override;
    QString TitleLine() const override;
    void SetTitleLine(const QString& title) override;
    void FocusTitleLine() override;
    void SetPublishEnabled(bool enabled) override;
    void SetBackEnabled(bool enabled) override;
    void SetForwardEnabled(bool enabled) override;
    void ScrollPageToTop() override;
    void SetBusyCursor(bool busy) override;

    // ---- messages ----

    // The plain messages of the page and the window, in the program's one
    // message box (platform/app/UserMessage.h): each tells of something that failed or
    // was refused, so it wears the warning icon.
    void ShowMessageText(const QString& text) override;
    void ShowMessageWindow(const QString& caption, const QString& text) override;
    // A failure the user has to know about, with the warning icon.
    void ShowWarningText(const QString& text) override;
    // Where an export went, with a button that opens the folder, and what
    // it left out.
    void ShowExportDone(const QString& folder, const QStringList& leftOut) override;
    void ShowPublishDone(const QString& text, const QString& address) override;

    // ---- editing commands (MainFormCommands.cpp) ----

    // Every command's action (see EditingActions.h), made with the window.
    TEditingActions& Actions() const { return *actions_; }
    // The page's undo steps (see PageUndo.h).
    TPageUndo& PageUndo() const { return *pageUndo_; }
    // Stores what the active block and the page hold now and makes what
    // changed since the last step one step named `name`.
    void RecordPageStep(const QString& name);
    void CutCommand();
    void CopyCommand();
    void PasteCommand();
    void CopyBlock();
    void CutBlock();
    void PasteBlock();
    void UndoCommand();
    void RedoCommand();
    void NewPageCommand();
    void InsertPictureCommand();
    void InsertHeadingCommand();
    void InsertTextCommand();
    // Normalises and stores the picture as a new block after the active
    // one; `effectInfo` comes with a pasted block. A picture that cannot be
    // decoded makes nothing and is reported, by its file name when it has
    // one. A large picture is made ready on a worker thread and placed then.
    void InsertPictureFromStream(TMemoryStream& stream, const QByteArray& extension,
                                 const TIPictureEffectInfo* effectInfo, const QString& name = {});
    void PlacePreparedPicture(const TPreparedPicture& prepared, const TIPictureEffectInfo* effectInfo,
                              const QString& name);
    void DeleteActiveBlock(bool ask);
    // The active block may go: it is not the last block of its cell.
    bool CanDeleteActiveBlock() const;
    void AlignCommand(int message);
    void ApplyTextStyleCommand(int styleNo);
    void StyleConversionCommand(int userCode);
    // The picture dialogs of the active picture block (MainFormPictureDialogs.cpp).
    void PictureEffectCommand();
    void CropPictureCommand();
    // Asks, then deletes a page (not the home page): the links that lead to
    // it become plain text, its files leave the website; the page shown
    // afterwards is the one shown before, or the home page.
    void DeletePageCommand(const QString& pageID);
    // What the active picture block shows (inText false), or the picture at
    // the caret of the active text: asked in the alternative-text dialog.
    void PictureAltTextCommand(bool inText);
    void RotatePictureCommand();
    // The link commands of a text block or the navigation bar, each one
    // undo step (MainFormLinks.cpp).
    void LinkToPageCommand();
    void LinkToWebsiteCommand() { LinkToAddressCommand(false); }
    void LinkToEmailCommand() { LinkToAddressCommand(true); }
    void RemoveLinkCommand();
    // Inserts the text ("Link" when empty) and a blank at the caret and
    // selects the text; false when the text's limits refused it.
    bool InsertLinkText(TITextControl* control, const QString& text);
    // The toolbar's Donate: the donation page opens when the user agrees.
    void GButtonDonateClick();

    // Picture blocks copied in this run.
    TBlockClipboard& BlockClipboard() { return blockClipboard_; }

    // ---- block events, selection and picture resizing (MainFormBlocks.cpp) ----

    void BlockCreated(TBlockWidget* block) override;
    void PageShown() override;
    void PageCleared() override;
    int TextControlStyleConversion(TITextControl* control, int styleNo, int userCode);
    void ControlMouseWheel(int delta);
    void GridLayerControlEnter(TBlockWidget* block);
    void GridLayerControlExit(TBlockWidget* block);
    void PictureControlMouseDown(TIPictureControl* block, QMouseEvent* event);
    // A click on the grid's free space, in the grid's client coordinates.
    void GridLayerMouseUp(const QPoint& position);
    // The handle's mouse, in screen coordinates.
    void PanelSizerMouseDown(int globalY);
    void PanelSizerMouseMove(int globalY);
    void PanelSizerMouseUp();
    void ShowPictureResizer();
    // Puts the floating copy, its handle and the size hint on the selected
    // block wherever the layout has moved it.
    void PlacePictureResizer();
    // The selected block moved or was given another size.
    void PictureControlMoved(TIPictureControl* block);
    void HidePictureResizer() override;
    // Leaving the page runs a pending resample at once, so the block is
    // saved at its new size.
    void StopPictureResample() override;
    void SelectPictureBlock(TIPictureControl* block) override;
    void ShowSizeHint(int width, int height, bool show);
    void ScheduleResample(TIPictureControl* block);
    void TimerResamplePictureTimer();
    void ResamplePicture(TIPictureControl* block);

    // The floating copy of the selected picture, its resize handle and the
    // size hint shown while dragging.
    TIPictureControl* IPictureControl() const { return iPictureControl_; }
    TPanelSizer* PanelSizer() const { return panelSizer_; }
    QLabel* TntStaticTextSizeHint() const { return tntStaticTextSizeHint_; }
    // The block waiting for its resample, and the timer that runs it.
    TIPictureControl* ResamplePending() const { return resamplePending_; }
    const QTimer& TimerResamplePicture() const { return timerResamplePicture_; }

signals:
    // The first activation is over (a website open, or the start dialog
    // left).
    void started();

public slots:
    // Brings the window to the front (a second start asked for it).
    void RaiseWindow();

protected:
    // The start dialog, a seam for tests: true when it closed with OK, its
    // results filled in.
    virtual bool ExecStartDialog(QString& resultText, QString& fileName, QStringList& sectionNames,
                                 QString& websiteName);

    // The file the user picks in the picture browser; false when none.
    virtual bool ExecOpenPictureDialog(QString& fileName);
    // The confirmation dialog: true for OK.
    virtual bool ExecConfirmation(const QString& text);
    // The warning that asks whether to go on although changes could not be
    // saved: true for Yes (they are lost).
    virtual bool ExecLoseChanges(const QString& text);
    // The new page's title; false when the user cancelled.
    virtual bool ExecPageTitleDialog(QString& title);
    // A picture dialog, set up by its command: true for OK.
    virtual bool ExecPictureDialog(QDialog& dialog);
    // The page browser, its pages loaded: true for OK.
    virtual bool ExecPageBrowser(TPageBrowser& browser);
    // The page browser, address, link confirmation and donate dialogs of
    // the link commands and links: true for OK (Yes).
    virtual bool ExecLinkDialog(QDialog& dialog);
    // Opens a web page or a mail message with the desktop's program.
    virtual void OpenLinkUrl(const QUrl& url);
    // Opens a folder the program wrote in the desktop's file manager.
    virtual void OpenFolder(const QString& folder);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- TIWebsiteView ----
    bool LeavePage() override;
    void ShowWebsite(TIFileManager& files) override;
    void ThemeChanged() override { ApplyTheme(); }
    void StateChanged() override;
    TUnpublished UnpublishedInWebsite(TUnpublished known) override;
    // Runs the copy on a thread of its own behind the copy window (see
    // TThemeCopyDialog).
    [[nodiscard]] bool CopyIntoWebsite(const TThemeCopy& copy, QString& why) override;
    // While a theme is copied in, work that would write into the website
    // (a large picture made ready meanwhile) waits in afterCopy_.
    bool copyingIntoWebsite_ = false;
    std::vector<std::function<void()>> afterCopy_;

    bool runThemeEditor(const QString& themeID, const QString& tab);
    // Asks whether to go on without what could not be saved (`question`
    // after what and why); when the user agrees it is given up.
    bool giveUpUnsaved(const char* question);
    void TimerLoadPageTimer();
    void TimerLinkTimer();
    void TntButtonEnableLinksClick();
    void TntButtonDisableLinksClick();
    void TntEditTitleChange();
    void TntPanelBannerEnter();
    void TntPanelBannerExit();
    void TntPanelBannerMouseDown();
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    // MainFormCommands.cpp: the actions' table, and a key that is the
    // shortcut of an action taking it now runs it; false for another key.
    void SetUpActions();
    bool TakeShortcut(int key, Qt::KeyboardModifiers shift);
    // MainFormToolbar.cpp
    void SetUpToolbar();
    // MainFormMenus.cpp
    void SetUpContextMenus();
    bool ContextMenuEventFilter(QObject* watched, QEvent* event);
    void TntEditTitleContextPopup(QWidget* line);
    void FlatPanelMenuMouseDown();
    void FlatPanelMenuMouseEnter();
    void FlatPanelMenuMouseLeave();
    void ControlMenuExecute();
    // The menu kind of a widget of the page (a block or a part of one, the
    // banner, the two lines); 0 for any other.
    int MenuKindOf(const QObject* widget) const;
    bool LineFocused() const;
    void SetLinkColours(uint32_t colour);
    // MainFormBlocks.cpp: the resizer's widgets and the grid's block events.
    void SetUpBlockEditing();
    // Where a new block goes: after the active block in the current cell,
    // else at the cell's end; the navigation bar's row gives row 1, and no
    // current cell the end of the main column. False when the page has no
    // such place (no page is shown).
    bool NewBlockPlace(int& col, int& row, int& index) const;
    void InsertTextBlockCommand(bool heading);
    TIPictureControl* ActivePicture() const;
    // The active picture block when it may be changed: not one kept as
    // stored because its settings could not be read.
    TIPictureControl* EditablePicture() const;
    // The active block when it may take a link: a text block or the
    // navigation bar.
    TITextControl* LinkTarget() const;
    void LinkToAddressCommand(bool email);
    void TagLinkSelection(TITextControl* control, const QString& tag, const QString& linkText,
                          bool skipEmptyParagraphs);
    void RemoveLinkFrom(TITextControl* control);
    TITextControl* ActiveText() const;
    bool EditLineFocused(const QWidget* line) const;
    QByteArray LoadOriginalPicture(const TIPictureControl* block) const;
    bool PictureResampleFallback(TIPictureControl* block);
    // Renders the original with new effect parameters into the block and its
    // floating copy; false, with nothing changed, when it can't be rendered.
    bool ApplyPictureEffect(TIPictureControl* block, const TIPictureEffectInfo& info,
                            const QByteArray& original);

    std::unique_ptr<Ui::TMainForm> ui_;
    std::unique_ptr<TISiteGeneration> generation_;
    // Publishing, installed by the program (see PublishHost.h).
    TIPublishRoads* publishRoads_ = nullptr;
    std::unique_ptr<TIThemeEditing> themeEditing_;
    QWidget* canvas_ = nullptr;  // the content of the page area
    TBannerPanel* banner_ = nullptr;
    TGridLayer* grid_ = nullptr;
    QLabel* kavroLink_ = nullptr;
    TPageModel* page_ = nullptr;
    TEditingActions* actions_ = nullptr;
    TPageUndo* pageUndo_ = nullptr;
    // An undo or redo shows the page again from what it wrote back.
    bool reloadingForUndo_ = false;
    // The undo step of the command running ("Paste Picture"), for what it
    // finishes later.
    QString commandStep_;
    void ReloadAfterUndo();
    void UpdateUndoActions();
    // Made with the page model, whose numbers it shares.
    std::unique_ptr<TWebsiteEditing> editing_;
    bool activated_ = false;
    bool sessionEnding_ = false;
    bool sessionClosed_ = false;
    bool startQueued_ = false;
    // A page asked for by number is shown 12 ms later (see RequestPage).
    QTimer timerLoadPage_;
    int timerLoadPageTag_ = 0;
    // The hint "Outside border" beside a click on the page area: the mouse
    // moves it may stay for, and the time it stays at most.
    QLabel* iScrollBoxHint_ = nullptr;
    int iScrollBoxTag_ = 0;
    QTimer timerScrollBoxHint_;
    // Ticks left of the blink of "Enable Links  (Esc)".
    QTimer timerLink_;
    int timerLinkTag_ = 0;
    // Caret moves after entering a block that do not scroll the page, and
    // whether the next one scrolls anyway (the block was reached by Tab).
    int caretMovesToSkip_ = 0;
    bool tabPressed_ = false;
    // The selected picture's floating copy, its resize handle and size hint.
    TIPictureControl* iPictureControl_ = nullptr;
    TPanelSizer* panelSizer_ = nullptr;
    QLabel* tntStaticTextSizeHint_ = nullptr;
    QPointer<TIPictureControl> resamplePending_;
    QTimer timerResamplePicture_;
    // The drag of the resize handle: whether it runs, where it began, the
    // copy's height then, the band the offset stays in, and the offset
    // applied so far.
    bool resizing_ = false;
    int resizeGrabY_ = 0;
    int resizeStartHeight_ = 0;
    int resizeMin_ = 0;
    int resizeMax_ = 0;
    int resizeApplied_ = 0;
    // The block whose own picture the floating copy hides.
    QPointer<TIPictureControl> selectedPicture_;
    // Passes the mouse of picture blocks to the window.
    QObject* pictureMouse_ = nullptr;
    // The wizard's answers while making the website they asked for failed.
    TNewWebsiteAnswers newWebsiteAnswers_;
    int menuKind_ = 0;
    TBlockClipboard blockClipboard_;
    template <class Menu>
    Menu& madeMenu(Menu*& menu) const;
    mutable struct {
        TCMenuHeadInsert* HeadInsert = nullptr;
        TCMenuPictureSelect* PictureSelect = nullptr;
        TCMenuTextInsert* TextInsert = nullptr;
        TCMenuThemeSelect* ThemeSelect = nullptr;
        TCMenuTitle* Title = nullptr;
        TCMenuPageAddress* PageAddress = nullptr;
    } menus_;
};

} // namespace kavro
