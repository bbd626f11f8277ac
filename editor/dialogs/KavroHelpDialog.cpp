/*
 * Runs the help window. FormShow reads the topic list from List.xml under the Help folder of the
 * file manager's container, and fills the list widget and the parallel TopicFiles. A change of row
 * leads to TntListBoxClick, which reads that topic's RTF into the viewer and loads pictures from
 * the same folder through RichView1ImportPicture. Clicked links go through LinkAddress, then a
 * confirmation dialog, before the system opens them. The window deletes itself on close, closes
 * along with the main window it was centred on, and Open reuses an existing one.
 */
#include "editor/dialogs/KavroHelpDialog.h"

#include "ui_KavroHelpDialog.h"

#include "base/Stream.h"
#include "editor/dialogs/LinkConfirmationDialog.h"
#include "platform/picture/PictureCodec.h"
#include "platform/richtext/RtfReader.h"
#include "store/IFileManager.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScreen>
#include <QTextCursor>
#include <QUrl>
#include <QXmlStreamReader>

namespace kavro {

const QString TKavroHelpDialog::SelectTopicText = QStringLiteral("Select a topic from the list.");
const QString TKavroHelpDialog::MissingTopicText = QStringLiteral("Failed to locate the content.");

namespace {

// A container path, not a disk path: each file is reached through the file manager, using
// backslash separators.
const QString kHelpFolder = QStringLiteral("\\Help");
constexpr int kRowHeight = 21;

} // namespace

TKavroHelpDialog::TKavroHelpDialog(QWidget* owner, TIFileManager* files, QWidget* centreOn)
    : QDialog(owner, Qt::Window), FileManager(files), ui_(std::make_unique<Ui::TKavroHelpDialog>())
{
    ui_->setupUi(this);
    // Open creates the window with new and keeps no pointer to it; closing it frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    ui_->RichView1->document()->setDocumentMargin(10);
    ui_->RichView1->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The filter goes on the viewport because mouse presses reach it rather than the text browser
    // itself.
    ui_->RichView1->viewport()->installEventFilter(this);
    // Any row change loads its topic, including the row changes made while clearing or filling the
    // list. FormShow blocks this signal for that reason.
    connect(ui_->TntListBox, &QListWidget::currentRowChanged, this, [this] { TntListBoxClick(); });
    connect(ui_->TntButtonClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui_->RichView1, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { RichView1Jump(url.toString()); });
    // The selection goes to the clipboard as soon as it is made.
    connect(ui_->RichView1, &QTextEdit::copyAvailable, this, [this](bool yes) {
        if (yes)
            ui_->RichView1->copy();
    });
    if (centreOn) {
        const QRect area = centreOn->frameGeometry();
        // This uses the size before show, so the centring assumes the form's initial size.
        move(area.center() - rect().center());
        // The program ends with its main window: the help goes with it
        // rather than keeping the program running on its own.
        centreOn->installEventFilter(this);
        // The QPointer becomes null if the main window is destroyed, so the check in eventFilter
        // never uses a dangling pointer.
        mainWindow_ = centreOn;
    }
    show();
}

TKavroHelpDialog::~TKavroHelpDialog() = default;

TKavroHelpDialog* TKavroHelpDialog::Find()
{
    // The first help window found among the top-level widgets is returned, so at most one is
    // expected.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* help = qobject_cast<TKavroHelpDialog*>(widget))
            return help;
    return nullptr;
}

TKavroHelpDialog* TKavroHelpDialog::Open(TIFileManager* files, QWidget* centreOn)
{
    if (TKavroHelpDialog* help = Find()) {
        if (help->isMinimized())
            help->showNormal();
        else {
            help->raise();
            help->activateWindow();
        }
        return help;
    }
    // The window has no owner, so it does not close or minimise with the main window; only the
    // event filter ties it to that window.
    return new TKavroHelpDialog(nullptr, files, centreOn);
}

void TKavroHelpDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window restored by the window manager keeps its topic.
    if (!event->spontaneous())
        FormShow();
}

void TKavroHelpDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The list keeps its width, the viewer takes the rest; Close stays in
    // the bottom right corner.
    const int w = width(), h = height();
    // For example, a window 400 high gives the list 331 pixels and the viewer 330; std::max keeps
    // each at least 1 when the window is tiny.
    ui_->TntListBox->setGeometry(5, 32, 169, std::max(1, h - 32 - 37));
    ui_->RichView1->setGeometry(181, 32, std::max(1, w - 181 - 6), std::max(1, h - 32 - 38));
    ui_->TntButtonClose->move(w - 81, h - 30);
}

