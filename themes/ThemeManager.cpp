/*
 * Provides the theme editor window and the small Borders sample it shows. TIThemeManager keeps one
 * banner (banner_), where layer 0 is the page and each later layer holds either a picture or a
 * text. Row i of the item list always names layer i, so every edit to the layers is matched by the
 * same edit to the list. The banner is filled by LoadThemeFolder and written by SaveThemeFolder,
 * and the text, colour and picture controls write their changes straight into banner_. On the
 * first show, FormActivate runs once: it either loads the given theme or runs the new-theme
 * wizard, which saves and then reloads. The updating_ flag stops list and control changes made by
 * the code itself from being fed back into the banner.
 */
#include "themes/ThemeManager.h"

#include "base/Stream.h"
#include "controls/TrimWideString.h"
#include "editor/dialogs/CropDialog.h"
#include "editor/dialogs/IColorDialog.h"
#include "model/Contrast.h"
#include "model/ThemeLimits.h"
#include "platform/app/UserMessage.h"
#include "platform/picture/OpenPictureDialog.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/PictureHelpers.h"
#include "platform/picture/Resample.h"
#include "store/IFileManager.h"
#include "themes/BannerView.h"
#include "themes/NewThemeWizard.h"

#include "ui_ThemeManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

// Draws the grip shared by both drag handles: a 48 x 20 light grey box with a dark outline and
// three short horizontal lines at y 6, 10 and 14.
QPixmap handlePicture()
{
    QPixmap pixmap(48, 20);
    pixmap.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&pixmap);
    p.setPen(Qt::darkGray);
    p.drawRect(0, 0, 47, 19);
    for (int y : {6, 10, 14})
        p.drawLine(14, y, 33, y);
    return pixmap;
}

// What the theme's limits leave room for; empty when the picture fits.
QString pictureTooLarge(TMemoryStream& original)
{
    // Callers run this on the normalized stream, so the limit applies to the bytes that are
    // stored, not to the file the user picked.
    if (int64_t(original.GetSize()) <= kMaxThemePictureBytes)
        return {};
    return QStringLiteral("This picture is too large for a banner: kept at its width it takes more than ")
        + ByteSizeText(kMaxThemePictureBytes) + QStringLiteral(".");
}

// A palette colour alone does not paint a child widget's background; autoFillBackground is what
// makes the Window colour show.
void paintPanel(QWidget* w, TColor colour)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, TColorToQColor(colour));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

// Shapes of the Borders sample.
const QRect kOuter2(74, 23, 417, 403);
// kInner1 is larger than kOuter2 and contains all of it: x 68 to 496 against 74 to 490, and y 17
// to 431 against 23 to 425.
const QRect kInner1(68, 17, 429, 415);
const QRect kHSeparator1(82, 56, 399, 14);

} // namespace

// ---- the Borders sample ----

TColorSample::TColorSample(QWidget* parent) : QWidget(parent) {}

// Maps a point to the border element the user means: 2 for the heading separator, 1 for the
// 13-pixel band just inside kInner1's edge, 0 outside kInner1, and -1 for the inner area. For
// example, (200, 60) gives 2, (70, 200) gives 1, (10, 10) gives 0 and (200, 200) gives -1.
int TColorSample::ElementAt(const QPoint& pos) const
{
    if (kHSeparator1.contains(pos))
        return 2;
    // Two insets, of 7 and then 6 pixels, leave the inner area from (81, 30) to (483, 418).
    // Anything inside kInner1 but outside that area counts as the inner border.
    const QRect frameRing = kInner1.adjusted(7, 7, -7, -7);
    if (kInner1.contains(pos) && !frameRing.adjusted(6, 6, -6, -6).contains(pos))
        return 1;
    if (!kOuter2.contains(pos) || !kInner1.contains(pos))
        return 0;
    return -1;
}

