// The main window: start-up and stop roads, the website that is open with
// its state files, the page area with the theme's banner and colours, and
// the switch between links mode and edit mode. The page itself is kept by
// the page model, which the window owns and serves as its host.
#pragma once

#include "controls/PageHost.h"
#include "controls/PageMessages.h"
#include "editor/SiteGeneration.h"
#include "model/ThemeLook.h"
#include "store/IFileManager.h"

#include <QByteArray>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;

namespace Ui { class TMainForm; }

namespace kavro {

class TBannerPanel;
class TGridLayer;
class TPageModel;
class TITextControl;

// The version shown in the window caption.
inline constexpr char kMajorVersion[] = "2";
inline constexpr char kMinorVersion[] = "4";

class TMainForm : public QWidget, public TIPageHost, public TIPageMessages {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* owner = nullptr);
    ~TMainForm() override;

    // FormCreate: the first argument (after the program) is kept.
    void SetCommandLine(const QStringList& arguments);

    // ---- state of the window ----

    QString ProgramFolder;      // the program's folder, with a trailing separator
    QString CommandLineFile;
    bool Activated = false;
    // The data container to open at the first activation; empty: its place
    // in the user's data folder (see DataContainer.h).
    QString DataContainerPath;

    bool FTPModified = false;
    bool ThemeModified = false;
    bool HideKavroLink = false;
    // Generated page links name "index.html": set from the export's link
    // choice, cleared by a publish.
    bool LinkToIndexFiles = false;
    QString PicMyComputerDir;
    QString ThemeMyComputerDir;
    TThemeLook Look;

    // The data container and the open website.
    TIFileManager IFileManagerMain;
    TIFileManager& IFileManagerWebsite() { return *website_; }
    TPageModel& Page() { return *page_; }
    TGridLayer& GridLayer() { return *grid_; }
    TBannerPanel& Banner() { return *banner_; }
    QLabel& KavroLink() { return *kavroLink_; }
    Ui::TMainForm* Form() const { return ui_.get(); }

    // ---- start and stop ----

    void FormShow();
    void FormActivate();
    void FormClose();

    // ---- websites and state files ----

    bool OpenWebsite(const QString& path);
    bool CreateWebsite(const QString& path, const QStringList& titles, const QString& homeTitle);
    void ImportDefaultTheme();
    void ShowStartDialog();
    bool LoadApplicationData();
    void SaveApplicationData();
    void LoadProfile();
    void SetProfileDefaults();
    void SaveProfile();
    // Publish is enabled while the website has unpublished changes or a
    // generated site is left over.
    void UpdatePublishButton();

    // ---- site generation ----

    // The generator the window uses; without one, generating does nothing.
    void SetSiteGeneration(std::unique_ptr<TISiteGeneration> generation);
    // Regenerates the site after saving what is being edited; the editor
    // stays in links mode afterwards. False when nothing or only part of the
    // site was generated.
    bool RegenerateSite(bool regenerateAll, bool markPublished);
    // Exports every page into a fresh folder inside `chosenFolder`, links
    // naming index files or folders as chosen.
    bool ExportHtml(bool linkToIndexFiles, const QString& chosenFolder);

    // ---- theme ----

    void ApplyTheme() override;
    void LoadBanner(const QByteArray& picture);
    void ShowNoThemeBanner();
    void MarkThemeModified();
    // The theme windows are not part of the program yet: these commands
    // leave everything as it is.
    void ChooseTheme() {}
    void EditTheme(const QString&) {}
    void CreateTheme() {}
    void ManageThemes() {}

    // ---- page area and links mode ----

    void ArrangePageLayout();
    void PaintPageDecorations(QPainter& canvas, int xOffset, int height, int width, int yOffset) override;
    void FrameTextBlock(QPainter& canvas, TITextControl* control);
    void SetLinksMode(bool on, bool blink);
    void SetLinksMode(TGridLayer& grid, bool on, bool blink) override;
    bool LinksMode() const;
    // Shows a page 12 ms from now, after the event that asked for it.
    void RequestPage(int pageID);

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

    void ShowMessageText(const QString& text) override;
    void ShowMessageWindow(const QString& caption, const QString& text) override;

    // Timers of the window (the page model keeps its own).
    QTimer TimerLoadPage;
    int TimerLoadPageTag = 0;
    QTimer TimerLink;
    int TimerLinkTag = 0;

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

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TimerLoadPageTimer();
    void TimerLinkTimer();
    void TntButtonEnableLinksClick();
    void TntButtonDisableLinksClick();
    void TntEditTitleChange();
    void TntPanelBannerEnter();
    void TntPanelBannerExit();
    void TntPanelBannerMouseDown();
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void SetLinkColours(uint32_t colour);
    void ShowWebsite(std::unique_ptr<TIFileManager> files, const QString& websiteID);
    QByteArray LoadMain(const QString& path);
    QByteArray LoadWebsite(const QString& path);

    std::unique_ptr<Ui::TMainForm> ui_;
    std::unique_ptr<TIFileManager> website_;
    std::unique_ptr<TISiteGeneration> generation_;
    QWidget* canvas_ = nullptr;  // the content of the page area
    TBannerPanel* banner_ = nullptr;
    TGridLayer* grid_ = nullptr;
    QLabel* kavroLink_ = nullptr;
    TPageModel* page_ = nullptr;
    bool startQueued_ = false;
};

} // namespace kavro
