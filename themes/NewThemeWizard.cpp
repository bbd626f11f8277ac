/*
 * A five-page wizard that gathers a new theme's details. Next walks through pages 0 to 4. Page 1
 * needs a name and page 2 needs a loaded picture; on the last page Next copies the fields into the
 * public Theme strings and accepts. The picture page keeps the chosen file's bytes in
 * PictureStream and shows a reduced copy. The name and website fields are guarded twice: an event
 * filter drops forbidden single keystrokes with a beep. The textChanged handlers strip forbidden
 * characters from text that is pasted or set, and report what was removed. The cleaning_ flag
 * makes those handlers ignore their own setText.
 */
#include "themes/NewThemeWizard.h"

#include "model/ThemeLimits.h"
#include "platform/app/UserMessage.h"
#include "platform/picture/OpenPictureDialog.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/Resample.h"
#include "themes/ThemeBanner.h"

#include "ui_NewThemeWizard.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>

namespace kavro {

namespace {

// A text field holding no more than a theme may (ThemeLimits.h).
void limit(QLineEdit* e, QObject* owner, int maxLength = kMaxThemeTextLength)
{
    // The filter is installed on every limited field, but eventFilter acts only on the name and
    // website fields.
    e->setMaxLength(maxLength);
    e->installEventFilter(owner);
}

// A quiet picture for the wizard's left panel: a banner-like band of hills.
QPixmap sidePicture()
{
    QPixmap pixmap(172, 366);
    pixmap.fill(QColor(0xDA, 0xE6, 0xF0));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3C, 0x74, 0x2B));
    p.drawEllipse(QRect(-80, 250, 260, 200));
    p.setBrush(QColor(0x5A, 0x93, 0x3E));
    p.drawEllipse(QRect(40, 280, 240, 200));
    p.setBrush(QColor(0xFF, 0xD8, 0x60));
    p.drawEllipse(QRect(110, 40, 40, 40));
    return pixmap;
}

} // namespace