// Nothing is drawn until SetColors has supplied the colours. The outer border colour fills the
// whole widget, the inner border colour outlines the white page, and the separator colour draws
// the line at y 63.
void TColorSample::paintEvent(QPaintEvent*)
{
    if (!colors_)
        return;
    QPainter p(this);
    p.fillRect(rect(), TColorToQColor(colors_->OuterBorder));
    p.setPen(QPen(TColorToQColor(colors_->InnerBorder), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRect(QPoint(kInner1.left() + 7, kInner1.top() + 7),
                     QPoint(kInner1.left() + kInner1.width() - 8, kInner1.top() + kInner1.height() - 8)));
    p.setPen(TColorToQColor(colors_->HeadingSeparator));
    p.drawLine(kHSeparator1.left() + 2, kHSeparator1.top() + 7, kHSeparator1.left() + kHSeparator1.width() - 2,
               kHSeparator1.top() + 7);
    // The selected element is outlined with a dotted line.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    // NotDestination inverts whatever lies under the dotted pen and ignores the pen's colour, so
    // the outline stays visible on any border colour.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    // The Selected values match ElementAt and the border list rows: 0 outer border, 1 inner
    // border, 2 heading separator. Any other value, such as the column separator's row 3, draws no
    // outline.
    if (Selected == 0) {
        p.drawRect(rect().adjusted(2, 2, -3, -3));
        p.drawRect(kOuter2);
    } else if (Selected == 1) {
        p.drawRect(kInner1);
        p.drawRect(81, 30, 403, 389);
    } else if (Selected == 2) {
        p.drawRect(kHSeparator1);
    }
}

// A click in the inner area (-1) emits nothing, so the current selection stays as it is.
void TColorSample::mousePressEvent(QMouseEvent* event)
{
    const int element = ElementAt(event->position().toPoint());
    if (element >= 0)
        emit elementPressed(element);
}

// ---- the window ----

TIThemeManager::TIThemeManager(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TIThemeManager>())
{
    // The form's widgets are kept under shorter member names, and all later code uses those names.
    ui_->setupUi(this);
    tabs_ = ui_->TntPageControlTheme;
    view_ = ui_->ImageEnBanner;
    items_ = ui_->TntListBoxBannerItems;
    remove_ = ui_->TntButtonRemove;
    textGroup_ = ui_->TntGroupBoxTextProperties;
    pictureGroup_ = ui_->TntGroupBoxPictureProperties;
    label_ = ui_->TntEditTextLabel;
    fonts_ = ui_->TntComboBoxTextFonts;
    bold_ = ui_->TntCheckBoxBold;
    italic_ = ui_->TntCheckBoxItalic;
    controlSizer_ = ui_->ControlSizer;
    borderSizer_ = ui_->BorderSizer;
    sizeHint_ = ui_->TntStaticTextSizeHint;
    pageMessage_ = ui_->TntLabelPageMessage;
    borderItems_ = ui_->TntListBoxBorderItems;
    headingItems_ = ui_->TntListBoxHeadingItems;
    bordersSample_ = ui_->TntPanelBorders;
    headingsPanel_ = ui_->TntPanelHeadings;
    headingLabels_[0] = ui_->TntLabelRegularHeading;
    headingLabels_[1] = ui_->TntLabelSmallHeading;
    headingLabels_[2] = ui_->TntLabelESmallHeading;
    name_ = ui_->TntEditThemeName;
    comment_ = ui_->TntEditThemeComment;
    author_ = ui_->TntEditThemeAuthor;
    website_ = ui_->TntEditThemeWebsite;
    copyright_ = ui_->TntEditThemeCopyright;
    ok_ = ui_->TntButtonOk;

    // The view and the sample keep pointers into banner_. ClearBanner assigns a new value to
    // banner_ rather than replacing the object, so these pointers stay valid for the window's
    // whole lifetime.
    view_->SetBanner(&banner_);
    bordersSample_->SetColors(&banner_.Colors);
    // Both handles get the grip picture, and their mouse events are routed to eventFilter, which
    // carries out the dragging.
    for (QLabel* sizer : {controlSizer_, borderSizer_}) {
        sizer->setPixmap(handlePicture());
        sizer->installEventFilter(this);
    }
    // Sizing the label now gives it a real height, which SelectPageBorder needs when it keeps the
    // message inside the view.
    pageMessage_->adjustSize();
    // The combo lists the installed families, so SelectItem can find a text layer's family with
    // findText.
    fonts_->addItems(QFontDatabase::families());
    // Text fields hold no more than a theme may (ThemeLimits.h).
    label_->setMaxLength(kMaxBannerTextLength);
    name_->setMaxLength(kMaxThemeNameLength);
    for (QLineEdit* e : {comment_, author_, website_, copyright_})
        e->setMaxLength(kMaxThemeTextLength);
    // Key presses in the name field go through eventFilter, which refuses characters that a theme
    // name may not contain.
    name_->installEventFilter(this);
    paintPanel(ui_->TntShapeHeadingsInnerBorder, 0x00FFFFFF);
    // The sample headings in the pixel sizes of the generated pages.
    const int sizes[] = {16, 15, 13};
    // Regular and Small are bold and Extra Small is not. Clicks on each label are caught by
    // eventFilter to select that heading.
    for (int i = 0; i < 3; ++i) {
        QFont f(QStringLiteral("Verdana"));
        f.setPixelSize(sizes[i]);
        f.setBold(i < 2);
        headingLabels_[i]->setFont(f);
        headingLabels_[i]->installEventFilter(this);
    }
    // 788 x 546 as laid out; a desktop style with wider frames or a larger
    // font gets a larger window rather than a clipped one.
    setFixedSize(QSize(788, 546).expandedTo(layout()->totalMinimumSize()));

    // Each edit restarts this single-shot timer, so a text layer is redrawn once, 200 ms after the
    // last keystroke, rather than on every key.
    timerRefreshText_.setSingleShot(true);
    timerRefreshText_.setInterval(200);
    connect(&timerRefreshText_, &QTimer::timeout, this, &TIThemeManager::TimerRefreshTextTimer);
    // Used by FormActivate to close the window shortly after the wizard is cancelled or the first
    // save fails.
    timerFormCloser_.setSingleShot(true);
    timerFormCloser_.setInterval(10);
    connect(&timerFormCloser_, &QTimer::timeout, this, &QDialog::reject);

    connect(ok_, &QPushButton::clicked, this, &TIThemeManager::TntButtonOkClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // While updating_ is set, the code itself is filling or trimming the list, and SelectItem is
    // called explicitly afterwards where it is needed.
    connect(items_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!updating_)
            SelectItem(row);
    });
    connect(ui_->TntButtonAddText, &QPushButton::clicked, this, &TIThemeManager::TntButtonAddTextClick);
    connect(ui_->TntButtonAddPicture, &QPushButton::clicked, this, &TIThemeManager::TntButtonAddPictureClick);
    connect(remove_, &QPushButton::clicked, this, &TIThemeManager::TntButtonRemoveClick);
    connect(ui_->TntButtonPicture, &QPushButton::clicked, this, &TIThemeManager::TntButtonPictureClick);
    connect(ui_->TntButtonCrop, &QPushButton::clicked, this, &TIThemeManager::TntButtonCropClick);
    connect(ui_->TntButtonTextColor, &QPushButton::clicked, this, &TIThemeManager::TntButtonTextColorClick);
    connect(label_, &QLineEdit::textEdited, this, [this] {
        if (!updating_)
            timerRefreshText_.start();
    });
    // Leaving the field applies the text at once; TimerRefreshTextTimer also stops the pending
    // timer.
    connect(label_, &QLineEdit::editingFinished, this, &TIThemeManager::TimerRefreshTextTimer);
    // An empty face comes from findText failing in SelectItem. Row 0 (the page) and -1 have no
    // font to change.
    connect(fonts_, &QComboBox::currentTextChanged, this, [this](const QString& face) {
        const int i = selected();
        if (updating_ || face.isEmpty() || i < 1 || !banner_.Layers[i].Text)
            return;
        banner_.Layers[i].Text->Font.setFamily(face);
        RefreshLayer(i);
    });
    // A single factory builds both checkbox handlers; the captured bold flag chooses whether the
    // bold or the italic setter is called.
    auto style = [this](bool bold) {
        return [this, bold](bool on) {
            const int i = selected();
            if (updating_ || i < 1 || !banner_.Layers[i].Text)
                return;
            bold ? banner_.Layers[i].Text->Font.setBold(on) : banner_.Layers[i].Text->Font.setItalic(on);
            RefreshLayer(i);
        };
    };
    connect(bold_, &QCheckBox::toggled, this, style(true));
    connect(italic_, &QCheckBox::toggled, this, style(false));
    // The index check keeps a layer the list does not yet show from setting a row that does not
    // exist.
    connect(view_, &TBannerView::layerSelected, this, [this](int i) {
        if (i < items_->count())
            items_->setCurrentRow(i);
    });
    // The resize handle is hidden while a layer is dragged, then placed again under the layer's
    // new position.
    connect(view_, &TBannerView::layerMoving, this, [this] { controlSizer_->hide(); });
    connect(view_, &TBannerView::layerMoved, this, [this](int i) {
        if (i < items_->count())
            PlaceControlSizer(i);
    });
    // SelectItem is called directly because setCurrentRow(0) emits nothing when row 0 is already
    // current.
    connect(view_, &TBannerView::framePressed, this, [this] {
        items_->setCurrentRow(0);
        SelectItem(0);
    });
    connect(bordersSample_, &TColorSample::elementPressed, this, &TIThemeManager::SelectBorderEntry);
    // Border rows feed the sample directly, so selecting a row in the list outlines the same
    // element that a click on the sample would.
    connect(borderItems_, &QListWidget::currentRowChanged, this, [this](int row) {
        bordersSample_->Selected = row;
        bordersSample_->update();
    });
    connect(ui_->TntButtonBorderColor, &QPushButton::clicked, this, &TIThemeManager::TntButtonBorderColorClick);
    connect(headingItems_, &QListWidget::currentRowChanged, this, &TIThemeManager::SelectHeadingEntry);
    connect(ui_->TntButtonHeadingColor, &QPushButton::clicked, this, &TIThemeManager::TntButtonHeadingColorClick);
    connect(name_, &QLineEdit::textChanged, this, &TIThemeManager::themeNameChanged);

    // ClearBanner keeps the default colours that TThemeBanner starts with, and the two setters
    // then paint the panels and labels in those colours.
    ClearBanner();
    SetBorderColors(banner_.Colors.OuterBorder, banner_.Colors.InnerBorder);
    SetHeadingColors(banner_.Colors.RegularHeading, banner_.Colors.SmallHeading, banner_.Colors.ESmallHeading);
}

