// The text control: the editor of every heading block, text block and of
// the navigation bar. A rich-text editor that is also a block of the page
// grid, carries the block's number and kind, writes and reads its own
// property document together with its rich text, and gives its text as
// HTML for the site.
#pragma once

#include "base/Stream.h"
#include "controls/BlockWidget.h"
#include "platform/richtext/RVHtmlWriter.h"
#include "platform/richtext/RichTextEdit.h"

#include <functional>
#include <memory>

class QMouseEvent;

namespace kavro {

class TXmlDocument;

// Names in a text block's property document.
namespace textdoc {
inline constexpr char kRoot[] = "Control";
inline constexpr char kControlType[] = "ControlType";
inline constexpr char kControlID[] = "ControlID";
inline constexpr char kData[] = "Data";
inline constexpr char kLinkList[] = "LinkList";
inline constexpr char kDataPrefix[] = "C";
inline constexpr char kDataExtension[] = ".RVF";
} // namespace textdoc

enum TBorderStyle { bsNone, bsSingle };

class TITextControl : public TRichTextEdit, public TBlockWidget {
    Q_OBJECT
public:
    explicit TITextControl(QWidget* owner = nullptr);
    ~TITextControl() override;

    // The control's own read-only flag, kept beside the editor's: the
    // links mode. Read-only shows the arrow, editable the text cursor.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) override;
    // A text that was not shown (it passed a limit) is kept as it is
    // stored: the control stays read-only in either mode, and the page
    // writes nothing of it.
    bool Locked() const { return locked_; }
    void SetLocked(bool locked);

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);

    // The background (white, or grey for the heading being edited).
    QColor Color() const;
    void SetColor(const QColor& colour);

    // The text as the middle part of an HTML document; the caller owns the
    // stream. Links are asked of OnWriteHyperlink.
    std::unique_ptr<TMemoryStream> GetHTML() const;

    // Builds the property document in `document` (cleared first, so it is
    // written in US-ASCII) and writes the whole text as RVF into `stream`.
    // Does nothing when either is missing.
    void GetPropertyData(TXmlDocument* document, TStream* stream) const;
    // Reads the kind and the block number from a property document and
    // loads the text from the stream. A document that is not a block's
    // ("Control" root with children) changes nothing. The block number the
    // loader set is kept; a kind that is not a text block's or a block
    // number that is not decimal digits throws EConvertError before
    // anything changes.
    void SetPropertyData(const TXmlDocument* document, TStream* stream);
    // Empties the control, then loads RVF from the stream's position; no
    // stream or an empty one leaves it empty. Not modified, no undo.
    void SetData(TStream* stream);

    // TBlockWidget: the text laid out at this width, plus the small scroll
    // step and 4 pixels below it.
    int HeightForWidth(int width) const override;

    // Events, the control being the sender.
    std::function<void(TITextControl*)> OnCaretMove;
    std::function<void(TITextControl*)> OnChange;
    // A click on a link in read-only mode; the item of the link.
    std::function<void(TITextControl*, int itemNo)> OnJump;
    // The new text style for an item of `styleNo` under a style
    // conversion; without a handler the style stays.
    std::function<int(TITextControl*, int styleNo, int userCode)> OnStyleConversion;
    std::function<void(TITextControl*, QMouseEvent*)> OnMouseDown;
    // Set `handled` to keep the control from scrolling itself.
    std::function<void(TITextControl*, int delta, bool& handled)> OnMouseWheel;
    // Clear `doDefault` to stop the paste.
    std::function<void(TITextControl*, bool& doDefault)> OnPaste;
    TRVWriteHyperlinkEvent OnWriteHyperlink;

    static constexpr int kVSmallStep = 1;

protected:
    int ConvertStyle(int styleNo, int userCode) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void ClearEvents();

    bool readOnly_ = false;
    bool locked_ = false;
    TBorderStyle borderStyle_ = bsNone;
};

} // namespace kavro
