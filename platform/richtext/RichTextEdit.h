// The rich-text editor widget: a QTextEdit whose content is the rich-text
// model of TRichTextDocument.
//
// Every character carries its item's text style number, tag and hint as
// user properties of its character format, and every paragraph its
// paragraph style number in its block format. What undo and redo bring back
// is therefore the model's own data, and the model can be read back from the
// Qt document at any time (GetDocument). The look of each style comes from
// the style sheet; Format() applies a changed sheet.
//
// Items are addressed as the model numbers them: a paragraph's text is split
// into items where the format changes and at line breaks inside the
// paragraph (U+2028 in the Qt document). Offsets inside a text item count
// characters from 0; 0 is before and 1 after any other item.
#pragma once

#include "base/Stream.h"
#include "platform/richtext/RichTextDocument.h"

#include <QList>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QTextFormat>

#include <optional>
#include <vector>

namespace kavro {

class TTextPictures;

// The format properties that carry the model in the Qt document.
namespace rvprop {
inline constexpr int StyleNo = QTextFormat::UserProperty + 1;      // int
inline constexpr int Tag = QTextFormat::UserProperty + 2;          // QString; absent: no tag
inline constexpr int Hint = QTextFormat::UserProperty + 3;         // QString
inline constexpr int KeptItem = QTextFormat::UserProperty + 4;     // int: non-text item kept aside
inline constexpr int ParaNo = QTextFormat::UserProperty + 5;       // int, block format
inline constexpr int PageBreak = QTextFormat::UserProperty + 6;    // bool, block format
} // namespace rvprop

// The clipboard format of rich text: the selection as RVF.
inline constexpr char kRVFClipboardFormat[] = "RichView Format";

// What one editor may hold; 0 leaves a measure without a limit. The owner
// sets limits that keep the text laid out within a turn of the window's
// event loop and its RVF within what is read back.
struct TTextLimits {
    qint64 Characters = 0;  // characters; a picture or another item counts one
    qint64 Lines = 0;       // paragraphs, and the line breaks inside them
    qint64 Items = 0;       // runs of one style, pictures and other items
    qint64 Bytes = 0;       // the RVF the whole text is stored as
};

// A limit that a text passes, or that an edit would make it pass: how much
// of the measure the text would hold, and the most it may.
struct TTextExcess {
    enum TMeasure { tmCharacters, tmLines, tmItems, tmBytes };
    enum TEdit { teLoad, teTyping, tePaste, teStyle };
    TMeasure Measure = tmCharacters;
    TEdit Edit = teLoad;
    qint64 Would = 0;
    qint64 Most = 0;
};

// An unbroken run of characters longer than this (a word without blanks)
// makes the editor break its lines anywhere: laying such a run out at word
// boundaries costs the square of its length.
inline constexpr int kLongestUnbrokenRun = 1000;

class TRichTextEdit : public QTextEdit {
    Q_OBJECT
public:
    // The sheet belongs to the caller and must outlive the editor; the
    // editor starts with none and shows plain text until it gets one.
    explicit TRichTextEdit(QWidget* parent = nullptr);
    ~TRichTextEdit() override;

    const TRVStyle* Style() const { return style_; }
    // A new sheet re-derives the look of the whole content.
    void SetStyle(const TRVStyle* style);

    TRVFOptions RVFOptions() const { return rvfOptions_; }
    void SetRVFOptions(TRVFOptions options) { rvfOptions_ = options; }

    // When set, applying a text style (or a style conversion) also takes
    // the tags off the items it touches.
    bool ClearTagOnStyleApp() const { return clearTagOnStyleApp_; }
    void SetClearTagOnStyleApp(bool value) { clearTagOnStyleApp_ = value; }

    // When set, Shift+Return is left to the parent: it neither breaks the
    // line nor starts a paragraph.
    bool DoNotWantShiftReturns() const { return doNotWantShiftReturns_; }
    void SetDoNotWantShiftReturns(bool value) { doNotWantShiftReturns_ = value; }

    // ---- the model ----