TIThemeManager::~TIThemeManager() = default;

void TIThemeManager::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Any other InitialTab value, empty included, opens the first tab.
    if (InitialTab == QLatin1String("Border"))
        tabs_->setCurrentIndex(1);
    else if (InitialTab == QLatin1String("Heading"))
        tabs_->setCurrentIndex(2);
    else if (InitialTab == QLatin1String("Comment"))
        tabs_->setCurrentIndex(3);
    else
        tabs_->setCurrentIndex(0);
    // The first activation runs once the window is up, so that a wizard
    // opens over it.
    if (!activated_)
        QTimer::singleShot(0, this, &TIThemeManager::FormActivate);
}

void TIThemeManager::FormActivate()
{
    // FormActivate is queued from every show, but only the first call does anything.
    if (activated_)
        return;
    activated_ = true;
    if (!ThemeID.isEmpty()) {
        IsNewTheme = false;
        // An empty source counts as the website. A source that is neither empty, "MyWebsite" nor
        // "Clipart" loads nothing and leaves IsNewTheme false.
        if (ThemeSource.isEmpty() || ThemeSource == QLatin1String("MyWebsite")) {
            LoadThemeFile(WebsiteFileManager, ThemeID);
        } else if (ThemeSource == QLatin1String("Clipart")) {
            LoadThemeFile(ClipartFileManager, ThemeID);
            // A built-in theme is saved into the website under a number of
            // its own: the website may already hold a theme of the built-in
            // number, which must not be overwritten.
            IsNewTheme = true;
        }
    } else {
        IsNewTheme = true;
        // A cancelled wizard or a failed first save closes the window 10 ms later through
        // timerFormCloser_.
        if (!CreateNewTheme()) {
            timerFormCloser_.start();
            return;
        }
    }
    // Selects the first layer when there is one; otherwise the page row stays selected.
    if (items_->count() > 1)
        items_->setCurrentRow(1);
    // Selecting the first border and heading entries shows their outlines as soon as those tabs
    // are opened.
    borderItems_->setCurrentRow(0);
    SelectBorderEntry(0);
    headingItems_->setCurrentRow(0);
    SelectHeadingEntry(0);
}

bool TIThemeManager::CreateNewTheme()
{
    std::unique_ptr<TNewThemeWizard> wizard(MakeWizard());
    // The folder goes to the wizard and is read back even when the wizard is cancelled, so the
    // next picture dialog opens where the user last looked.
    wizard->PictureFolder = PictureFolder;
    const bool ok = ExecDialog(*wizard);
    PictureFolder = wizard->PictureFolder;
    if (!ok)
        return false;
    ClearBanner();
    // A new theme starts with empty texts, a white outer border, and black for the inner border,
    // both separators and all three headings.
    banner_.Texts = TThemeTexts();
    SetBorderColors(0x00FFFFFF, 0);
    SetSeparatorColors(0, 0);
    SetHeadingColors(0, 0, 0);
    name_->setText(wizard->ThemeName);
    author_->setText(wizard->ThemeAuthor);
    copyright_->setText(wizard->ThemeCopyright);
    website_->setText(wizard->ThemeWebsite);
    comment_->setText(wizard->ThemeComment);
    // The wizard's picture comes first and a text holding the theme name second. An empty picture
    // is skipped, and an empty name gives the default "Text N".
    AddPictureLayer(wizard->PictureStream, wizard->PictureFormat);
    AddTextLayer(wizard->ThemeName);
    // The page starts one pixel below the lowest layer, within the allowed heights. For example, a
    // lowest bottom of 99 gives a FrameTop of 100, as long as 100 lies between kMinBannerHeight
    // and kMaxBannerHeight.
    banner_.FrameTop = std::clamp(banner_.LowestBottom() + 1, kMinBannerHeight, kMaxBannerHeight);
    IsNewTheme = true;
    // With IsNewTheme set, the save reserves a new folder and fills ThemeID. The reload then shows
    // exactly what was written.
    if (!SaveThemeFile())
        return false;
    return LoadThemeFile(WebsiteFileManager, ThemeID);
}

