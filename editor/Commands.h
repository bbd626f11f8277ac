// The numbers of the editor's commands. Each names one action (see
// EditingActions.h); the page's commands keep the numbers the context-menu
// windows have always carried, so a menu's table reads as before.
#pragma once

namespace kavro {

enum TCommandId : int {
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
    MsgDeletePage = 2328,       // the page being edited
    MsgDeleteBlock = 2424,      // parameter 1: ask first, 0: delete at once
    MsgPictureEffect = 2524,
    MsgCropPicture = 2525,
    MsgRotatePicture = 2526,
    MsgPictureAltText = 2527,   // parameter 0: the picture block, 1: the picture in a text
    MsgLinkToPage = 2624,
    MsgLinkToWebsite = 2625,
    MsgLinkToEmail = 2626,
    MsgRemoveLink = 2627,
    MsgAlignLeft = 2724,
    MsgAlignRight = 2725,
    MsgAlignCenter = 2726,
    MsgApplyTextStyle = 2824,   // parameter: the text style number
    MsgBold = 2924,
    MsgItalic = 2925,
    MsgPlainText = 2926,
    MsgChooseTheme = 3024,
    MsgEditTheme = 3025,        // parameter 0: the "Banner" tab, 1: "Heading"
    MsgCreateTheme = 3026,
    MsgManageThemes = 3027,
    MsgMenuClosed = 10024,      // a menu closed without a choice: no command

    // The window's own commands: the toolbar, links mode and the menu key.
    CmdBack = 20024,
    CmdForward,
    CmdFindPage,
    CmdPublish,
    CmdPublishOptions,
    CmdWebsiteOptions,
    CmdHelp,
    CmdDonate,
    CmdMoreThemes,
    CmdEnableLinks,
    CmdDisableLinks,
    CmdContextMenu,
};

} // namespace kavro