bool TKavroHelpDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainWindow_ && event->type() == QEvent::Close) {
        close();
        // Returning false lets the main window's own close go ahead.
        return false;
    }
    if (watched == ui_->RichView1->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        QTextCursor cursor = ui_->RichView1->textCursor();
        // A right press clears the selection and is swallowed, so it never reaches the viewer.
        cursor.clearSelection();
        ui_->RichView1->setTextCursor(cursor);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TKavroHelpDialog::ShowText(const QString& text)
{
    QTextDocument* document = ui_->RichView1->document();
    document->clear();
    QTextCursor cursor(document);
    QTextCharFormat normal;
    normal.setFontFamilies({QStringLiteral("Verdana")});
    normal.setFontPointSize(10);
    // Replaces the whole document with one unformatted paragraph in Verdana 10 point.
    cursor.insertText(text, normal);
}

QByteArray TKavroHelpDialog::LoadFile(const QString& path)
{
    // An empty array means the manager is missing, the file is missing, or loading failed. An
    // empty file looks the same.
    if (!FileManager || !FileManager->FileExists(path))
        return {};
    TMemoryStream stream;
    if (FileManager->Load(stream, path, readceiling::kHelpTopic).Status == fmsFailed)
        return {};
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
}

void TKavroHelpDialog::FormShow()
{
    ShowText(SelectTopicText);
    // Without a working container the old list and TopicFiles are kept; only the text is reset.
    if (!FileManager || FileManager->GetWorkingSFS().isEmpty())
        return;
    // The blocker lasts until the function ends, so setCurrentRow(0) below emits nothing. That is
    // why TntListBoxClick is called directly.
    const QSignalBlocker blocker(ui_->TntListBox);
    ui_->TntListBox->clear();
    TopicFiles.clear();
    const QString listPath = kHelpFolder + QStringLiteral("\\List.xml");
    if (FileManager->DirExists(kHelpFolder) && FileManager->FileExists(listPath)) {
        const QByteArray bytes = LoadFile(listPath);
        // Read as a stream so that a damaged list keeps the topics before
        // the damage.
        QXmlStreamReader xml(bytes);
        int depth = 0;
        while (!bytes.isEmpty() && !xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                // Only topic elements directly under the root count. A topic without a filename
                // still gets a row, with an empty entry in TopicFiles.
                if (depth == 2 && xml.name() == QLatin1String("topic")) {
                    auto* item = new QListWidgetItem(xml.attributes().value(QLatin1String("title")).toString());
                    item->setSizeHint(QSize(0, kRowHeight));
                    ui_->TntListBox->addItem(item);
                    TopicFiles << xml.attributes().value(QLatin1String("filename")).toString();
                }
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
    }
    if (ui_->TntListBox->count() > 0) {
        ui_->TntListBox->setCurrentRow(0);
        TntListBoxClick();
    }
}

void TKavroHelpDialog::TntListBoxClick()
{
    const int row = ui_->TntListBox->currentRow();
    QTextDocument* document = ui_->RichView1->document();
    // After the list is cleared the row is -1, which leaves the viewer empty.
    if (row < 0 || row >= TopicFiles.size()) {
        document->clear();
        return;
    }
    const QString path = kHelpFolder + QLatin1Char('\\') + TopicFiles[row];
    if (!FileManager || !FileManager->FileExists(path)) {
        ShowText(MissingTopicText);
        return;
    }
    TRtfReadOptions options;
    options.ImportPicture = [this](const QString& location) { return RichView1ImportPicture(location); };
    ReadRtf(LoadFile(path), *document, options);
    // Restores the margin of 10 from the constructor once the topic has been read in.
    document->setDocumentMargin(10);
    ui_->RichView1->verticalScrollBar()->setValue(0);
}

QImage TKavroHelpDialog::RichView1ImportPicture(const QString& location)
{
    // Only the file's name counts: pictures are kept beside the topics.
    const QString name = location.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QByteArray bytes = LoadFile(kHelpFolder + QLatin1Char('\\') + name);
    if (bytes.isEmpty())
        return {};
    QImage image = LoadPicture(bytes);
    if (image.isNull())
        return {};
    // The picture is converted to RGB888 before it is returned, so any alpha channel is dropped.
    return image.convertToFormat(QImage::Format_RGB888);
}

QString TKavroHelpDialog::LinkAddress(const QString& tag)
{
    if (tag.isEmpty())
        return {};
    const QString address = tag.contains(QLatin1String("://")) ? tag : QStringLiteral("http://") + tag;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return {};
    return address;
}

bool TKavroHelpDialog::ConfirmLink(const QString& address)
{
    TLinkComfirmationDialog dialog(this);
    // Empty texts keep the confirmation form's own wording; only the address is filled in.
    dialog.SetTexts({}, {}, address, {}, {});
    return dialog.exec() == QDialog::Accepted;
}

void TKavroHelpDialog::RichView1Jump(const QString& tag)
{
    const QString address = LinkAddress(tag);
    if (address.isEmpty() || !ConfirmLink(address))
        return;
    // The address opened is the checked one, not the raw tag.
    QDesktopServices::openUrl(QUrl(address));
}

} // namespace kavro
