/*
 * Shows the open-picture dialog, starting it in the folder PictureDialogFolder picks.
 */
#include "platform/picture/OpenPictureDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavro {

QString PictureDialogFolder(const QString& lastFolder)
{
    // A last folder that no longer exists, or that names a file, falls through to Pictures, then
    // to the home folder.
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir())
        return lastFolder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString OpenPictureFile(QWidget* parent, const QString& lastFolder)
{
    return QFileDialog::getOpenFileName(
        parent, QStringLiteral("Picture Browser"), PictureDialogFolder(lastFolder),
        QStringLiteral("Image files (*.JPG *.JPEG *.PNG *.GIF *.BMP *.jpg *.jpeg *.png *.gif *.bmp);;All files (*)"));
}

} // namespace kavro
