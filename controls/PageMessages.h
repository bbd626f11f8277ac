// How the page model speaks to the user: plain message boxes and the
// captioned message window. The main window shows them; tests record them.
#pragma once

#include <QString>

namespace kavro {

class TIPageMessages {
public:
    virtual ~TIPageMessages() = default;
    // The standard message box.
    virtual void ShowMessageText(const QString& text) = 0;
    // The message window with its own caption.
    virtual void ShowMessageWindow(const QString& caption, const QString& text) = 0;
    // A failure the user has to know about, with the warning icon.
    virtual void ShowWarningText(const QString& text) { ShowMessageText(text); }
};

// The texts the page model shows.
namespace pagemsg {
inline constexpr char kCannotLoadBefore[] = "Page \"";
inline constexpr char kCannotLoadAfter[] = "\" cannot be loaded.";
// The damage message: kCorrupted, an empty line, then what of the page
// could still be read and what became of the rest when something could
// (one line each, an empty line after them), then the request that names
// the vendor's web site between kContactBefore and kContactAfter.
inline constexpr char kCorrupted[] = "This page has been corrupted.";
inline constexpr char kContactBefore[] = "Please contact us through our web site, ";
inline constexpr char kContactAfter[] = ", about this error. (We apologize for any inconvenience.)";
// "What could be read of it is shown: its title and 3 blocks in their places."
inline constexpr char kSalvagedShown[] = "What could be read of it is shown: ";
inline constexpr char kSalvagedTitle[] = "its title";
inline constexpr char kSalvagedInPlace[] = " in their places";
inline constexpr char kSalvagedInItsPlace[] = " in its place";
// After "1 block" or "3 blocks" found only by their own files, before
// kOfMainColumnEnd or kOfPageEnd (a page of one column).
inline constexpr char kSalvagedMovedOne[] = " whose place could not be read is shown at the end of ";
inline constexpr char kSalvagedMovedMany[] = " whose places could not be read are shown at the end of ";
inline constexpr char kOfMainColumnEnd[] = "the main column.";
inline constexpr char kOfPageEnd[] = "the page.";
inline constexpr char kSalvagedNoTitle[] = "Its title could not be read: type it again in the title line.";
inline constexpr char kSalvagedNoLayout[] =
    "Whether it has a side column could not be read: it is shown with one.";
// After "1 more block" or "3 more blocks" beyond what a salvaged page shows.
inline constexpr char kSalvagedLeftOff[] = " could not be shown: their files stay in the website file as they are.";
inline constexpr char kPageFullCaption[] = "Page is full";
inline constexpr char kPageFullText[] =
    "You page is full.\n\nPlease create a new page or remove some boxes to make room.";
inline constexpr char kAlmostFullCaption[] = "Almost Full";
inline constexpr char kAlmostFullText[] =
    "Your page has almost reached the 80 box limit.\n\n"
    "Please keep your page short and concise. Your visitors will love it!";
inline constexpr char kNavBarFailed[] = "Failed to load NavBar file.";
// Followed by a line for each part of the page that was refused, named as
// the user knows it: the page, the navigation bar, a block by its box.
inline constexpr char kUnreadParts[] = "Parts of this page could not be read:";
inline constexpr char kThePage[] = "The page";
inline constexpr char kTheNavBar[] = "The navigation bar";
// After what could not be saved and why.
inline constexpr char kSavesKept[] = "Kavro keeps your changes and tries again at the next save.";
// What a new block is called when it could not be added: "The picture
// could not be added: " and why.
inline constexpr char kPictureBlock[] = "The picture";
inline constexpr char kHeadingBlock[] = "The heading";
inline constexpr char kTextBlock[] = "The text block";
inline constexpr char kNewPage[] = "The new page";
inline constexpr char kNotAdded[] = " could not be added: ";
// A block taken off the page whose files stay in the website file: and why.
inline constexpr char kBlockFilesKept[] = "The block was taken off the page, but its files could not be removed: ";
// A block as the user sees it: what it holds, then where it stands, "The
// text in block 2 of the main column", counted from the top of its column.
// Lines for a picture that was not shown: what, kNotShown, and why ("it is
// too large").
inline constexpr char kPictureOfBlock[] = "The picture in block ";
inline constexpr char kHeadingOfBlock[] = "The heading in block ";
inline constexpr char kTextOfBlock[] = "The text in block ";
inline constexpr char kPictureInTextOfBlock[] = "A picture in the text of block ";
inline constexpr char kOfMainColumn[] = " of the main column";
inline constexpr char kOfSideColumn[] = " of the side column";
inline constexpr char kOfPage[] = " of the page";  // a page of one column
inline constexpr char kPictureInNavBar[] = "A picture in the navigation bar";
inline constexpr char kNotShown[] = " can't be shown: ";
// After a text that was not shown: the box keeps it as stored.
inline constexpr char kKeptAsStored[] = " It is kept as it is stored, and can't be changed.";
// What a block whose text was not shown says while the pointer rests on it.
inline constexpr char kLockedText[] = "This text could not be shown. It is kept as it is stored, and can't be changed.";
// And a picture block whose settings were not read.
inline constexpr char kLockedPicture[] =
    "This picture could not be shown. It is kept as it is stored, and can't be changed.";
// After the block's name ("The text in block 3 of the page"): a block whose settings do
// not read keeps its place, empty. A text block is written anew once typed
// into (kShownEmpty follows); a picture block is kept as stored
// (kKeptAsStored follows), since nothing the user does to it could bring
// back the picture its settings name.
inline constexpr char kSettingsDamaged[] = " could not be read: its settings are damaged.";
inline constexpr char kShownEmpty[] = " It is shown empty, and what is stored stays as it is until you change it.";
} // namespace pagemsg

} // namespace kavro
