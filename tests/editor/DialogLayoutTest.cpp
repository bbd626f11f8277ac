// The dialogs' layouts were drawn for other font metrics: every caption must
// still fit the place the layout gives it, on every page. Each dialog is also
// saved as a picture under the build folder for a look by eye.
#include "editor/dialogs/FileMissingDialog.h"
#include "editor/dialogs/CropDialog.h"
#include "editor/dialogs/DonateDialog.h"
#include "editor/dialogs/LinkConfirmationDialog.h"
#include "editor/dialogs/LinkDialog.h"
#include "editor/dialogs/LinkEmailDialog.h"
#include "editor/dialogs/PageBrowser.h"
#include "editor/dialogs/PageTitleDialog.h"
#include "editor/dialogs/IColorDialog.h"
#include "editor/dialogs/PictureEffectDialog.h"
#include "editor/dialogs/RotateDialog.h"
#include "platform/picture/PictureCodec.h"
#include "editor/dialogs/NewWebsiteWizard.h"
#include "editor/dialogs/RepairDialog.h"
#include "editor/dialogs/SectionNameDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>

namespace kavro {
namespace {

// Captions whose text needs more room than their widget has.
QStringList overflowingCaptions(QWidget& dialog)
{
    // Collects one line per visible caption whose text needs more room than its widget gives it,
    // so an empty list means every caption fits.
    QStringList bad;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // Hidden labels, such as those on pages of a stack that are not current, empty labels and
        // labels that show a pixmap are skipped, because only text is measured.
        if (!label->isVisibleTo(&dialog) || label->text().isEmpty() || label->pixmap().isNull() == false)
            continue;
        const QFontMetrics fm(label->font());
        const QMargins m = label->contentsMargins();
        // The room for text is the label's width less its contents margins on both sides and its
        // own margin counted once per side; e.g. a label 200 wide with contents margins 2 and 2
        // and margin 3 leaves 200 - 4 - 6 = 190.
        const int width = label->width() - m.left() - m.right() - 2 * label->margin();
        // A wrapping label needs the height of its text wrapped in that width, measured in a box
        // tall enough never to clip it; a single-line label needs one line of its font.
        const int need = label->wordWrap()
                             ? fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, label->text()).height()
                             : fm.height();
        // Width is checked only for single-line labels; wrapped text gets 0 here, so only its
        // height can fail.
        const int needWidth = label->wordWrap() ? 0 : fm.horizontalAdvance(label->text());
        // One pixel of slack on the width absorbs rounding between the font metrics and the
        // laid-out width.
        if (need > label->height() || needWidth > width + 1)
            bad << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6").arg(label->objectName(), label->text()).arg(needWidth).arg(need).arg(width).arg(label->height());
    }
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&dialog) || button->text().isEmpty())
            continue;
        // The ampersand marks the shortcut letter and is not drawn, so it is left out of the
        // measure: "&Finish" is measured as "Finish".
        const QString text = QString(button->text()).remove(u'&');
        // Eight pixels are kept for the button's frame and padding, so a text 60 wide needs a
        // button at least 68 wide.
        if (QFontMetrics(button->font()).horizontalAdvance(text) + 8 > button->width())
            bad << button->objectName() + ": \"" + button->text() + "\"";
    }
    return bad;
}

// Saves a rendering of the dialog as a PNG in an artifacts folder under the working directory,
// making the folder first because saving an image does not create folders; a failed save goes
// unchecked.
void keepPicture(QWidget& dialog, const QString& name)
{
    QDir().mkpath(QStringLiteral("artifacts"));
    dialog.grab().save(QStringLiteral("artifacts/") + name + QStringLiteral(".png"));
}