    // Replaces the content; no undo step, not modified, no change signal.
    // An editor without items shows one empty paragraph in the first styles
    // and gives it back as no items as long as it stays empty.
    void LoadDocument(const TRichTextDocument& document);
    // The content as the model (the selection in item coordinates).
    TRichTextDocument GetDocument() const;
    // Empties the editor and its undo list.
    void Clear();
    // Applies the sheet's looks again (after the sheet itself changed). The
    // content and the modified flag stay; the undo list is cleared, since
    // its steps would bring back the old looks.
    void Format();

    // RVF of the whole content or of the selection. False when writing
    // failed.
    bool SaveRVFToStream(TStream& stream, bool selectionOnly) const;
    // Replaces the content by the RVF from the stream's position to its
    // end; the items read before a failure stay. As LoadDocument. A text
    // that passes a limit is not taken: the editor is left empty and
    // LoadRefusal says why.
    bool LoadRVFFromStream(TStream& stream);

    // ---- limits ----

    const TTextLimits& Limits() const { return limits_; }
    void SetLimits(const TTextLimits& limits) { limits_ = limits; }
    // The first limit a document stored in `bytes` of RVF passes.
    std::optional<TTextExcess> ExcessOf(const TRichTextDocument& document, qint64 bytes) const;
    // Why the last LoadRVFFromStream took nothing; none when it took the
    // text.
    const std::optional<TTextExcess>& LoadRefusal() const { return loadRefusal_; }

    // ---- items ----

    int ItemCount() const;
    int GetItemStyle(int itemNo) const;
    std::optional<QString> GetItemTag(int itemNo) const;
    QString GetItemText(int itemNo) const;
    int GetItemPara(int itemNo) const;
    int GetOffsBeforeItem(int itemNo) const;
    int GetOffsAfterItem(int itemNo) const;
    // The item under a point of the viewport; -1 between or beside items.
    int GetItemAt(const QPoint& viewportPos) const;

    // The selection in items, in normalised order; an empty selection has
    // both ends at the caret.
    TRVSelection GetSelectionBounds() const;
    void SetSelectionBounds(int startItem, int startOffs, int endItem, int endOffs);
    bool SelectionExists() const { return textCursor().hasSelection(); }
    void Deselect();

    // The caret's item: at a boundary the item to its left, at the start of
    // a paragraph its first item.
    int CurItemNo() const;
    int OffsetInCurItem() const;
    // The text style that typing uses next, and the caret's paragraph style.
    int CurTextStyleNo() const;
    void SetCurTextStyleNo(int styleNo);
    int CurParaStyleNo() const;

    // ---- editing (each one undo step, each a change) ----

    // Types the text at the caret in the current text style; false, with
    // EditRefused, when it would pass a limit.
    [[nodiscard]] bool InsertText(const QString& text);
    // The text style for the selected text; without a selection for what
    // is typed next (and for the caret's empty paragraph).
    void ApplyTextStyle(int styleNo);
    // Asks ConvertStyle for the new style of each selected item.
    void ApplyStyleConversion(int userCode);
    void ApplyParaStyle(int paraNo);
    // Sets the tag of one item; between BeginUndoGroup and EndUndoGroup
    // several such changes undo as one step.
    void SetItemTagEd(int itemNo, const std::optional<QString>& tag);
    void BeginUndoGroup();
    void EndUndoGroup();

    bool UndoAvailable() const;
    bool RedoAvailable() const;
    void ClearUndo();

    // Set by every change of the content; cleared by loading and by the
    // owner after saving.
    bool Modified() const;
    void SetModified(bool value);

    // The picture at the caret (right after it, else right before it) or
    // selected alone: its number among the text's pictures and other
    // non-text items, -1 when there is none.
    int PictureAtCaret() const;
    // What a picture shows, in words for those who can't see it (stored in
    // the rich text with the picture); setting it changes the content as
    // an edit does.
    QString PictureAltText(int picture) const;
    void SetPictureAltText(int picture, const QString& text);

    // Clipboard: the selection as RVF and as plain text.
    void CopyDef();
    void CutDef();
    // RVF when the clipboard has it and the editor accepts it, else text.
    // Pictures and files are never taken, from the clipboard or dropped.
    void Paste();
    bool CanPaste() const;
    bool CanPasteRVF() const;
    void PasteRVF();
    void PasteText();
    // Whether Paste takes RVF at all (a heading takes plain text only).
    bool AcceptRVFPaste() const { return acceptRVFPaste_; }
    void SetAcceptRVFPaste(bool value) { acceptRVFPaste_ = value; }

