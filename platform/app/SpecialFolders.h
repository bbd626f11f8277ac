// The user's standard folders (desktop, documents, pictures, data folders),
// asked for by the shell folder numbers the program uses.
#pragma once

#include <QString>

namespace kavro {

// Folder numbers of the shell that the program asks for.
enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,         // documents
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_MYPICTURES = 0x0027,
};

// The folder as a path with a trailing separator (asPath), or its display
// name. An unknown folder number gives the desktop; throws EFileError when
// not even the desktop has a place.
QString GetSpecialFolderPath(int folder, bool asPath);

} // namespace kavro