bool TIThemeManager::LoadThemeFile(TIFileManager* files, const QString& themeID)
{
    // Without a file manager, a theme number or a website number, nothing is cleared or loaded.
    if (!files || themeID.isEmpty() || WebsiteID.isEmpty())
        return false;
    ClearBanner();
    // The place is chosen by pointer identity, so any manager other than the website and clipart
    // ones is read as a package.
    const TThemePlace place = files == WebsiteFileManager ? TThemePlace::Website
        : files == ClipartFileManager                      ? TThemePlace::Clipart
                                                           : TThemePlace::Package;
    const TThemeLoad result = LoadThemeFolder(*files, place, WebsiteID, themeID, banner_);
    // A broken theme blocks saving (SaveThemeFile) and disables OK (updateOk). A missing theme is
    // not broken: it returns false with no message and leaves the cleared banner.
    broken_ = result == TThemeLoad::Broken;
    if (broken_)
        ShowMessageText(QStringLiteral("Failed to load theme file: ") + ThemeFolderIn(place, WebsiteID, themeID)
                        + QStringLiteral("TH") + themeID + QStringLiteral(".xml"));
    // The fields are filled from the banner whatever the result, so after a failed load they show
    // the empty texts of the cleared banner.
    name_->setText(banner_.Texts.Name);
    author_->setText(banner_.Texts.Author);
    copyright_->setText(banner_.Texts.Copyright);
    website_->setText(banner_.Texts.Website);
    comment_->setText(banner_.Texts.Comment);
    SetBorderColors(banner_.Colors.OuterBorder, banner_.Colors.InnerBorder);
    SetHeadingColors(banner_.Colors.RegularHeading, banner_.Colors.SmallHeading, banner_.Colors.ESmallHeading);
    rebuildList();
    if (items_->count() > 1)
        items_->setCurrentRow(1);
    updateOk();
    return result == TThemeLoad::Loaded;
}

void TIThemeManager::rebuildList()
{
    // Pictures and texts are numbered separately, in layer order. For example, the layers page,
    // picture, text, picture give the rows "Page", "Picture 1", "Text 1" and "Picture 2", and
    // leave NextPictureNumber at 3 and NextTextNumber at 2 for layers added later.
    updating_ = true;
    items_->clear();
    items_->addItem(QStringLiteral("Page"));
    NextPictureNumber = NextTextNumber = 1;
    for (int i = 1; i < banner_.LayerCount(); ++i)
        items_->addItem(banner_.Layers[i].Picture ? QStringLiteral("Picture %1").arg(NextPictureNumber++)
                                                  : QStringLiteral("Text %1").arg(NextTextNumber++));
    updating_ = false;
    view_->update();
}

bool TIThemeManager::SaveThemeFile()
{
    if (!WebsiteFileManager || broken_)
        return false;
    // The edit fields are the source of the theme's texts, so they are copied into the banner just
    // before writing.
    banner_.Texts.Name = name_->text();
    banner_.Texts.Author = author_->text();
    banner_.Texts.Copyright = copyright_->text();
    banner_.Texts.Website = website_->text();
    banner_.Texts.Comment = comment_->text();
    // The list and the tabs are disabled for the whole write and enabled again afterwards,
    // whatever the result.
    items_->setEnabled(false);
    tabs_->setEnabled(false);
    // An empty number asks SaveThemeFolder to reserve a new theme folder and return its number in
    // id.
    QString id = IsNewTheme ? QString() : ThemeID;
    QString error;
    const bool ok = SaveThemeFolder(*WebsiteFileManager, WebsiteID, id, banner_, error);
    items_->setEnabled(true);
    tabs_->setEnabled(true);
    // Whenever a number comes back it is kept and the theme is no longer new, so a later save
    // writes to the same folder instead of reserving another.
    if (!id.isEmpty()) {
        ThemeID = id;
        IsNewTheme = false;
    }
    if (!ok)
        ShowMessageText(error);
    return ok;
}

void TIThemeManager::TntButtonOkClick()
{
    // Applies a text edit still waiting on the 200 ms timer, so the last keystrokes are saved.
    // After a failed save the window stays open and shows the error.
    TimerRefreshTextTimer();
    if (SaveThemeFile())
        accept();
}

void TIThemeManager::ClearBanner()
{
    // The colours survive the reset; everything else (layers, texts, FrameTop) goes back to the
    // defaults of TThemeBanner.
    const TThemeColors colours = banner_.Colors;
    banner_ = TThemeBanner();
    banner_.Colors = colours;
    view_->CurrentLayer = 0;
    rebuildList();
    items_->setCurrentRow(0);
}

void TIThemeManager::SetBorderColors(TColor outer, TColor inner)
{
    banner_.Colors.OuterBorder = outer;
    banner_.Colors.InnerBorder = inner;
    // The headings sample stands on the outer border colour, so it is repainted here along with
    // the banner view and the Borders sample.
    paintPanel(headingsPanel_, outer);
    view_->update();
    bordersSample_->update();
}

void TIThemeManager::SetSeparatorColors(TColor heading, TColor column)
{
    banner_.Colors.HeadingSeparator = heading;
    banner_.Colors.ColumnSeparator = column;
    bordersSample_->update();
}

void TIThemeManager::SetHeadingColors(TColor regular, TColor small, TColor eSmall)
{
    banner_.Colors.RegularHeading = regular;
    banner_.Colors.SmallHeading = small;
    banner_.Colors.ESmallHeading = eSmall;
    const TColor colours[] = {regular, small, eSmall};
    for (int i = 0; i < 3; ++i) {
        QPalette palette = headingLabels_[i]->palette();
        palette.setColor(QPalette::WindowText, TColorToQColor(colours[i]));
        headingLabels_[i]->setPalette(palette);
    }
    // Headings stand on the white page at the size of text: a colour too
    // light (or too close to white) is said at once, while it is chosen.
    const QString text = HeadingContrastWarning(regular, small, eSmall);
    ui_->TntLabelHeadingContrast->setText(text);
    ui_->TntLabelHeadingContrast->setVisible(!text.isEmpty());
}

