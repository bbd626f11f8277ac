#include "themes/NewThemeWizard.h"

#include "model/ThemeLimits.h"
#include "platform/picture/OpenPictureDialog.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/Resample.h"
#include "themes/ThemeBanner.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kavro {

namespace {

QLabel* text(const QString& s, bool bold = false)
{
    auto* label = new QLabel(s);
    label->setWordWrap(true);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

// A text field holding no more than a theme may (ThemeLimits.h).
QLineEdit* edit(QWidget* owner, const char* name, int maxLength = kMaxThemeTextLength)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setContextMenuPolicy(Qt::NoContextMenu);
    e->setMaxLength(maxLength);
    e->installEventFilter(owner);
    return e;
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
    : QDialog(owner)
{
    setObjectName(QStringLiteral("TNewThemeWizard"));
    setWindowTitle(QStringLiteral("New Theme Wizard"));
    setFixedSize(613, 423);
    auto* side = new QLabel;
    side->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    side->setPixmap(sidePicture());
    side->setFixedSize(176, 370);
    pages_ = new QStackedWidget;

    auto page = [this](std::initializer_list<QWidget*> widgets) {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        for (QWidget* c : widgets)
            l->addWidget(c);
        l->addStretch();
        pages_->addWidget(w);
        return l;
    };
    const QString goOn = QStringLiteral("Click 'Next' to continue.");
    page({text(QStringLiteral("This wizard will help you create a new theme.")), text(goOn)});
    name_ = edit(this, "TntEdit2_a", kMaxThemeNameLength);
    auto* nameRow = new QWidget;
    auto* nr = new QHBoxLayout(nameRow);
    nr->addWidget(new QLabel(QStringLiteral("Name:")));
    nr->addWidget(name_);
    page({text(QStringLiteral("What is the name of your theme?")), nameRow, text(goOn)});
    box_ = new QLabel;
    box_->setObjectName(QStringLiteral("ImageEnViewPicture"));
    box_->setFixedSize(393, 128);
    box_->setAlignment(Qt::AlignCenter);
    box_->setFrameStyle(QFrame::Box);
    picture_ = new QPushButton(QStringLiteral("Picture"));
    picture_->setObjectName(QStringLiteral("TntButtonPicture"));
    page({text(QStringLiteral("What picture would you like to display in your theme?")),
          text(QStringLiteral("Current Picture:"), true), box_, picture_,
          text(QStringLiteral("(Click the 'Picture' button to look for a new picture.)\n\n") + goOn)});
    comment_ = edit(this, "TntEditComment");
    author_ = edit(this, "TntEditAuthor");
    website_ = edit(this, "TntEditWebsite");
    copyright_ = edit(this, "TntEditCopyright");
    auto* fields = new QWidget;
    auto* grid = new QGridLayout(fields);
    int row = 0;
    for (auto [label, e] : {std::pair{"Comment:", comment_}, {"Author:", author_}, {"Website:", website_},
                            {"Copyright:", copyright_}}) {
        e->setFixedWidth(265);
        grid->addWidget(new QLabel(QLatin1String(label)), row, 0);
        grid->addWidget(e, row++, 1);
    }
    page({text(QStringLiteral("Do you want to add some comments about this theme?")), fields, text(goOn)});
    page({text(QStringLiteral("Your theme is ready to be created.\n\nTo complete the creation process, Click 'Finish'.")),
          text(QStringLiteral("After your theme has been created, it will be displayed ready for you to \nedit."), true)});

    back_ = new QPushButton(QStringLiteral("< &Back"));
    back_->setObjectName(QStringLiteral("TntButtonBack"));
    back_->setEnabled(false);
    next_ = new QPushButton(QStringLiteral("&Next >"));
    next_->setObjectName(QStringLiteral("TntButtonNext"));
    next_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("TntButtonCancel"));
    connect(back_, &QPushButton::clicked, this, &TNewThemeWizard::TntButtonBackClick);
    connect(next_, &QPushButton::clicked, this, &TNewThemeWizard::TntButtonNextClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(picture_, &QPushButton::clicked, this, &TNewThemeWizard::TntButtonPictureClick);
    connect(name_, &QLineEdit::textChanged, this, &TNewThemeWizard::nameChanged);
    connect(website_, &QLineEdit::textChanged, this, &TNewThemeWizard::websiteChanged);

    auto* top = new QHBoxLayout;
    top->addWidget(side);
    top->addWidget(pages_, 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addSpacing(12);
    buttons->addWidget(cancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addWidget(line);
    all->addLayout(buttons);
    pages_->setCurrentIndex(0);
}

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
        next_->setEnabled(!name_->text().isEmpty());
        name_->setFocus();
        break;
    case 1:
        pages_->setCurrentIndex(2);
        next_->setEnabled(!box_->pixmap().isNull());
        picture_->setFocus();
        break;
    case 2:
        pages_->setCurrentIndex(3);
        comment_->setFocus();
        break;
    case 3:
        pages_->setCurrentIndex(4);
        next_->setText(QStringLiteral("&Finish"));
        next_->setFocus();
        break;
    default:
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
    if (page == 0)
        return;
    pages_->setCurrentIndex(page - 1);
    QWidget* focus[] = {next_, name_, picture_, comment_};
    focus[page - 1]->setFocus();
}

QString TNewThemeWizard::ChoosePictureFile()
{
    return OpenPictureFile(this, PictureFolder);
}

void TNewThemeWizard::ShowMessageText(const QString& text)
{
    QMessageBox::information(this, QApplication::applicationName(), text);
}

void TNewThemeWizard::TntButtonPictureClick()
{
    const QString path = ChoosePictureFile();
    if (!path.isEmpty())
        LoadPictureFile(path);
}

void TNewThemeWizard::LoadPictureFile(const QString& path)
{
    PictureFolder = QFileInfo(path).absolutePath();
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
    const QString removed = RemoveInvalidChars(t, InvalidNameChars());
    if (!removed.isEmpty()) {
        cleaning_ = true;
        name_->setText(t);
        cleaning_ = false;
        ShowMessageText(RemovedCharsMessage(removed));
    }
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