    // Height of the content laid out at this width, computed at once (also
    // for a hidden editor, whose resize events Qt holds back).
    int DocumentHeightAt(int width);
    int DocumentHeight() const;

signals:
    // The content changed by an edit (not by loading).
    void Changed();
    void CaretMoved();
    // A link (an item of a jump style) was clicked in read-only mode.
    void Jump(int itemNo);
    // A picture of the text was not shown, and why ("it is too large"): as
    // it is loaded, or later for a large one decoded on a worker thread.
    void PictureRefused(const QString& why);
    // Typing, a paste or a drop was refused, nothing changed: the text
    // would have passed a limit.
    void EditRefused(const TTextExcess& excess);

protected:
    // The style that a style conversion gives to an item of this style;
    // the default keeps it.
    virtual int ConvertStyle(int styleNo, int userCode);

    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    struct Span {
        int Pos = 0;     // document position of the first character
        int Len = 0;     // characters (1 for a non-text item)
        bool Text = true;
        bool ParaStart = false;
        bool LineStart = false;  // after a line break inside the paragraph
        QTextCharFormat Format;
        int BlockNo = 0;
    };
    const std::vector<Span>& Spans() const;
    int ItemAtPosition(int pos) const;
    int PositionOf(int itemNo, int offs) const;
    QTextCharFormat CharFormatFor(int styleNo, const std::optional<QString>& tag, const QString& hint) const;
    QTextCharFormat RestyledFormat(const QTextCharFormat& old, int styleNo) const;
    void ApplyLook(QTextCharFormat& format, int styleNo) const;
    void ApplyParaLook(QTextBlockFormat& format, int paraNo) const;
    bool IsJumpStyle(int styleNo) const;
    // Rewrites the format of the selected items with a new style each.
    template <typename F> void RestyleSelection(F newStyle);
    void InsertItems(QTextCursor& cursor, const QList<TRVItem>& items, bool intoCurrent);
    // The image format that shows a picture item; the plain format when
    // the picture cannot be shown.
    QTextCharFormat PictureFormat(const TRVItem& item);
    void ContentsChanged(int from, int added);

    // How much a text holds, by the measures of the limits.
    struct TTextSize {
        qint64 Characters = 0, Lines = 0, Items = 0, Bytes = 0;
    };
    static TTextSize SizeOfText(const QString& text, const QTextCharFormat& format);
    static TTextSize SizeOfDocument(const TRichTextDocument& document, qint64 bytes);
    std::optional<TTextExcess> Passed(const TTextSize& size, TTextExcess::TEdit edit) const;
    // Whether an edit that brings `added` in place of the selection keeps
    // the text within the limits; when not, EditRefused says why.
    bool MayAdd(const TTextSize& added, TTextExcess::TEdit edit);
    // Inserts plain text at the cursor in `format`, within the limits.
    bool InsertChecked(QTextCursor& cursor, const QString& text, const QTextCharFormat& format,
                       TTextExcess::TEdit edit);
    // Lines wrap anywhere while the text holds a run longer than
    // kLongestUnbrokenRun, or one is about to come in.
    void FitWrapMode(bool incomingLongRun = false);

    const TRVStyle* style_ = nullptr;
    TRVFOptions rvfOptions_ = kDefaultRVFOptions;
    TTextLimits limits_;
    std::optional<TTextExcess> loadRefusal_;
    bool clearTagOnStyleApp_ = false;
    bool doNotWantShiftReturns_ = false;
    bool acceptRVFPaste_ = true;
    int quiet_ = 0;   // loading or re-formatting: no change signal
    int wrapWidth_ = -1;
    int pressedItem_ = -1;
    // Non-text items (pasted pictures, lines) kept as they were read; the
    // Qt document holds one object character for each.
    QList<TRVItem> keptItems_;
    TTextPictures* pictures_;
    mutable std::vector<Span> spans_;
    mutable bool spansValid_ = false;
};

} // namespace kavro