QString HeadingContrastWarning(TColor regular, TColor small, TColor eSmall)
{
    constexpr TColor kWhite = 0xFFFFFF;
    const std::pair<const char*, TColor> headings[] = {{"Regular", regular}, {"Small", small}, {"Extra Small", eSmall}};
    QStringList hard;
    // Starting at the threshold, lowest ends as the smallest ratio among the failing headings, and
    // that is the value the message reports.
    double lowest = kMinTextContrast;
    for (const auto& [name, colour] : headings) {
        const double ratio = ContrastRatio(colour, kWhite);
        if (ratio < kMinTextContrast) {
            hard << QString::fromLatin1(name);
            lowest = std::min(lowest, ratio);
        }
    }
    if (hard.isEmpty())
        return {};
    // One name stands alone, two give "Regular and Small", and three give "Regular, Small and
    // Extra Small".
    const QString names = hard.size() == 1
        ? hard[0]
        : hard.mid(0, hard.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + hard.last();
    // Rounded down, so that a colour just short of the mark never reads as
    // reaching it.
    const QString reached = QString::number(std::floor(lowest * 10) / 10, 'f', 1);
    // For example, Small alone at a ratio of 4.47 gives floor(44.7) / 10 = 4.4, and the message
    // reads "the color of the Small heading has a contrast of only 4.4:1".
    return QStringLiteral("Hard to read: the color of the ") + names
        + (hard.size() == 1 ? QStringLiteral(" heading") : QStringLiteral(" headings"))
        + QStringLiteral(" has a contrast of only ") + reached
        + QStringLiteral(":1 with the white page, and visitors need 4.5:1 to read headings of this size. "
                         "Choose a darker color.");
}

void TIThemeManager::RefreshLayer(int index)
{
    // The namespace-level RefreshLayer works on banner_ at this index. The handle is placed again
    // only when it is shown, so that it follows the layer's current position and size.
    kavro::RefreshLayer(banner_, index);
    view_->update();
    if (controlSizer_->isVisible())
        PlaceControlSizer(index);
}

int TIThemeManager::selected() const
{
    // Returns -1 when no row is current, or when the row lies beyond the banner's layers.
    const int i = items_->currentRow();
    return i >= 0 && i < banner_.LayerCount() ? i : -1;
}

void TIThemeManager::SelectItem(int index)
{
    // Only layers can be removed; the page row (0) cannot.
    remove_->setEnabled(index >= 1);
    if (index >= 1 && index < banner_.LayerCount() && banner_.Layers[index].Picture) {
        pictureGroup_->show();
        textGroup_->hide();
        PlaceControlSizer(index);
    } else if (index >= 1 && index < banner_.LayerCount() && banner_.Layers[index].Text) {
        const TThemeTextItem& item = *banner_.Layers[index].Text;
        // The controls are filled under updating_, so their change signals do not write the shown
        // values back into the layer.
        updating_ = true;
        label_->setText(item.Text);
        fonts_->setCurrentIndex(fonts_->findText(item.Font.family()));
        bold_->setChecked(item.Font.bold());
        italic_->setChecked(item.Font.italic());
        updating_ = false;
        textGroup_->show();
        pictureGroup_->hide();
        PlaceControlSizer(index);
    } else {
        textGroup_->hide();
        pictureGroup_->hide();
        SelectPageBorder();
    }
    // A row of -1 is shown as the page (layer 0).
    view_->CurrentLayer = std::max(0, index);
    view_->update();
}

void TIThemeManager::PlaceControlSizer(int index)
{
    // The page and invalid indices have no resize handle.
    if (index < 1 || index >= banner_.LayerCount()) {
        controlSizer_->hide();
        return;
    }
    const TBannerLayer& layer = banner_.Layers[index];
    // Centred under the layer, but whole inside the view, so that a narrow
    // layer against the frame's right edge can still be resized.
    const int centred = layer.Pos.x() + (layer.Size.width() - controlSizer_->width()) / 2;
    // For example, with a 48-pixel handle in a 540-pixel view, a layer at x 520 that is 10 wide
    // gives 520 - 19 = 501, which is clamped to 492. The handle sits just below the layer's bottom
    // edge.
    controlSizer_->move(std::clamp(centred, 0, view_->width() - controlSizer_->width()),
                        layer.Pos.y() + layer.Size.height());
    controlSizer_->show();
    controlSizer_->raise();
    // Only one handle is shown at a time; the page handle and its message give way to the layer
    // handle.
    borderSizer_->hide();
    pageMessage_->hide();
    controlSizer_->setToolTip(layer.Picture ? QStringLiteral("Drag this to resize the picture")
                                            : QStringLiteral("Drag this to resize the text"));
}

void TIThemeManager::SelectPageBorder()
{
    // The page handle is centred on the frame and placed just below FrameTop, which is the
    // banner's height.
    borderSizer_->move(kFrameLeft + (kFrameWidth - borderSizer_->width() - 2) / 2, banner_.FrameTop + 1);
    borderSizer_->show();
    borderSizer_->raise();
    controlSizer_->hide();
    // Kept inside the view when the frame is near its lowest.
    pageMessage_->move(kFrameLeft + 10,
                       std::min(banner_.FrameTop + 20, view_->height() - pageMessage_->height()));
    pageMessage_->show();
}

bool TIThemeManager::RoomForLayer(bool picture)
{
    // Pictures are counted first because they have a limit of their own. Layer 0, the page, is not
    // counted toward either limit.
    int pictures = 0;
    for (int i = 1; i < banner_.LayerCount(); ++i)
        pictures += banner_.Layers[i].Picture ? 1 : 0;
    // The total limit is checked before the picture limit, so a full banner always reports the
    // item limit.
    if (banner_.LayerCount() - 1 >= kMaxBannerItems) {
        ShowMessageText(QStringLiteral("A banner holds at most %1 items.").arg(kMaxBannerItems));
        return false;
    }
    if (picture && pictures >= kMaxBannerPictures) {
        ShowMessageText(QStringLiteral("A banner holds at most %1 pictures.").arg(kMaxBannerPictures));
        return false;
    }
    return true;
}

void TIThemeManager::AddTextLayer(const QString& text)
{
    if (!RoomForLayer(false))
        return;
    TBannerLayer layer;
    auto item = std::make_unique<TThemeTextItem>();
    // The default text and the list row both use NextTextNumber before it is increased. For
    // example, 2 gives the text "Text 2" and the row "Text 2", and leaves the counter at 3.
    item->Text = text.isEmpty() ? QStringLiteral("Text %1").arg(NextTextNumber) : text;
    item->Font.setFamily(QStringLiteral("Arial"));
    item->Height = 100;
    layer.Pos = QPoint(kFrameLeft, 0);
    layer.Size = QSize(0, 100);
    layer.Text = std::move(item);
    banner_.Layers.push_back(std::move(layer));
    updating_ = true;
    // The row is added under updating_ so the list does not select the new layer on its own;
    // RefreshLayer then draws it.
    items_->addItem(QStringLiteral("Text %1").arg(NextTextNumber++));
    updating_ = false;
    RefreshLayer(banner_.LayerCount() - 1);
}

void TIThemeManager::AddPictureLayer(const QByteArray& picture, const QString& format)
{
    if (picture.isEmpty() || !RoomForLayer(true))
        return;
    TBannerLayer layer;
    auto item = std::make_unique<TThemePictureItem>();
    TMemoryStream stream;
    stream.Write(picture.constData(), picture.size());
    stream.SetPosition(0);
    QString target = QStringLiteral(".png");
    int w = 0, h = 0;
    // An extension that IsBannerPictureFormat does not accept is read as ".jpg".
    const QString source = IsBannerPictureFormat(format) ? format : QStringLiteral(".jpg");
    // The picture is converted in the stream itself, with ".png" as the target; w and h receive
    // its dimensions. A failed conversion drops the picture without any message.
    if (!NormalizePicture(&stream, source, target, 1024, 6, w, h))
        return;
    // The size limit is checked on the converted bytes; a picture that is too large is refused
    // with a message and no layer is added.
    if (const QString why = pictureTooLarge(stream); !why.isEmpty()) {
        ShowMessageText(why);
        return;
    }
    // The stream now holds the converted picture, and that is what is kept as the layer's
    // original.
    item->OriginalPicture = QByteArray(reinterpret_cast<const char*>(stream.Memory()), int(stream.GetSize()));
    item->EffectInfo.OriginalW = w;
    item->EffectInfo.OriginalH = h;
    // PicFormat keeps the format the picture was read as, and OriginalPicFormat keeps whatever
    // format NormalizePicture left in target.
    item->PicFormat = source;
    item->OriginalPicFormat = target;
    layer.Pos = QPoint(kFrameLeft, 0);
    layer.Picture = std::move(item);
    banner_.Layers.push_back(std::move(layer));
    updating_ = true;
    items_->addItem(QStringLiteral("Picture %1").arg(NextPictureNumber++));
    updating_ = false;
    RefreshLayer(banner_.LayerCount() - 1);
}

QByteArray TIThemeManager::readPictureFile(const QString& path)
{
    QFile file(path);
    // The folder is remembered only when the file opens. A failed open returns empty bytes, which
    // AddPictureLayer refuses.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    PictureFolder = QFileInfo(path).absolutePath();
    return file.readAll();
}

void TIThemeManager::TntButtonAddPictureClick()
{
    const QString path = ChoosePictureFile();
    if (path.isEmpty())
        return;
    // The extension is lowercased with a leading dot, so "Photo.JPEG" passes ".jpeg".
    AddPictureLayer(readPictureFile(path), QLatin1Char('.') + QFileInfo(path).suffix().toLower());
    // The last row is selected quietly and SelectItem is then called once. If the picture was
    // refused, this selects the row that was already last.
    updating_ = true;
    items_->setCurrentRow(items_->count() - 1);
    updating_ = false;
    SelectItem(items_->count() - 1);
}

void TIThemeManager::TntButtonPictureClick()
{
    const int i = selected();
    if (i < 1 || !banner_.Layers[i].Picture)
        return;
    const QString path = ChoosePictureFile();
    if (path.isEmpty())
        return;
    const QByteArray bytes = readPictureFile(path);
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    QString target = QStringLiteral(".png");
    int w = 0, h = 0;
    // A replacement is always read as ".png" whatever its extension, and goes through the same
    // conversion and size check as a new picture.
    if (bytes.isEmpty() || !NormalizePicture(&stream, QStringLiteral(".png"), target, 1024, 6, w, h))
        return;
    if (const QString why = pictureTooLarge(stream); !why.isEmpty()) {
        ShowMessageText(why);
        return;
    }
    TThemePictureItem& item = *banner_.Layers[i].Picture;
    item.OriginalPicture = QByteArray(reinterpret_cast<const char*>(stream.Memory()), int(stream.GetSize()));
    // The layer keeps its position, but crop and size settings are reset for the new picture.
    item.PicFormat = item.OriginalPicFormat = QStringLiteral(".png");
    item.EffectInfo = TIPictureEffectInfo();
    RefreshLayer(i);
}

void TIThemeManager::TntButtonCropClick()
{
    const int i = selected();
    if (i < 1 || !banner_.Layers[i].Picture)
        return;
    TThemePictureItem& item = *banner_.Layers[i].Picture;
    TMemoryStream stream;
    stream.Write(item.OriginalPicture.constData(), item.OriginalPicture.size());
    stream.SetPosition(0);
    // The dialog works on a copy of the original picture, starts from the current crop, and shows
    // the outer border colour behind it.
    TCropDialog dialog(this);
    dialog.PictureStream = &stream;
    dialog.CropX = item.EffectInfo.CropX;
    dialog.CropY = item.EffectInfo.CropY;
    dialog.CropX2 = item.EffectInfo.CropX2;
    dialog.CropY2 = item.EffectInfo.CropY2;
    dialog.BackgroundColor = banner_.Colors.OuterBorder;
    // A cancelled dialog leaves the crop unchanged.
    if (!ExecDialog(dialog))
        return;
    item.EffectInfo.CropX = dialog.CropX;
    item.EffectInfo.CropY = dialog.CropY;
    item.EffectInfo.CropX2 = dialog.CropX2;
    item.EffectInfo.CropY2 = dialog.CropY2;
    // The new crop is shown at its own size, within the banner.
    item.EffectInfo.CurrentW = item.EffectInfo.CurrentH = -1;
    RefreshLayer(i);
}

void TIThemeManager::TntButtonRemoveClick()
{
    const int i = selected();
    if (i < 1)
        return;
    // The layer and its row are removed at the same index, which keeps row i naming layer i.
    banner_.Layers.erase(banner_.Layers.begin() + i);
    updating_ = true;
    delete items_->takeItem(i);
    // The row at the same place is selected, or the new last one. For example, removing row 3 of
    // rows 0 to 3 selects row 2, and removing the only layer selects the page.
    const int next = std::min(i, items_->count() - 1);
    items_->setCurrentRow(next);
    updating_ = false;
    SelectItem(next);
}

void TIThemeManager::TimerRefreshTextTimer()
{
    // Stopping the timer means a call through editingFinished or OK is not followed by a second,
    // late refresh.
    timerRefreshText_.stop();
    const int i = selected();
    // Unchanged text is not redrawn; this happens when the timer has already applied the text
    // before editingFinished.
    if (updating_ || i < 1 || !banner_.Layers[i].Text || banner_.Layers[i].Text->Text == label_->text())
        return;
    banner_.Layers[i].Text->Text = label_->text();
    RefreshLayer(i);
}

void TIThemeManager::TntButtonTextColorClick()
{
    const int i = selected();
    if (i < 1 || !banner_.Layers[i].Text)
        return;
    TIColorDialog dialog(this);
    dialog.SetSelectedColor(banner_.Layers[i].Text->FontColor);
    if (!ExecDialog(dialog))
        return;
    banner_.Layers[i].Text->FontColor = dialog.GetSelectedColor();
    RefreshLayer(i);
}

void TIThemeManager::SelectBorderEntry(int entry)
{
    bordersSample_->Selected = entry;
    borderItems_->setCurrentRow(entry);
    bordersSample_->update();
}

void TIThemeManager::SelectHeadingEntry(int entry)
{
    // When the row changes, currentRowChanged calls this method again with the same entry; the
    // nested setCurrentRow changes nothing, so the calls stop there.
    headingItems_->setCurrentRow(entry);
    for (int i = 0; i < 3; ++i)
        headingLabels_[i]->setFrameStyle(i == entry ? QFrame::Box : QFrame::NoFrame);
    for (int i = 0; i < 3; ++i)
        headingLabels_[i]->setStyleSheet(i == entry ? QStringLiteral("QLabel { border: 1px dotted gray; }") : QString());
    // The style sheet resets the colour; give it back.
    SetHeadingColors(banner_.Colors.RegularHeading, banner_.Colors.SmallHeading, banner_.Colors.ESmallHeading);
}

void TIThemeManager::TntButtonBorderColorClick()
{
    const int entry = borderItems_->currentRow();
    // Border rows map in order: 0 outer border, 1 inner border, 2 heading separator, 3 column
    // separator.
    TColor* fields[] = {&banner_.Colors.OuterBorder, &banner_.Colors.InnerBorder, &banner_.Colors.HeadingSeparator,
                        &banner_.Colors.ColumnSeparator};
    TIColorDialog dialog(this);
    if (entry >= 0 && entry < 4)
        dialog.SetSelectedColor(*fields[entry]);
    // The dialog opens even without a valid row, but its colour is stored only for rows 0 to 3.
    if (ExecDialog(dialog) && entry >= 0 && entry < 4) {
        *fields[entry] = dialog.GetSelectedColor();
        // SetBorderColors repaints the headings panel, the view and the sample, whichever of the
        // four colours changed.
        SetBorderColors(banner_.Colors.OuterBorder, banner_.Colors.InnerBorder);
    }
    bordersSample_->update();
}

void TIThemeManager::TntButtonHeadingColorClick()
{
    const int entry = headingItems_->currentRow();
    TColor* fields[] = {&banner_.Colors.RegularHeading, &banner_.Colors.SmallHeading, &banner_.Colors.ESmallHeading};
    TIColorDialog dialog(this);
    if (entry >= 0 && entry < 3)
        dialog.SetSelectedColor(*fields[entry]);
    // A cancelled dialog or an invalid row changes nothing; otherwise SetHeadingColors repaints
    // the labels and checks the contrast again.
    if (!ExecDialog(dialog) || entry < 0 || entry > 2)
        return;
    *fields[entry] = dialog.GetSelectedColor();
    SetHeadingColors(banner_.Colors.RegularHeading, banner_.Colors.SmallHeading, banner_.Colors.ESmallHeading);
}

void TIThemeManager::themeNameChanged()
{
    // setText below emits textChanged again; cleaning_ keeps that nested call from cleaning and
    // warning a second time.
    if (cleaning_)
        return;
    QString t = name_->text();
    // This catches characters that arrive without a single key press, such as pasted text. t comes
    // back without them, and removed lists what was taken out.
    const QString removed = RemoveInvalidChars(t, InvalidNameChars());
    if (!removed.isEmpty()) {
        cleaning_ = true;
        name_->setText(t);
        cleaning_ = false;
        ShowMessageText(RemovedCharsMessage(removed));
    }
    updateOk();
}

void TIThemeManager::updateOk()
{
    // OK needs a theme that loaded without error and a name that TrimWideString does not reduce to
    // empty.
    ok_->setEnabled(!broken_ && !TrimWideString(name_->text()).isEmpty());
}

// ---- the handles ----

void TIThemeManager::BeginResize()
{
    const int i = view_->CurrentLayer;
    if (i < 1 || i >= banner_.LayerCount())
        return;
    const TBannerLayer& layer = banner_.Layers[i];
    // The room runs from the layer's left edge to the frame's right edge. The height may reach
    // FrameTop, and no further than the height at which the scaled width still fits in the room.
    resizeRoom_ = kFrameLeft + kFrameWidth - layer.Pos.x();
    int maxHeight = banner_.FrameTop - layer.Pos.y();
    // For example, a text bitmap of 200 x 50 with 300 pixels of room allows a height of 300 * 50 /
    // 200 = 75.
    if (layer.Text && layer.Text->BitmapWidth > 0)
        maxHeight = std::min(maxHeight, MulDiv(layer.Text->BitmapHeight, resizeRoom_, layer.Text->BitmapWidth));
    else if (layer.Picture && layer.Picture->EffectInfo.BaseW() > 0)
        maxHeight = std::min(maxHeight, MulDiv(layer.Picture->EffectInfo.BaseH(), resizeRoom_,
                                               layer.Picture->EffectInfo.BaseW()));
    // At least 2, so a layer squeezed against the frame can still be given its smallest height.
    resizeMaxHeight_ = std::max(2, maxHeight);
    resizeStartHeight_ = layer.Size.height();
    resizeDy_ = 0;
    ShowSizeHint(layer.Size.width(), layer.Size.height(), true, controlSizer_);
}

void TIThemeManager::ResizeBy(int dy)
{
    const int i = view_->CurrentLayer;
    if (i < 1 || i >= banner_.LayerCount())
        return;
    TBannerLayer& layer = banner_.Layers[i];
    // The movement adds up from the start of the drag and is clamped only afterwards. Pulling past
    // a limit and back therefore returns to the same height instead of drifting.
    resizeDy_ += dy;
    const int h = std::clamp(resizeStartHeight_ + resizeDy_, 2, resizeMaxHeight_);
    int w = layer.Size.width();
    // The width follows the aspect ratio. For example, with a 200 x 50 bitmap and a height of 75,
    // the width is 200 * 75 / 50 = 300, and it is then kept within 1 and the room.
    if (layer.Text && layer.Text->BitmapHeight > 0)
        w = MulDiv(layer.Text->BitmapWidth, h, layer.Text->BitmapHeight);
    else if (layer.Picture && layer.Picture->EffectInfo.BaseH() > 0)
        w = MulDiv(layer.Picture->EffectInfo.BaseW(), h, layer.Picture->EffectInfo.BaseH());
    w = std::clamp(w, 1, resizeRoom_);
    layer.Size = QSize(w, h);
    // A picture keeps its chosen size in CurrentW and CurrentH, and a text keeps its height;
    // RefreshLayer works from these when the drag ends.
    if (layer.Picture) {
        layer.Picture->EffectInfo.CurrentW = w;
        layer.Picture->EffectInfo.CurrentH = h;
    }
    if (layer.Text)
        layer.Text->Height = h;
    view_->update();
    PlaceControlSizer(i);
    ShowSizeHint(w, h, true, controlSizer_);
}

void TIThemeManager::EndResize()
{
    // The full refresh happens once, on release; during the drag only the sizes change and the
    // view is repainted.
    RefreshLayer(view_->CurrentLayer);
    ShowSizeHint(0, 0, false, nullptr);
}

void TIThemeManager::BeginPageHeight()
{
    pageStartTop_ = banner_.FrameTop;
    // The page may not rise above the lowest layer's bottom or below kMinBannerHeight.
    pageMinTop_ = std::max(kMinBannerHeight, banner_.LowestBottom() + 1);
    pageDy_ = 0;
    ShowSizeHint(-1, banner_.FrameTop, true, borderSizer_);
}

void TIThemeManager::PageHeightBy(int dy)
{
    pageDy_ += dy;
    // std::clamp needs its lower bound no higher than its upper bound. When the layers reach below
    // kMaxBannerHeight, the lower bound becomes kMaxBannerHeight and the page stays there.
    banner_.FrameTop = std::clamp(pageStartTop_ + pageDy_, std::min(pageMinTop_, kMaxBannerHeight), kMaxBannerHeight);
    SelectPageBorder();
    view_->update();
    ShowSizeHint(-1, banner_.FrameTop, true, borderSizer_);
}

void TIThemeManager::EndPageHeight()
{
    ShowSizeHint(0, 0, false, nullptr);
}

void TIThemeManager::ShowSizeHint(int width, int height, bool show, QWidget* control)
{
    if (!show || !control) {
        sizeHint_->hide();
        return;
    }
    // A width of -1 marks the page handle, which shows only the height.
    sizeHint_->setText(width == -1 ? QString::number(height) : QStringLiteral("%1 x %2").arg(width).arg(height));
    const int left = control->x() - sizeHint_->width() - 10;
    // The hint goes 10 pixels to the left of the handle, or to its right when there is no room.
    // For example, a 50-wide hint beside a handle at x 30 gives -30, so the hint moves to 30 + 48
    // + 10 = 88.
    sizeHint_->move(left > 0 ? left : control->x() + control->width() + 10, control->y() + 2);
    sizeHint_->show();
    sizeHint_->raise();
}

bool TIThemeManager::eventFilter(QObject* watched, QEvent* event)
{
    // A single typed character that a name may not contain is swallowed with a beep.
    if (watched == name_ && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() == 1 && InvalidNameChars().contains(typed)) {
            QApplication::beep();
            return true;
        }
    }
    // A click on a sample heading selects that heading's entry and goes no further.
    for (int i = 0; i < 3; ++i)
        if (watched == headingLabels_[i] && event->type() == QEvent::MouseButtonPress) {
            SelectHeadingEntry(i);
            return true;
        }
    const bool sizerMouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
        || event->type() == QEvent::MouseButtonRelease;
    // Every mouse press, move and release on a handle is consumed here. The drag handle gives a
    // layer resize, and the page handle gives the page height.
    if ((watched == controlSizer_ || watched == borderSizer_) && sizerMouse) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool resize = watched == controlSizer_;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Only the left button starts a drag; other buttons are swallowed.
            if (mouse->button() != Qt::LeftButton)
                return true;
            dragging_ = static_cast<QLabel*>(watched);
            // Screen coordinates are used because the handle moves under the cursor while it is
            // dragged, which would shift any position measured inside it.
            grab_ = mouse->globalPosition().toPoint();
            resize ? BeginResize() : BeginPageHeight();
            return true;
        case QEvent::MouseMove:
            if (dragging_ == watched) {
                // Each move passes only the step since the last event, and Resize/PageHeight add
                // the steps up.
                const int dy = mouse->globalPosition().toPoint().y() - grab_.y();
                grab_ = mouse->globalPosition().toPoint();
                resize ? ResizeBy(dy) : PageHeightBy(dy);
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (dragging_ == watched) {
                dragging_ = nullptr;
                resize ? EndResize() : EndPageHeight();
            }
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- seams ----

QString TIThemeManager::ChoosePictureFile()
{
    // All file choosing, dialogs, the wizard and messages in this window go through these four
    // methods.
    return OpenPictureFile(this, PictureFolder);
}

bool TIThemeManager::ExecDialog(QDialog& dialog)
{
    // Runs the dialog modally; true only when it was accepted.
    return dialog.exec() == QDialog::Accepted;
}

TNewThemeWizard* TIThemeManager::MakeWizard()
{
    // The caller owns the returned wizard; CreateNewTheme holds it in a unique_ptr.
    return new TNewThemeWizard(this, ClipartFileManager);
}

void TIThemeManager::ShowMessageText(const QString& text)
{
    // Every message of this window is shown as a failure.
    ShowUserMessage(this, TMessageKind::Failure, text);
}

} // namespace kavro