TNewThemeWizard::TNewThemeWizard(QWidget* owner, TIFileManager*)
    : QDialog(owner), ui_(std::make_unique<Ui::TNewThemeWizard>())
{
    ui_->setupUi(this);
    pages_ = ui_->PageControl;
    name_ = ui_->TntEdit2_a;
    comment_ = ui_->TntEditComment;
    author_ = ui_->TntEditAuthor;
    website_ = ui_->TntEditWebsite;
    copyright_ = ui_->TntEditCopyright;
    next_ = ui_->TntButtonNext;
    back_ = ui_->TntButtonBack;
    picture_ = ui_->TntButtonPicture;
    box_ = ui_->ImageEnViewPicture;
    ui_->ImagePicture->setPixmap(sidePicture());
    limit(name_, this, kMaxThemeNameLength);
    // The other four fields get the default length limit.
    for (QLineEdit* e : {comment_, author_, website_, copyright_})
        limit(e, this);

    connect(back_, &QPushButton::clicked, this, &TNewThemeWizard::TntButtonBackClick);
    connect(next_, &QPushButton::clicked, this, &TNewThemeWizard::TntButtonNextClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(picture_, &QPushButton::clicked, this, &TNewThemeWizard::TntButtonPictureClick);
    connect(name_, &QLineEdit::textChanged, this, &TNewThemeWizard::nameChanged);
    connect(website_, &QLineEdit::textChanged, this, &TNewThemeWizard::websiteChanged);
    pages_->setCurrentIndex(0);
}

TNewThemeWizard::~TNewThemeWizard() = default;

int TNewThemeWizard::PageIndex() const
{
    return pages_->currentIndex();
}

void TNewThemeWizard::TntButtonNextClick()
{
    back_->setEnabled(true);
    switch (pages_->currentIndex()) {
    case 0:
        pages_->setCurrentIndex(1);
        // On the name page, Next needs a name that is not empty.
        next_->setEnabled(!name_->text().isEmpty());
        name_->setFocus();
        break;
    case 1:
        pages_->setCurrentIndex(2);
        // On the picture page, Next needs a picture shown in the box.
        next_->setEnabled(!box_->pixmap().isNull());
        picture_->setFocus();
        break;
    case 2:
        pages_->setCurrentIndex(3);
        // Every field on this page is optional, so Next stays as it was.
        comment_->setFocus();
        break;
    case 3:
        pages_->setCurrentIndex(4);
        next_->setText(QStringLiteral("&Finish"));
        next_->setFocus();
        break;
    default:
        // The fields are copied only on Finish, so a cancelled wizard leaves the Theme strings as
        // they were.
        ThemeName = name_->text();
        ThemeComment = comment_->text();
        ThemeAuthor = author_->text();
        ThemeWebsite = website_->text();
        ThemeCopyright = copyright_->text();
        accept();
    }
}

void TNewThemeWizard::TntButtonBackClick()
{
    next_->setText(QStringLiteral("&Next >"));
    next_->setEnabled(true);
    const int page = pages_->currentIndex();
    // On the first page Back only resets Next.
    if (page == 0)
        return;
    pages_->setCurrentIndex(page - 1);
    // The focus goes to the new page's main control. Going back from page 4 to page 3 focuses the
    // comment field, and going back from 2 to 1 focuses the name.
    QWidget* focus[] = {next_, name_, picture_, comment_};
    focus[page - 1]->setFocus();
}

QString TNewThemeWizard::ChoosePictureFile()
{
    return OpenPictureFile(this, PictureFolder);
}

void TNewThemeWizard::ShowMessageText(const QString& text)
{
    ShowUserMessage(this, TMessageKind::Failure, text);
}

void TNewThemeWizard::TntButtonPictureClick()
{
    const QString path = ChoosePictureFile();
    // A cancelled file dialog keeps the current picture.
    if (!path.isEmpty())
        LoadPictureFile(path);
}

void TNewThemeWizard::LoadPictureFile(const QString& path)
{
    // The folder is remembered even when the file cannot be loaded.
    PictureFolder = QFileInfo(path).absolutePath();
    // The box is cleared first, so a file that fails leaves no picture and Next becomes disabled.
    box_->clear();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        QImage image = LoadPicture(bytes);
        if (!image.isNull()) {
            PictureStream = bytes;
            PictureFormat = QLatin1Char('.') + QFileInfo(path).suffix().toLower();
            // Only the shown copy is reduced; the stream keeps the file.
            if (image.width() > box_->width())
                image = ResamplePicture(image, box_->width(),
                                        std::max(1, image.height() * box_->width() / image.width()),
                                        TResampleFilter::Lanczos3);
            if (image.height() > box_->height())
                image = ResamplePicture(image, std::max(1, image.width() * box_->height() / image.height()),
                                        box_->height(), TResampleFilter::Lanczos3);
            box_->setPixmap(QPixmap::fromImage(image));
        }
    }
    next_->setEnabled(!box_->pixmap().isNull());
}

bool TNewThemeWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == name_ || watched == website_)) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        const QStringList& invalid = watched == name_ ? InvalidNameChars() : QStringList{QStringLiteral(" ")};
        // Only keystrokes that produce one character are checked, and returning true swallows the
        // key.
        if (typed.size() == 1 && invalid.contains(typed)) {
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TNewThemeWizard::nameChanged()
{
    if (cleaning_)
        return;
    QString t = name_->text();
    // RemoveInvalidChars strips the forbidden characters from t and returns the ones it removed.
    const QString removed = RemoveInvalidChars(t, InvalidNameChars());
    if (!removed.isEmpty()) {
        // The setText below raises textChanged again, and cleaning_ makes that nested call return
        // at once.
        cleaning_ = true;
        name_->setText(t);
        cleaning_ = false;
        ShowMessageText(RemovedCharsMessage(removed));
    }
    // The Next state depends on the name only while the name page is showing.
    if (pages_->currentIndex() == 1)
        next_->setEnabled(!name_->text().isEmpty());
}

void TNewThemeWizard::websiteChanged()
{
    if (cleaning_)
        return;
    QString t = website_->text();
    const QString removed = RemoveInvalidChars(t, {QStringLiteral(" ")});
    if (!removed.isEmpty()) {
        cleaning_ = true;
        website_->setText(t);
        cleaning_ = false;
        ShowMessageText(RemovedCharsMessage(removed));
    }
}

} // namespace kavro
