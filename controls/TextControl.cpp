#include "controls/TextControl.h"

#include "controls/GridLayer.h"
#include "controls/PageMessages.h"
#include "model/ValueText.h"
#include "platform/xml/XmlDocument.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace kavro {

TITextControl::TITextControl(QWidget* owner) : TRichTextEdit(owner), TBlockWidget(this)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    setViewportMargins(0, 0, 0, 0);
    SetBorderStyle(bsNone);
    SetDoNotWantShiftReturns(true);
    SetClearTagOnStyleApp(false);
    // Tab moves between the blocks of the page.
    setTabChangesFocus(true);
    SetIControlType(ictText);
    SetReadOnly(false);

    connect(this, &TRichTextEdit::CaretMoved, this, [this] {
        if (OnCaretMove)
            OnCaretMove(this);
    });
    connect(this, &TRichTextEdit::Changed, this, [this] {
        if (OnChange)
            OnChange(this);
    });
    connect(this, &TRichTextEdit::Jump, this, [this](int itemNo) {
        if (OnJump)
            OnJump(this, itemNo);
    });
}

TITextControl::~TITextControl()
{
    // Out of the grid while the control is whole: the focus loss that
    // leaving the grid causes must save nothing, and no handler of the
    // owner may see a control being freed.
    ClearEvents();
    if (Grid())
        Grid()->ForgetBlock(this);
    SetGrid(nullptr);
}

void TITextControl::ClearEvents()
{
    OnCaretMove = nullptr;
    OnChange = nullptr;
    OnJump = nullptr;
    OnStyleConversion = nullptr;
    OnMouseDown = nullptr;
    OnMouseWheel = nullptr;
    OnPaste = nullptr;
    OnWriteHyperlink = nullptr;
}

void TITextControl::SetReadOnly(bool value)
{
    readOnly_ = value;
    setReadOnly(value || locked_);
    viewport()->setCursor(value || locked_ ? Qt::ArrowCursor : Qt::IBeamCursor);
}

void TITextControl::SetLocked(bool locked)
{
    locked_ = locked;
    SetReadOnly(readOnly_);
    // The page told why when it opened; the block keeps saying it.
    setToolTip(locked ? QString::fromLatin1(pagemsg::kLockedText) : QString());
}

void TITextControl::SetBorderStyle(TBorderStyle value)
{
    borderStyle_ = value;
    setFrameStyle(value == bsNone ? QFrame::NoFrame : QFrame::Box | QFrame::Plain);
}

QColor TITextControl::Color() const
{
    return palette().color(QPalette::Base);
}

void TITextControl::SetColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

int TITextControl::HeightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    // Laying the text out at a new width changes no content; the height is
    // wanted at once, whether or not Qt has sent the widget its resize.
    auto* self = const_cast<TITextControl*>(this);
    return self->DocumentHeightAt(width - frame) + frame + kVSmallStep + 4;
}

std::unique_ptr<TMemoryStream> TITextControl::GetHTML() const
{
    auto stream = std::make_unique<TMemoryStream>();
    SaveHTMLToStream(GetDocument(), *stream, OnWriteHyperlink);
    return stream;
}

void TITextControl::GetPropertyData(TXmlDocument* document, TStream* stream) const
{
    if (!document || !stream)
        return;
    document->Clear();
    TXmlElement* root = document->CreateDocumentElement(QString::fromLatin1(textdoc::kRoot));
    root->SetIntAttribute(QString::fromLatin1(textdoc::kControlType), int(IControlType()));
    root->SetAttribute(QString::fromLatin1(textdoc::kControlID), ControlID());
    root->AddChild(QString::fromLatin1(textdoc::kData))
        ->SetText(QString::fromLatin1(textdoc::kDataPrefix) + ControlID() + QString::fromLatin1(textdoc::kDataExtension));
    root->AddChild(QString::fromLatin1(textdoc::kLinkList));
    SaveRVFToStream(*stream, false);
}

void TITextControl::SetPropertyData(const TXmlDocument* document, TStream* stream)
{
    const TXmlElement* root = document ? document->DocumentElement() : nullptr;
    if (!root || root->Name() != QLatin1String(textdoc::kRoot) || root->ChildCount() == 0)
        return;
    // Everything is checked before anything is taken.
    const int type = StrToInt(root->GetAttribute(QString::fromLatin1(textdoc::kControlType)));
    if (type < 0 || type > 0xFF || !IsTextControlType(TIControlType(type)))
        throw EConvertError("'" + std::to_string(type) + "' is not the kind of a text block");
    const QString idName = QString::fromLatin1(textdoc::kControlID);
    const QString id = root->GetAttribute(idName);
    // The number names the block's files: digits only. The loader's own
    // number, taken from the folder it read, wins over the document's.
    // The navigation bar's document carries an empty number: no number.
    if (!id.isEmpty() && !IsBlockNumber(id))
        throw EConvertError("'" + id.toStdString() + "' is not a valid block number");
    SetIControlType(TIControlType(type));
    if (ControlID().isEmpty() && !id.isEmpty())
        SetControlID(id);
    SetData(stream);
}

void TITextControl::SetData(TStream* stream)
{
    Clear();
    if (!stream || stream->GetSize() == 0)
        return;
    LoadRVFFromStream(*stream);
    ClearUndo();
}

int TITextControl::ConvertStyle(int styleNo, int userCode)
{
    return OnStyleConversion ? OnStyleConversion(this, styleNo, userCode) : styleNo;
}

void TITextControl::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(this, event);
    TRichTextEdit::mousePressEvent(event);
}

void TITextControl::wheelEvent(QWheelEvent* event)
{
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, event->angleDelta().y(), handled);
    if (handled)
        event->accept();
    else
        TRichTextEdit::wheelEvent(event);
}

void TITextControl::insertFromMimeData(const QMimeData* source)
{
    bool doDefault = true;
    if (OnPaste)
        OnPaste(this, doDefault);
    if (doDefault)
        TRichTextEdit::insertFromMimeData(source);
}

} // namespace kavro