// Each dialog lives in its own block, so it is destroyed before the next one is made.
TEST(DialogLayout, CaptionsFitTheirPlaces)
{
    {
        TFileMissingDialog dialog;
        // The dialog is shown before measuring so that its layouts have run and its widgets have
        // their final sizes and visibility.
        dialog.show();
        EXPECT_TRUE(overflowingCaptions(dialog).isEmpty()) << overflowingCaptions(dialog).join(u'\n').toStdString();
        keepPicture(dialog, QStringLiteral("start-dialog"));
    }
    {
        TNewWebsiteWizard wizard;
        wizard.show();
        // The wizard's pages are found by object name, and each page is made current in turn so
        // that its labels become visible to the check.
        auto* pages = wizard.findChild<QStackedWidget*>(QStringLiteral("PageControl"));
        ASSERT_NE(pages, nullptr);
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            SCOPED_TRACE(i);
            EXPECT_TRUE(overflowingCaptions(wizard).isEmpty()) << overflowingCaptions(wizard).join(u'\n').toStdString();
            // Pictures are numbered from 1, the page index plus one.
            keepPicture(wizard, QStringLiteral("new-website-wizard-%1").arg(i + 1));
        }
    }
    {
        TSectionNameDialog dialog;
        dialog.show();
        EXPECT_TRUE(overflowingCaptions(dialog).isEmpty()) << overflowingCaptions(dialog).join(u'\n').toStdString();
    }
    {
        TRepairDialog dialog;
        dialog.show();
        EXPECT_TRUE(overflowingCaptions(dialog).isEmpty()) << overflowingCaptions(dialog).join(u'\n').toStdString();
    }
    {
        TIColorDialog dialog;
        // Yellow is preselected (0x0000FFFF, as the colour test reads it back), so the picture
        // also shows the selection frame.
        dialog.SetSelectedColor(0x0000FFFF);
        dialog.show();
        EXPECT_TRUE(overflowingCaptions(dialog).isEmpty()) << overflowingCaptions(dialog).join(u'\n').toStdString();
        keepPicture(dialog, QStringLiteral("color-picker"));
    }
    // The shared steps for dialogs that need no setup beyond construction: show, check captions
    // and save a picture under the given name.
    auto check = [](QDialog& dialog, const char* name) {
        dialog.show();
        EXPECT_TRUE(overflowingCaptions(dialog).isEmpty()) << name << ": " << overflowingCaptions(dialog).join(u'\n').toStdString();
        keepPicture(dialog, QString::fromLatin1(name));
    };
    {
        TLinkDialog dialog;
        check(dialog, "link-dialog");
    }
    {
        TLinkEmailDialog dialog;
        check(dialog, "link-email-dialog");
    }
    {
        TPageTitleDialog dialog;
        check(dialog, "page-title-dialog");
    }
    {
        TDonateDialog dialog;
        check(dialog, "donate-dialog");
    }
    {
        TLinkComfirmationDialog dialog;
        // Only the address is given and the other texts are left empty; the long address checks
        // that the caption holding it still fits.
        dialog.SetTexts({}, {}, QStringLiteral("www.example.com/a/rather/long/address/of/a/page.html"), {}, {});
        check(dialog, "link-confirmation-web");
    }
    {
        TLinkComfirmationDialog dialog;
        // Every text is set, including a long note, so the longest captions of this case are
        // measured.
        dialog.SetTexts(QStringLiteral("Compose Email"),
                        QStringLiteral("Would you like to compose an email message with this address?"),
                        QStringLiteral("someone@example.com"),
                        QStringLiteral("Requires email software such as Outlook, Thunderbird installed on your "
                                       "computer."),
                        QStringLiteral("Compose Email"));
        check(dialog, "link-confirmation-email");
    }
    {
        TPageBrowser dialog;
        // The pages are loaded before showing so the browser is measured with its contents filled
        // in.
        dialog.LoadPages();
        check(dialog, "page-browser");
    }
    // A plain 320x200 picture, encoded as PNG into a memory stream, feeds both the crop and the
    // effect dialog.
    QImage sample(320, 200, QImage::Format_RGB32);
    sample.fill(qRgb(70, 130, 180));
    const QByteArray png = SavePng(sample, 6);
    TMemoryStream picture;
    picture.WriteBuffer(png.constData(), png.size());
    {
        TCropDialog dialog;
        // The dialog takes the stream by pointer; the stream is declared outside this block, so it
        // outlives the dialog.
        dialog.PictureStream = &picture;
        // The crop rectangle runs from 40,30 to 260,170, inside the 320x200 picture, a selection
        // of 220 by 140.
        dialog.CropX = 40, dialog.CropY = 30, dialog.CropX2 = 260, dialog.CropY2 = 170;
        dialog.show();
        EXPECT_TRUE(overflowingCaptions(dialog).isEmpty()) << overflowingCaptions(dialog).join(u'\n').toStdString();
        keepPicture(dialog, QStringLiteral("crop-dialog"));
    }
    {
        TRotateDialog dialog;
        // The rotate dialog is given the image itself rather than the encoded stream.
        dialog.SetPicture(sample);
        dialog.show();
        EXPECT_TRUE(overflowingCaptions(dialog).isEmpty()) << overflowingCaptions(dialog).join(u'\n').toStdString();
        keepPicture(dialog, QStringLiteral("rotate-dialog"));
    }
    {
        TPictureEffectDialog dialog;
        dialog.PictureStream = &picture;
        dialog.RenderWidth = 400;
        dialog.EffectInfo.EffectType = effectSquareBorder;
        // Calling the timer's handler directly renders the preview at once, before the dialog is
        // shown and measured.
        dialog.TimerRenderPreviewTimer();
        dialog.show();
        EXPECT_TRUE(overflowingCaptions(dialog).isEmpty()) << overflowingCaptions(dialog).join(u'\n').toStdString();
        keepPicture(dialog, QStringLiteral("effect-dialog"));
    }
}

} // namespace
} // namespace kavro
