// Build-time tool: makes the data container Kavro.qrm from a folder of
// assets through the program's own file layer.
//
//   kavro_make_qrm <assets folder> <output file> [<more folders>...]
//
// Every folder and file at the top of each source folder goes to the root of
// the container, with everything below it. The home-page template
// "DefaultPage" is made here by the page model itself, so that its page,
// block and rich-text documents are exactly what the program writes, and so
// are the built-in themes after the first (ClipartThemes.h). The
// container is written under a temporary name and takes the output's place
// only when every step succeeded, so a failed build never leaves a half
// container behind.
#include "app/tools/ClipartThemes.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/TextControl.h"
#include "model/WebsiteLayout.h"
#include "store/IFileManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCursor>

#include <cstdio>

using namespace kavro;

namespace {

bool importTop(TIFileManager& store, const QString& source)
{
    const QDir dir(source);
    if (!dir.exists()) {
        std::fprintf(stderr, "kavro_make_qrm: no folder %s\n", qPrintable(source));
        return false;
    }
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = QStringLiteral("\\") + entry.fileName();
        if (entry.isDir()) {
            const TIFileMessage m = store.ImportFolder(entry.absoluteFilePath(), QStringLiteral("\\"));
            if (m.Status != fmsDone || !store.DirExists(target)) {
                std::fprintf(stderr, "kavro_make_qrm: %s: %s\n", qPrintable(entry.absoluteFilePath()),
                             qPrintable(m.Text));
                return false;
            }
        } else {
            // ImportFile reports nothing: the file's presence tells.
            (void)store.ImportFile(entry.absoluteFilePath(), target);
            if (!store.FileExists(target)) {
                std::fprintf(stderr, "kavro_make_qrm: %s was not imported\n", qPrintable(entry.absoluteFilePath()));
                return false;
            }
        }
    }
    return true;
}

// Replaces the text of a block as typing would, keeping its style.
void retype(kavro::TITextControl* control, const QString& text)
{
    QTextCursor cursor = control->textCursor();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    control->document()->setModified(true);
}

// The home page of a new website: a page made by the page model in a scratch
// website, with a welcome in place of the placeholder texts, exported as the
// folder "DefaultPage" into `target`.
bool makeDefaultPage(const QString& target)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    TIFileManager site;
    if (site.SetWorkingSFS(QDir(scratch.path()).filePath(QStringLiteral("template.qrz"))).Status != fmsDone)
        return false;
    {
        TGridLayer grid;
        grid.SetCellSpacing(5);
        grid.SetDefaultMargin(1);
        grid.SetAutoSize(true);
        TPageModel page(&grid);
        page.SetFileManager(&site);
        page.WebsiteID = QStringLiteral("1");
        if (page.CreatePage(QStringLiteral("1"), QStringLiteral("Welcome")) != QLatin1String("1"))
            return false;
        const char* texts[2][2] = {
            {"Welcome to my website", "This is the home page. Click 'Disable Links' and type to make it yours."},
            {"News", "Tell your visitors what is new."},
        };
        for (int col = 0; col < 2; ++col) {
            TGridLayerCell* cell = grid.GetCell(col, 1);
            for (int i = 0; cell && i < cell->Count() && i < 2; ++i)
                if (auto* text = dynamic_cast<TITextControl*>(cell->GetControl(i))) {
                    retype(text, QString::fromUtf8(texts[col][i]));
                    page.SaveTextBlock(text);
                }
        }
        page.SetPageModified(true);
        if (!page.LeavePage()) {
            std::fprintf(stderr, "kavro_make_qrm: %s\n", qPrintable(page.FailedSaves().Text()));
            return false;
        }
    }
    const QString exported = QDir(target).filePath(QStringLiteral("P1"));
    if (site.ExportFolder(website::PageFolder(QStringLiteral("1"), QStringLiteral("1")), target).Status != fmsDone
        || !QFileInfo(exported).isDir())
        return false;
    return QDir(target).rename(QStringLiteral("P1"), QStringLiteral("DefaultPage"));
}

} // namespace

int main(int argc, char** argv)
{
    // Blocks are widgets; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: kavro_make_qrm <assets folder> <output file> [<more folders>...]\n");
        return 2;
    }
    const QString output = QFileInfo(args[2]).absoluteFilePath();
    const QString partial = output + QStringLiteral(".part");
    QFile::remove(partial);
    bool ok = true;
    {
        TIFileManager store;
        const TIFileMessage opened = store.SetWorkingSFS(partial);
        if (opened.Status != fmsDone) {
            std::fprintf(stderr, "kavro_make_qrm: %s: %s\n", qPrintable(partial), qPrintable(opened.Text));
            return 1;
        }
        QTemporaryDir made;
        ok = made.isValid() && makeDefaultPage(made.path());
        if (!ok)
            std::fprintf(stderr, "kavro_make_qrm: the home-page template cannot be made\n");
        ok = ok && tools::WriteClipartThemes(made.filePath(QStringLiteral("ClipartThemes")));
        ok = ok && importTop(store, made.path()) && importTop(store, args[1]);
        for (int i = 3; ok && i < args.size(); ++i)
            ok = importTop(store, args[i]);
        store.SetWorkingDir(QStringLiteral("-"));  // closes the container
    }
    if (!ok) {
        QFile::remove(partial);
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(partial, output)) {
        std::fprintf(stderr, "kavro_make_qrm: cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
