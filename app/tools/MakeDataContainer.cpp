// Build-time tool: makes the data container Kavro.qrm from a folder of
// assets through the program's own file layer.
//
//   kavro_make_qrm <assets folder> <output file> [<more folders>...]
//
// Every folder and file at the top of each source folder goes to the root of
// the container, with everything below it. The container is written under a
// temporary name and takes the output's place only when every import
// succeeded, so a failed build never leaves a half container behind.
#include "store/IFileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
            store.ImportFile(entry.absoluteFilePath(), target);
            if (!store.FileExists(target)) {
                std::fprintf(stderr, "kavro_make_qrm: %s was not imported\n", qPrintable(entry.absoluteFilePath()));
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
        ok = importTop(store, args[1]);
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
