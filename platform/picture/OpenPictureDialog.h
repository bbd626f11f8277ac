// The open-picture dialog of every window that takes a picture from disk:
// titled "Picture Browser", offering the picture files the program reads,
// and starting where the user keeps pictures.
#pragma once

#include <QString>

class QWidget;

namespace kavro {

// The folder the dialog starts in: the folder last used for pictures while
// it still exists, else the user's Pictures folder, else the home folder.
QString PictureDialogFolder(const QString& lastFolder);

// The file the user chose, or empty when the dialog was left without one.
QString OpenPictureFile(QWidget* parent, const QString& lastFolder);

} // namespace kavro
