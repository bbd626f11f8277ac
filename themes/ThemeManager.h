// The theme editor: a banner of picture and text layers over the page's
// outer colour, the page colours and the theme's descriptive texts, read
// from a theme folder when the window first shows and written into the
// website on OK.
#pragma once

#include "themes/ThemeBanner.h"
#include "themes/ThemeFiles.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
namespace Ui { class TIThemeManager; }

namespace kavro {

class TBannerView;
class TIFileManager;
class TNewThemeWizard;
class TColorSample;

class TIThemeManager : public QDialog {
    Q_OBJECT
public:
    explicit TIThemeManager(QWidget* owner = nullptr);
    ~TIThemeManager() override;

    // Context set by the opener.
    QString WebsiteID;
    QString ThemeID;      // empty: a new theme; after OK the theme written
    QString InitialTab;   // "Border", "Heading", "Comment", else Banner
    QString ThemeSource;  // "MyWebsite" or empty: the website; "Clipart": the built-in themes
    TIFileManager* ClipartFileManager = nullptr;
    TIFileManager* WebsiteFileManager = nullptr;
    QString PictureFolder;
    QString ThemeFolder;

    bool IsNewTheme = false;
    TThemeBanner& Banner() { return banner_; }
    int NextPictureNumber = 1;
    int NextTextNumber = 1;

    // Controls, for the windows' tests.
    QTabWidget* Tabs() const { return tabs_; }
    TBannerView* BannerView() const { return view_; }
    QListWidget* BannerItems() const { return items_; }
    QListWidget* BorderItems() const { return borderItems_; }
    QListWidget* HeadingItems() const { return headingItems_; }
    QLineEdit* TextLabel() const { return label_; }
    QComboBox* TextFonts() const { return fonts_; }
    QCheckBox* BoldBox() const { return bold_; }
    QCheckBox* ItalicBox() const { return italic_; }
    QGroupBox* TextGroup() const { return textGroup_; }
    QGroupBox* PictureGroup() const { return pictureGroup_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* RemoveButton() const { return remove_; }
    QLabel* ControlSizer() const { return controlSizer_; }
    QLabel* BorderSizer() const { return borderSizer_; }
    QLabel* SizeHint() const { return sizeHint_; }
    QLabel* HeadingSample(int i) const { return headingLabels_[i]; }
    TColorSample* BordersSample() const { return bordersSample_; }
    QWidget* HeadingsSample() const { return headingsPanel_; }
    QLineEdit* ThemeNameEdit() const { return name_; }
    QLineEdit* ThemeCommentEdit() const { return comment_; }
    QLineEdit* ThemeAuthorEdit() const { return author_; }
    QLineEdit* ThemeWebsiteEdit() const { return website_; }
    QLineEdit* ThemeCopyrightEdit() const { return copyright_; }

    // Runs what the first activation runs: loads the theme, or the
    // new-theme road. Later calls do nothing.
    void FormActivate();
    bool LoadThemeFile(TIFileManager* files, const QString& themeID);
    bool SaveThemeFile();
    void ClearBanner();
    void SetBorderColors(TColor outer, TColor inner);
    void SetSeparatorColors(TColor heading, TColor column);
    void SetHeadingColors(TColor regular, TColor small, TColor eSmall);
    void RefreshLayer(int index);

    void SelectItem(int index);
    // A banner keeps within the limits of a theme: at the most items or
    // pictures, this says so and gives false.
    bool RoomForLayer(bool picture);
    void AddTextLayer(const QString& text);
    void AddPictureLayer(const QByteArray& picture, const QString& format);
    void TntButtonAddTextClick() { AddTextLayer(QString()); }
    void TntButtonAddPictureClick();
    void TntButtonPictureClick();
    void TntButtonCropClick();
    void TntButtonRemoveClick();
    void TntButtonTextColorClick();
    void TimerRefreshTextTimer();
    void TntButtonBorderColorClick();
    void TntButtonHeadingColorClick();
    void SelectBorderEntry(int entry);
    void SelectHeadingEntry(int entry);
    void TntButtonOkClick();

    // The two handles, as the mouse drives them (dy: vertical movement).
    void BeginResize();
    void ResizeBy(int dy);
    void EndResize();
    void BeginPageHeight();
    void PageHeightBy(int dy);
    void EndPageHeight();
    void ShowSizeHint(int width, int height, bool show, QWidget* control);
    void PlaceControlSizer(int index);
    void SelectPageBorder();

protected:
    // Seams for the picture and colour dialogs and the wizard.
    virtual QString ChoosePictureFile();
    virtual bool ExecDialog(QDialog& dialog);
    virtual TNewThemeWizard* MakeWizard();
    virtual void ShowMessageText(const QString& text);
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CreateNewTheme();
    void rebuildList();
    void updateOk();
    void themeNameChanged();
    int selected() const;
    QByteArray readPictureFile(const QString& path);

    std::unique_ptr<Ui::TIThemeManager> ui_;
    TThemeBanner banner_;
    bool activated_ = false;
    bool updating_ = false;
    bool cleaning_ = false;
    bool broken_ = false;
    QTimer timerRefreshText_;
    QTimer timerFormCloser_;

    QTabWidget* tabs_ = nullptr;
    TBannerView* view_ = nullptr;
    QListWidget* items_ = nullptr;
    QPushButton* remove_ = nullptr;
    QGroupBox* textGroup_ = nullptr;
    QGroupBox* pictureGroup_ = nullptr;
    QLineEdit* label_ = nullptr;
    QComboBox* fonts_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* italic_ = nullptr;
    QLabel* controlSizer_ = nullptr;
    QLabel* borderSizer_ = nullptr;
    QLabel* sizeHint_ = nullptr;
    QLabel* pageMessage_ = nullptr;
    QListWidget* borderItems_ = nullptr;
    QListWidget* headingItems_ = nullptr;
    TColorSample* bordersSample_ = nullptr;
    QWidget* headingsPanel_ = nullptr;
    QLabel* headingLabels_[3] = {};
    QLineEdit *name_ = nullptr, *comment_ = nullptr, *author_ = nullptr, *website_ = nullptr,
              *copyright_ = nullptr;
    QPushButton* ok_ = nullptr;

    // Drag state of the two handles.
    int resizeStartHeight_ = 0, resizeMaxHeight_ = 0, resizeRoom_ = 0, resizeDy_ = 0;
    int pageStartTop_ = 0, pageMinTop_ = 0, pageDy_ = 0;
    QPoint grab_;
    QLabel* dragging_ = nullptr;
};

// The Borders sample: the outer area, the page frame and the separator,
// each picked by a press.
class TColorSample : public QWidget {
    Q_OBJECT
public:
    explicit TColorSample(QWidget* parent = nullptr);
    void SetColors(TThemeColors* colors) { colors_ = colors; }
    int Selected = 0;  // -1 none, 0 outer, 1 frame, 2 separator
    // The element under a point: 0 the outer ring, 1 the frame ring, 2 the
    // separator, -1 nothing.
    int ElementAt(const QPoint& pos) const;
signals:
    void elementPressed(int element);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TThemeColors* colors_ = nullptr;
};

// The warning the Headings page shows for heading colours too close to the
// white page to read (below 4.5:1); empty when every one reads.
QString HeadingContrastWarning(TColor regular, TColor small, TColor eSmall);

} // namespace kavro
