// Rules for the website files and folders the user names: which command-line
// argument is a website file, the free " (n)" name for a new website, and the
// write test of a folder chosen for saving.
#pragma once

#include "store/IFileManager.h"

#include <QString>

#include <optional>

namespace kavro {

// The extension of website files, compared without regard to case.
inline constexpr const char* WebsiteFileExtension = ".qrz";

// True for a path longer than the four characters of the extension alone
// that ends in ".qrz" in any case ("A.QRZ" yes, ".qrz" no, "x.txt" no).
bool IsWebsiteFilePath(const QString& path);

// folder + name + ".qrz" when no such file exists on disk, else the first of
// folder + name + " (1).qrz", " (2).qrz", ... that is free. `folder` ends
// with a separator.
QString FreeWebsiteFileName(const QString& folder, const QString& name);

// Creates and deletes folder + "kavro_deleteme_" + local time as
// "yyyy_mm_dd_hh_nn_ss"; false when the folder is empty or the file cannot
// be created. A file of that name that already exists is left alone (and
// the test fails) rather than being deleted.
bool CanWriteToFolder(const QString& folder);

// The folder the user chose in a folder browser, with a trailing separator,
// once it passed the write test (the wait cursor shows meanwhile). Empty
// when nothing was chosen; `refused` tells a folder that failed the test.
QString AcceptChosenFolder(const std::optional<QString>& chosen, bool& refused);

// Why a website file could not be opened, as the user is told.
enum TWebsiteOpenFailure {
    wofNone,
    wofMissing,       // no such file
    wofNotWebsite,    // not a ".qrz" file, or a folder
    wofNoPermission,  // the file cannot be read and written by this user
    wofEmpty,         // an empty file
    wofDamaged,       // the container cannot be read
    wofInUse,         // another program holds the file open
    wofUnreadable,    // the disk refused to read it (a read error, not damage)
    wofPasswordProtected,  // an enciphered container, whose password the program does not have
    wofNoWebsiteInside,  // a container that holds no website
};

// The failures found on disk before the file is opened: missing, not a
// website file, no permission, empty. wofNone when the container itself
// has to be tried.
TWebsiteOpenFailure CheckWebsiteFileOnDisk(const QString& path);

// Why a website file that is there could not be opened as a container, from
// what the file layer found: held by another program, refused by the disk,
// an enciphered one (the program has no password to give it), or damage.
TWebsiteOpenFailure ContainerOpenFailure(const QString& path, TContainerOpenFailure failure);

// The warning shown for a failed open.
QString WebsiteOpenFailureMessage(const QString& path, TWebsiteOpenFailure failure);

// The message shown when the test fails.
inline constexpr const char* CannotWriteFolderMessage =
    "Sorry you can't write to the selected folder. Select a different folder.";

} // namespace kavro
