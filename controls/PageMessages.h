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
// The damage message names the vendor's web site between these two.
inline constexpr char kCorruptedBefore[] =
    "This page has been corrupted.\n\nPlease contact us through our web site, ";
inline constexpr char kCorruptedAfter[] = ", about this error. (We apologize for any inconvenience.)";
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
// Lines for a picture that was not shown: what (the block's number
// follows), kNotShown, and why ("it is too large").
inline constexpr char kPictureOfBox[] = "The picture in box ";
inline constexpr char kHeadingOfBox[] = "The heading in box ";
inline constexpr char kTextOfBox[] = "The text in box ";
inline constexpr char kPictureInTextOfBox[] = "A picture in the text of box ";
inline constexpr char kPictureInNavBar[] = "A picture in the navigation bar";
inline constexpr char kNotShown[] = " can't be shown: ";
// After the block's name ("The text in box 3"): a block whose settings do
// not read keeps its place, empty.
inline constexpr char kSettingsDamaged[] =
    " could not be read: its settings are damaged. It is shown empty, and what is stored stays as it is "
    "until you change it.";
} // namespace pagemsg

} // namespace kavro
