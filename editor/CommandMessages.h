// The commands a context menu (or a test) sends to the main window. A menu
// never calls the window: it posts one event carrying the command's number
// and its parameter, so the command runs after the menu has closed, and the
// main window runs it in one place and repaints the page.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace kavro {

enum TCommandMessage : int {
    MsgCut = 2024,
    MsgCopy = 2025,
    MsgPaste = 2026,
    MsgCutBlock = 2124,
    MsgCopyBlock = 2125,
    MsgPasteBlock = 2126,
    MsgUndo = 2224,
    MsgRedo = 2225,
    MsgNewPage = 2324,
    MsgInsertPicture = 2325,
    MsgInsertHeading = 2326,
    MsgInsertText = 2327,
    MsgDeleteBlock = 2424,      // wParam 1: ask first, 0: delete at once
    MsgPictureEffect = 2524,
    MsgCropPicture = 2525,
    MsgRotatePicture = 2526,
    MsgLinkToPage = 2624,
    MsgLinkToWebsite = 2625,
    MsgLinkToEmail = 2626,
    MsgRemoveLink = 2627,
    MsgAlignLeft = 2724,
    MsgAlignRight = 2725,
    MsgAlignCenter = 2726,
    MsgApplyTextStyle = 2824,   // wParam: the text style number
    MsgBold = 2924,
    MsgItalic = 2925,
    MsgPlainText = 2926,
    MsgChooseTheme = 3024,
    MsgEditTheme = 3025,        // wParam 0: the "Banner" tab, 1: "Heading"
    MsgCreateTheme = 3026,
    MsgManageThemes = 3027,
    MsgMenuClosed = 10024,      // a menu closed without a choice
};

// True for the numbers above, the complete set the main window runs.
constexpr bool IsCommandMessage(int message)
{
    switch (message) {
    case MsgCut: case MsgCopy: case MsgPaste:
    case MsgCutBlock: case MsgCopyBlock: case MsgPasteBlock:
    case MsgUndo: case MsgRedo:
    case MsgNewPage: case MsgInsertPicture: case MsgInsertHeading: case MsgInsertText:
    case MsgDeleteBlock:
    case MsgPictureEffect: case MsgCropPicture: case MsgRotatePicture:
    case MsgLinkToPage: case MsgLinkToWebsite: case MsgLinkToEmail: case MsgRemoveLink:
    case MsgAlignLeft: case MsgAlignRight: case MsgAlignCenter:
    case MsgApplyTextStyle:
    case MsgBold: case MsgItalic: case MsgPlainText:
    case MsgChooseTheme: case MsgEditTheme: case MsgCreateTheme: case MsgManageThemes:
    case MsgMenuClosed:
        return true;
    default:
        return false;
    }
}

class TCommandEvent : public QEvent {
public:
    // One event type for every command, registered once.
    static QEvent::Type EventType()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    TCommandEvent(int message, int wParam)
        : QEvent(EventType()), message_(message), wParam_(wParam) {}

    int Message() const { return message_; }
    int WParam() const { return wParam_; }

private:
    int message_;
    int wParam_;
};

// Posts the command to `window` (the main window); it runs once the event
// loop comes back, after whatever posted it has finished.
inline void PostCommand(QObject* window, int message, int wParam = 0)
{
    if (window)
        QCoreApplication::postEvent(window, new TCommandEvent(message, wParam));
}

} // namespace kavro
