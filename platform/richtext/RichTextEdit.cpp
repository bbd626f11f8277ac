/*
 * Presents a Qt text document as the item list of an RVF document. Spans() derives the item table
 * from blocks, fragments and line separators, and caches it until spansValid_ is cleared by a
 * content change or by the editor's own edits. Item queries, selection bounds and GetDocument all
 * read through that table. Non-text items live in keptItems_ and appear in the text as one object
 * replacement character whose format carries their index. LoadDocument turns a TRichTextDocument
 * into Qt text through InsertItems, and GetDocument does the reverse; the RVF load and save
 * methods wrap that pair. Typing, pasting and restyling ask MayAdd first, which emits EditRefused
 * when a limit would be passed. The quiet_ counter keeps signals back while the editor rebuilds
 * its own text.
 */
#include "platform/richtext/RichTextEdit.h"

#include "platform/picture/PictureLoader.h"
#include "platform/richtext/TextPictures.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace kavro {

namespace {

// Line and paragraph ends inside an item's text would change the structure
// of the Qt document; they stand as blanks there.
QString ItemTextForQt(const QString& text)
{
    // Each break is replaced one character for one, so the Qt text keeps the item's length.
    QString t = text;
    for (QChar& c : t)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return t;
}

std::optional<QString> TagOf(const QTextFormat& format)
{
    // A missing Tag property means the item has no tag. This is kept distinct from an empty-string
    // tag, which comes back as a present but empty value.
    if (!format.hasProperty(rvprop::Tag))
        return std::nullopt;
    return format.stringProperty(rvprop::Tag);
}

int StyleOf(const QTextFormat& format)
{
    // Text formats without a StyleNo property count as style 0.
    return format.hasProperty(rvprop::StyleNo) ? format.intProperty(rvprop::StyleNo) : 0;
}

// Whether the text holds more than kLongestUnbrokenRun characters in a row
// without a blank.
bool HasLongRun(QStringView text)
{
    // The count restarts at each whitespace character, and the function returns as soon as the
    // count passes the limit. A run of exactly kLongestUnbrokenRun characters is still false; one
    // more character makes it true.
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace())
            run = 0;
        else if (++run > kLongestUnbrokenRun)
            return true;
    }
    return false;
}

bool HasLongRun(const QList<TRVItem>& items)
{
    // Each item's text is checked on its own, so a run split across two neighbouring items is not
    // joined.
    return std::any_of(items.begin(), items.end(), [](const TRVItem& item) { return HasLongRun(item.Text); });
}

// The RVF a text item, a picture or another item of that many characters
// takes at most beside its characters: its record's header line, its line
// ends, its tag and hint written out.
constexpr qint64 kItemBytes = 64;
// Added once per non-text item, on top of the size of its Data, in MayAdd's byte estimate.
constexpr qint64 kOtherItemBytes = 256;
// The version record and the style sheet written before the items.
constexpr qint64 kHeadBytes = 16384;

} // namespace

TRichTextEdit::TRichTextEdit(QWidget* parent) : QTextEdit(parent), pictures_(new TTextPictures(this))
{
    // Pasted HTML is not taken as rich text. Pastes go through insertFromMimeData, which handles
    // only RVF and plain text.
    setAcceptRichText(false);
    // The width text wraps at is the block's width, set explicitly, so that
    // heights can be computed for widths the widget has not been given yet.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // Text wraps at the fixed width, so no horizontal scrolling is offered.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the start of a change and the count of added characters are passed on; the removed
    // count is not used.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int from, int, int added) { ContentsChanged(from, added); });
    // Characters whose format has the TTextPictures object type are sized and drawn by pictures_.
    document()->documentLayout()->registerHandler(TTextPictures::kObjectType, pictures_);
    // Caret moves caused by the editor's own rebuilds (quiet_ above 0) are not reported.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!quiet_)
            emit CaretMoved();
    });
}

TRichTextEdit::~TRichTextEdit()
{
    // Qt's own destruction edits nothing, but nothing may reach the owner's
    // handlers once this object is half gone.
    ++quiet_;
    // Both the document's connections to this object and this object's outgoing connections are
    // dropped.
    disconnect(document(), nullptr, this, nullptr);
    disconnect(this, nullptr, nullptr, nullptr);
}

void TRichTextEdit::ContentsChanged(int from, int added)
{
    // The table goes stale whoever made the change, so it is cleared before the quiet_ check.
    spansValid_ = false;
    if (quiet_)
        return;
    // A word typed on and on becomes one that takes long to lay out.
    if (added > 0 && wordWrapMode() != QTextOption::WrapAnywhere) {
        const QTextBlock last = document()->findBlock(from + added);
        for (QTextBlock b = document()->findBlock(from); b.isValid(); b = b.next()) {
            if (HasLongRun(b.text())) {
                setWordWrapMode(QTextOption::WrapAnywhere);
                break;
            }
            if (b == last)
                break;
        }
    }
    emit Changed();
}

void TRichTextEdit::FitWrapMode(bool incomingLongRun)
{
    // incomingLongRun lets a caller report text it is about to insert, so the mode is set before
    // that text is laid out. The scan stops at the first block with a long run. With none found,
    // the editor returns to word-boundary wrapping.
    bool longRun = incomingLongRun;
    for (QTextBlock b = document()->begin(); !longRun && b.isValid(); b = b.next())
        longRun = HasLongRun(b.text());
    const QTextOption::WrapMode mode = longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

// ---- limits ----

TRichTextEdit::TTextSize TRichTextEdit::SizeOfText(const QString& text, const QTextCharFormat& format)
{
    // Example: "a\r\nb" counts CR LF once, giving 2 characters, 1 line and 2 items. Its bytes are
    // 2*2 + 4*1 + 64 + 2*marks.
    TTextSize size;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;  // one break
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            ++size.Lines;
        else
            ++size.Characters;
    }
    // Each break splits the text into one more item, so n breaks give n + 1 items.
    size.Items = size.Lines + 1;
    // The tag and hint of the format are written with each item, so their lengths are counted once
    // per insertion.
    const qint64 marks = format.stringProperty(rvprop::Tag).size() + format.stringProperty(rvprop::Hint).size();
    size.Bytes = 2 * size.Characters + 4 * size.Lines + kItemBytes + 2 * marks;
    return size;
}

std::optional<TTextExcess> TRichTextEdit::Passed(const TTextSize& size, TTextExcess::TEdit edit) const
{
    // The measures are checked in this order, and only the first one passed is reported. A limit
    // of 0 or less means that measure is unlimited.
    const std::pair<TTextExcess::TMeasure, std::pair<qint64, qint64>> measures[] = {
        {TTextExcess::tmCharacters, {size.Characters, limits_.Characters}},
        {TTextExcess::tmLines, {size.Lines, limits_.Lines}},
        {TTextExcess::tmItems, {size.Items, limits_.Items}},
        {TTextExcess::tmBytes, {size.Bytes, limits_.Bytes}},
    };
    for (const auto& [measure, held] : measures)
        if (held.second > 0 && held.first > held.second)
            return TTextExcess{measure, edit, held.first, held.second};
    return std::nullopt;
}

TRichTextEdit::TTextSize TRichTextEdit::SizeOfDocument(const TRichTextDocument& document, qint64 bytes)
{
    TTextSize size;
    for (const TRVItem& item : document.Items) {
        // A non-text item counts as one character, the replacement character it becomes in the
        // text. Every item that does not continue the previous one counts as a line, so items with
        // rvioBR count too.
        size.Characters += item.IsText() ? item.Text.size() : 1;
        if (!item.SameAsPrev())
            ++size.Lines;
    }
    size.Items = document.ItemCount();
    size.Bytes = bytes;
    return size;
}

std::optional<TTextExcess> TRichTextEdit::ExcessOf(const TRichTextDocument& document, qint64 bytes) const
{
    return Passed(SizeOfDocument(document, bytes), TTextExcess::teLoad);
}

bool TRichTextEdit::MayAdd(const TTextSize& added, TTextExcess::TEdit edit)
{
    // With no limits set, the measuring below, and above all the RVF write, is skipped.
    if (limits_.Characters <= 0 && limits_.Lines <= 0 && limits_.Items <= 0 && limits_.Bytes <= 0)
        return true;
    TTextSize after;
    // characterCount includes one separator per block, so subtracting the block count leaves only
    // the text characters.
    after.Lines = document()->blockCount();
    after.Characters = document()->characterCount() - after.Lines;
    after.Items = ItemCount();
    // What the edit takes out: the selection it replaces.
    const QTextCursor c = textCursor();
    qint64 selectedCharacters = 0;
    if (c.hasSelection()) {
        const QString selected = c.selectedText();
        // selectedText marks each paragraph end with U+2029. Each one removes a line, not a
        // character.
        const qint64 breaks = selected.count(QChar::ParagraphSeparator);
        selectedCharacters = selected.size() - breaks;
        after.Characters -= selectedCharacters;
        after.Lines -= breaks;
        const TRVSelection bounds = GetSelectionBounds();
        // Only the items strictly between the two ends of the selection disappear. Example: a
        // selection from item 2 to item 5 removes items 3 and 4, so 2 is subtracted.
        after.Items -= std::max(0, bounds.EndItem - bounds.StartItem - 1);
    }
    after.Characters += added.Characters;
    after.Lines += added.Lines;
    after.Items += added.Items;
    if (limits_.Bytes > 0) {
        // Written out only when an estimate comes near the limit.
        qint64 bytes = kHeadBytes + 2 * (document()->characterCount() - selectedCharacters);
        for (const Span& s : Spans()) {
            if (s.Text)
                bytes += kItemBytes + 2 * (s.Format.stringProperty(rvprop::Tag).size() +
                                           s.Format.stringProperty(rvprop::Hint).size());
            else
                bytes += kOtherItemBytes + keptItems_.value(s.Format.intProperty(rvprop::KeptItem)).Data.size();
        }
        // The document is really written only when the estimate passes half the limit. The written
        // size of the selection, less its own header allowance, is then taken off, because the
        // whole document writes its header only once.
        if (bytes + added.Bytes > limits_.Bytes / 2) {
            TMemoryStream whole, selection;
            SaveRVFToStream(whole, false);
            bytes = qint64(whole.GetSize());
            if (c.hasSelection() && SaveRVFToStream(selection, true))
                bytes -= std::max<qint64>(0, qint64(selection.GetSize()) - kHeadBytes);
        }
        // When there is no byte limit, after.Bytes stays at its default.
        after.Bytes = bytes + added.Bytes;
    }
    if (const std::optional<TTextExcess> excess = Passed(after, edit)) {
        emit EditRefused(*excess);
        return false;
    }
    return true;
}

bool TRichTextEdit::InsertChecked(QTextCursor& cursor, const QString& text, const QTextCharFormat& format,
                                  TTextExcess::TEdit edit)
{
    // The size is checked before any change, so a refused insertion leaves the text untouched.
    if (!MayAdd(SizeOfText(text, format), edit))
        return false;
    // The wrap mode is fixed before insertText lays the new text out.
    if (HasLongRun(text))
        FitWrapMode(true);
    cursor.insertText(text, format);
    return true;
}

void TRichTextEdit::SetStyle(const TRVStyle* style)
{
    style_ = style;
    // Every paragraph and character format is rebuilt from the new sheet.
    Format();
}

// ---- looks ----

void TRichTextEdit::ApplyLook(QTextCharFormat& f, int styleNo) const
{
    // With no sheet or an empty one, the format gets no look and carries only the properties set
    // by its callers.
    if (!style_ || style_->TextStyles.isEmpty())
        return;
    // A style number outside the sheet takes the look of style 0. CharFormatFor still stores the
    // number it was given.
    const TFontInfo& fi = style_->TextStyles[styleNo >= 0 && styleNo < style_->TextStyles.size() ? styleNo : 0];
    f.setFontFamilies({fi.FontName});
    f.setFontPointSize(fi.Size);
    f.setFontWeight(fi.Style & fsBold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(fi.Style & fsItalic);
    f.setFontUnderline(fi.Style & fsUnderline);
    f.setFontStrikeOut(fi.Style & fsStrikeOut);
    f.setForeground(TColorToQColor(fi.Color));
    // Only the sign of VShift is used, and its size is ignored. Example: VShift 33 and VShift 5
    // both become superscript.
    f.setVerticalAlignment(fi.VShift > 0   ? QTextCharFormat::AlignSuperScript
                           : fi.VShift < 0 ? QTextCharFormat::AlignSubScript
                                           : QTextCharFormat::AlignNormal);
}

void TRichTextEdit::ApplyParaLook(QTextBlockFormat& f, int paraNo) const
{
    // ParaNo is stored before the sheet check, so the paragraph number survives even without a
    // sheet.
    f.setProperty(rvprop::ParaNo, paraNo);
    if (!style_ || style_->ParaStyles.isEmpty())
        return;
    const TParaInfo& pi = style_->ParaStyles[paraNo >= 0 && paraNo < style_->ParaStyles.size() ? paraNo : 0];
    switch (pi.Alignment) {
    // AlignAbsolute keeps left and right from being mirrored in right-to-left text.
    case rvaLeft: f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case rvaRight: f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case rvaCenter: f.setAlignment(Qt::AlignHCenter); break;
    case rvaJustify: f.setAlignment(Qt::AlignJustify); break;
    }
    // LineSpacing is a percentage, so 100 gives single spacing and 150 gives one and a half.
    f.setLineHeight(pi.LineSpacing, QTextBlockFormat::ProportionalHeight);
}

QTextCharFormat TRichTextEdit::CharFormatFor(int styleNo, const std::optional<QString>& tag,
                                             const QString& hint) const
{
    QTextCharFormat f;
    ApplyLook(f, styleNo);
    f.setProperty(rvprop::StyleNo, styleNo);
    // A given tag is stored even when empty; only std::nullopt leaves the property out.
    if (tag)
        f.setProperty(rvprop::Tag, *tag);
    // The hint doubles as the tooltip shown over the text.
    if (!hint.isEmpty()) {
        f.setProperty(rvprop::Hint, hint);
        f.setToolTip(hint);
    }
    return f;
}

QTextCharFormat TRichTextEdit::RestyledFormat(const QTextCharFormat& old, int styleNo) const
{
    // Under clearTagOnStyleApp_ a restyled item loses its tag. Its hint is kept in every case.
    std::optional<QString> tag = clearTagOnStyleApp_ ? std::nullopt : TagOf(old);
    return CharFormatFor(styleNo, tag, old.stringProperty(rvprop::Hint));
}

bool TRichTextEdit::IsJumpStyle(int styleNo) const
{
    return style_ && styleNo >= 0 && styleNo < style_->TextStyles.size() && style_->TextStyles[styleNo].Jump;
}

// ---- items ----

const std::vector<TRichTextEdit::Span>& TRichTextEdit::Spans() const
{
    // The table is rebuilt only after spansValid_ has been cleared.
    if (spansValid_)
        return spans_;
    spans_.clear();
    spansValid_ = true;
    // An editor with nothing but one empty, untagged paragraph holds no
    // items: it stores as an empty file, as it was loaded from one.
    const QTextBlock first = document()->begin();
    // A lone block of length 1 holds only its separator. Untagged, it yields no items at all; a
    // tagged empty paragraph still counts as one empty item.
    if (document()->blockCount() == 1 && first.length() == 1 && !first.charFormat().hasProperty(rvprop::Tag))
        return spans_;
    int blockNo = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next(), ++blockNo) {
        // paraStart marks the first span of each block. lineStart marks the first span after a
        // line separator.
        bool paraStart = true;
        bool lineHasItem = false;
        bool lineStart = false;
        auto add = [&](int pos, int len, bool text, const QTextCharFormat& format) {
            Span s;
            s.Pos = pos;
            s.Len = len;
            s.Text = text;
            s.ParaStart = paraStart;
            // A span that opens a paragraph is never also a line start, so GetDocument gives it
            // neither rvioBR nor rvioSameAsPrev.
            s.LineStart = lineStart && !paraStart;
            s.Format = format;
            s.BlockNo = blockNo;
            spans_.push_back(std::move(s));
            paraStart = lineStart = false;
            lineHasItem = true;
        };
        QTextCharFormat lastFormat = b.charFormat();
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat format = frag.charFormat();
            const QString text = frag.text();
            const int base = frag.position();
            // Qt merges adjacent characters of one format into one fragment. Each replacement
            // character of a kept-item fragment is therefore split into its own item of length 1.
            if (format.hasProperty(rvprop::KeptItem)) {
                for (int i = 0; i < text.size(); ++i)
                    add(base + i, 1, false, format);
                continue;
            }
            int runStart = 0;
            // Turns text[runStart, end) into a text span, or lengthens the previous one.
            auto flush = [&](int end) {
                if (end <= runStart)
                    return;
                Span* last = spans_.empty() ? nullptr : &spans_.back();
                // Fragments of one format that Qt keeps apart are one item.
                if (lineHasItem && last && last->Text && last->BlockNo == blockNo
                    && last->Pos + last->Len == base + runStart && last->Format == format)
                    last->Len += end - runStart;
                else
                    add(base + runStart, end - runStart, true, format);
            };
            // Line separators come from rvioBR items. Each one ends a line within the block and
            // belongs to no span.
            for (int i = 0; i < text.size(); ++i) {
                if (text[i] != QChar::LineSeparator)
                    continue;
                flush(i);
                // A separator with nothing before it on its line marks an empty text item, placed
                // at the separator.
                if (!lineHasItem)
                    add(base + i, 0, true, format);  // an empty line
                runStart = i + 1;
                lineStart = true;
                lineHasItem = false;
            }
            flush(int(text.size()));
            lastFormat = format;
        }
        // A block, or its last line, with no characters gets an empty item at the block end, in
        // the format last seen. Example: block text "ab" + U+2028 gives the span "ab" and then an
        // empty span for the second line.
        if (!lineHasItem)
            add(b.position() + b.length() - 1, 0, true, lastFormat);
    }
    return spans_;
}

int TRichTextEdit::ItemCount() const
{
    return int(Spans().size());
}

int TRichTextEdit::GetItemStyle(int itemNo) const
{
    const auto& spans = Spans();
    if (itemNo < 0 || itemNo >= int(spans.size()))
        return 0;
    const Span& s = spans[itemNo];
    // A kept item's style is read from keptItems_. An index out of range yields a default item,
    // and so style 0.
    return s.Text ? StyleOf(s.Format) : keptItems_.value(s.Format.intProperty(rvprop::KeptItem)).StyleNo;
}

std::optional<QString> TRichTextEdit::GetItemTag(int itemNo) const
{
    const auto& spans = Spans();
    if (itemNo < 0 || itemNo >= int(spans.size()))
        return std::nullopt;
    const Span& s = spans[itemNo];
    return s.Text ? TagOf(s.Format) : keptItems_.value(s.Format.intProperty(rvprop::KeptItem)).Tag;
}

QString TRichTextEdit::GetItemText(int itemNo) const
{
    const auto& spans = Spans();
    if (itemNo < 0 || itemNo >= int(spans.size()) || !spans[itemNo].Text)
        return {};
    const Span& s = spans[itemNo];
    // The text is cut from the block holding the span, at the span's offset within that block.
    const QTextBlock b = document()->findBlock(s.Pos);
    return b.text().mid(s.Pos - b.position(), s.Len);
}

int TRichTextEdit::GetItemPara(int itemNo) const
{
    const auto& spans = Spans();
    if (itemNo < 0 || itemNo >= int(spans.size()))
        return 0;
    // The paragraph number lives on the block format, set by ApplyParaLook.
    return document()->findBlock(spans[itemNo].Pos).blockFormat().intProperty(rvprop::ParaNo);
}

int TRichTextEdit::GetOffsBeforeItem(int) const
{
    // Every item starts at offset 0.
    return 0;
}

int TRichTextEdit::GetOffsAfterItem(int itemNo) const
{
    const auto& spans = Spans();
    if (itemNo < 0 || itemNo >= int(spans.size()))
        return 0;
    // The offset after an item is its length: its characters for text, and 1 for a kept item.
    return spans[itemNo].Len;
}

int TRichTextEdit::ItemAtPosition(int pos) const
{
    const auto& spans = Spans();
    // Finds the first span that ends at or after pos, so a boundary position belongs to the
    // earlier item. Example: with spans [0,3) and [3,5), pos 3 gives item 0.
    auto it = std::lower_bound(spans.begin(), spans.end(), pos,
                               [](const Span& s, int p) { return s.Pos + s.Len < p; });
    if (it == spans.end())
        return spans.empty() ? -1 : int(spans.size()) - 1;
    return int(it - spans.begin());
}

int TRichTextEdit::PositionOf(int itemNo, int offs) const
{
    const auto& spans = Spans();
    if (spans.empty())
        return 0;
    // Both the item and the offset are clamped into range, so any arguments give a valid document
    // position.
    itemNo = std::clamp(itemNo, 0, int(spans.size()) - 1);
    const Span& s = spans[itemNo];
    return s.Pos + std::clamp(offs, 0, s.Len);
}

int TRichTextEdit::GetItemAt(const QPoint& viewportPos) const
{
    // Viewport coordinates are turned into document coordinates by adding the scroll offsets.
    const QPointF p(viewportPos.x() + horizontalScrollBar()->value(),
                    viewportPos.y() + verticalScrollBar()->value());
    // ExactHit makes a point outside any text give -1 instead of the nearest position.
    const int hit = document()->documentLayout()->hitTest(p, Qt::ExactHit);
    if (hit < 0)
        return -1;
    const QTextBlock block = document()->findBlock(hit);
    const QTextLayout* layout = block.layout();
    if (!layout)
        return -1;
    const QPointF local = p - layout->position();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (!line.naturalTextRect().contains(local))
            continue;
        // CursorOnCharacter gives the character under the point, not the nearer cursor gap.
        const int charPos = block.position() + line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        const auto& spans = Spans();
        // The scan goes forward because ItemAtPosition returns the earlier item at a boundary.
        // Empty spans never match. Example: with spans [0,3) and [3,5), charPos 3 starts at item 0
        // and returns item 1.
        for (int n = ItemAtPosition(charPos); n >= 0 && n < int(spans.size()); ++n) {
            if (spans[n].Pos > charPos)
                break;
            if (charPos < spans[n].Pos + spans[n].Len)
                return n;
        }
        return -1;
    }
    return -1;
}

TRVSelection TRichTextEdit::GetSelectionBounds() const
{
    const QTextCursor c = textCursor();
    TRVSelection s;
    // With no items, both ends stay at -1.
    if (Spans().empty())
        return s;
    const int a = c.selectionStart(), b = c.selectionEnd();
    s.StartItem = ItemAtPosition(a);
    // spans_ has just been filled by the Spans() call above.
    s.StartOffs = a - spans_[s.StartItem].Pos;
    s.EndItem = ItemAtPosition(b);
    s.EndOffs = b - spans_[s.EndItem].Pos;
    // A position inside a non-text item's character is after it.
    s.StartOffs = std::clamp(s.StartOffs, 0, spans_[s.StartItem].Len);
    s.EndOffs = std::clamp(s.EndOffs, 0, spans_[s.EndItem].Len);
    return s;
}

void TRichTextEdit::SetSelectionBounds(int startItem, int startOffs, int endItem, int endOffs)
{
    QTextCursor c = textCursor();
    c.setPosition(PositionOf(startItem, startOffs));
    c.setPosition(PositionOf(endItem, endOffs), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void TRichTextEdit::Deselect()
{
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
}

int TRichTextEdit::CurItemNo() const
{
    return ItemAtPosition(textCursor().position());
}

int TRichTextEdit::OffsetInCurItem() const
{
    const int item = CurItemNo();
    // The offset is counted from the start of the item under the caret.
    return item < 0 ? 0 : textCursor().position() - spans_[item].Pos;
}

int TRichTextEdit::CurTextStyleNo() const
{
    return StyleOf(currentCharFormat());
}

void TRichTextEdit::SetCurTextStyleNo(int styleNo)
{
    // This sets the style of the next typed text, with no tag and no hint.
    setCurrentCharFormat(CharFormatFor(styleNo, std::nullopt, {}));
}

int TRichTextEdit::CurParaStyleNo() const
{
    return textCursor().blockFormat().intProperty(rvprop::ParaNo);
}

int TRichTextEdit::PictureAtCaret() const
{
    // A position holds a picture only when its character is a replacement character whose kept
    // item has a picture style. The result is that item's index in keptItems_.
    const auto pictureAt = [this](int pos) {
        if (pos < 0 || pos >= document()->characterCount() - 1
            || document()->characterAt(pos) != QChar::ObjectReplacementCharacter)
            return -1;
        QTextCursor probe(document());
        probe.setPosition(pos + 1);  // the format of the character before
        const QTextCharFormat format = probe.charFormat();
        if (!format.hasProperty(rvprop::KeptItem))
            return -1;
        const int kept = format.intProperty(rvprop::KeptItem);
        const int style = keptItems_.value(kept).StyleNo;
        return style == rvsPicture || style == rvsHotPicture ? kept : -1;
    };
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return cursor.selectionEnd() - cursor.selectionStart() == 1 ? pictureAt(cursor.selectionStart()) : -1;
    // The picture just after the caret is preferred; otherwise the one just before it is used.
    const int after = pictureAt(cursor.position());
    return after >= 0 ? after : pictureAt(cursor.position() - 1);
}

QString TRichTextEdit::PictureAltText(int picture) const
{
    return keptItems_.value(picture).Extra.Alt;
}

void TRichTextEdit::SetPictureAltText(int picture, const QString& text)
{
    // An index out of range or an unchanged text leaves the modified flag alone.
    if (picture < 0 || picture >= keptItems_.size() || keptItems_[picture].Extra.Alt == text)
        return;
    keptItems_[picture].Extra.Alt = text;
    document()->setModified(true);
    if (!quiet_)
        emit Changed();
}

// ---- the model ----

void TRichTextEdit::InsertItems(QTextCursor& cursor, const QList<TRVItem>& items, bool intoCurrent)
{
    // The first item joins the block the cursor is in, so no empty paragraph is left before it.
    bool first = true;
    for (const TRVItem& item : items) {
        QTextCharFormat cf;
        if (item.IsText()) {
            cf = CharFormatFor(item.StyleNo, item.Tag, item.Hint);
        } else {
            // The index is the item's position in keptItems_. The replacement character refers to
            // it by that number through KeptItem.
            const int index = int(keptItems_.size());
            keptItems_.append(item);
            // A kept item that is not a picture gets a plain format carrying only its index.
            if (item.StyleNo == rvsPicture || item.StyleNo == rvsHotPicture)
                cf = PictureFormat(item);
            cf.setProperty(rvprop::KeptItem, index);
        }
        // Only an item with neither rvioSameAsPrev nor rvioBR starts a new block.
        const bool opensParagraph = !item.SameAsPrev() && !(item.Options & rvioBR);
        QTextBlockFormat bf;
        ApplyParaLook(bf, item.ParaNo);
        if (item.Options & rvioPageBreakBefore)
            bf.setProperty(rvprop::PageBreak, true);
        // A break line is drawn as a horizontal ruler across the whole width of its block.
        if (item.StyleNo == rvsBreak)
            bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                           QTextLength(QTextLength::PercentageLength, 100));
        // On load, the current empty block takes the first item's formats. When pasting, the first
        // item joins the caret's paragraph and keeps that paragraph's formats.
        if (first) {
            if (!intoCurrent) {
                cursor.setBlockFormat(bf);
                cursor.setBlockCharFormat(cf);
            }
        } else if (opensParagraph) {
            cursor.insertBlock(bf, cf);
        } else if (item.Options & rvioBR) {
            // A line break within a paragraph is a U+2028 character. Spans() reads it back as a
            // line start.
            cursor.insertText(QString(QChar::LineSeparator), cf);
        }
        if (item.IsText())
            cursor.insertText(ItemTextForQt(item.Text), cf);
        else
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), cf);
        first = false;
    }
}

QTextCharFormat TRichTextEdit::PictureFormat(const TRVItem& item)
{
    // The header, which includes the picture's size, is filled in by the decoder.
    TPictureHeader header;
    // The late callback must change the very format that pictures_->Add returns below. A shared
    // pointer lets the callback see that format, even though it is assigned after
    // DecodePictureSoon returns.
    auto format = std::make_shared<QTextCharFormat>();
    const std::optional<TDecodedPicture> decoded =
        DecodePictureSoon(this, item.Data, header, [this, format](const TDecodedPicture& late) {
            const bool shown = !late.Picture.isNull();
            if (!(shown ? pictures_->Show(*format, late.Picture) : pictures_->Refuse(*format)))
                return; // no longer in the text
            // A refused picture takes no room any more.
            document()->markContentsDirty(0, document()->characterCount());
            viewport()->update();
            if (!shown)
                emit PictureRefused(PictureRefusalWords(late.Refusal));
        });
    // A picture refused at once gets an empty format. InsertItems still adds its KeptItem index to
    // it.
    if (decoded && decoded->Picture.isNull()) {
        emit PictureRefused(PictureRefusalWords(decoded->Refusal));
        return {};
    }
    // A large picture holds its place at its header's size until it comes,
    // so that the text is laid out once.
    *format = pictures_->Add(decoded ? decoded->Picture : QImage(), header.Size, item.Extra.Width, item.Extra.Height);
    return *format;
}

void TRichTextEdit::LoadDocument(const TRichTextDocument& source)
{
    // quiet_ is a counter, so nested rebuilds only become loud again when the outermost one ends.
    ++quiet_;
    QTextDocument* doc = document();
    keptItems_.clear();
    pictures_->Clear();
    loadRefusal_.reset();
    // Decided before the text comes in, which lays it out.
    const QTextOption::WrapMode wrap =
        HasLongRun(source.Items) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != wrap)
        setWordWrapMode(wrap);
    // With undo off, the load cannot be undone, and the old undo history is dropped.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    if (source.Items.isEmpty()) {
        // What is typed into an empty editor is normal text in the first
        // paragraph style.
        QTextBlockFormat bf;
        ApplyParaLook(bf, 0);
        cursor.setBlockFormat(bf);
        cursor.setBlockCharFormat(CharFormatFor(0, std::nullopt, {}));
    }
    // With intoCurrent false, the first item's formats replace those of the cleared document's
    // only block.
    InsertItems(cursor, source.Items, false);
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
    // A freshly loaded document counts as unmodified.
    doc->setModified(false);
    spansValid_ = false;
    // The caret goes to the start of the document.
    setTextCursor(QTextCursor(doc));
    --quiet_;
}

TRichTextDocument TRichTextEdit::GetDocument() const
{
    // The output shares the editor's sheet pointer, so the sheet must outlive it.
    TRichTextDocument out(style_);
    out.RVFOptions = rvfOptions_;
    const auto& spans = Spans();
    out.Items.reserve(qsizetype(spans.size()));
    QTextBlock block = document()->begin();
    int blockNo = 0;
    // A paragraph's text is made once: a paragraph of thousands of items
    // (a long navigation bar) would otherwise make it once an item.
    QString blockText = block.text();
    for (const Span& s : spans) {
        // Spans come in block order, so the block only ever moves forward.
        while (blockNo < s.BlockNo) {
            block = block.next();
            ++blockNo;
            blockText = block.text();
        }
        TRVItem item;
        if (s.Text) {
            item.StyleNo = StyleOf(s.Format);
            item.Tag = TagOf(s.Format);
            item.Hint = s.Format.stringProperty(rvprop::Hint);
            item.Text = blockText.mid(s.Pos - block.position(), s.Len);
        } else {
            // A kept item is copied whole. Its paragraph options are cleared except rvioUnicode
            // and are worked out again below from the item's place in the text.
            item = keptItems_.value(s.Format.intProperty(rvprop::KeptItem));
            item.Options = TRVItemOptions(item.Options & rvioUnicode);
        }
        const QTextBlockFormat bf = block.blockFormat();
        item.ParaNo = bf.intProperty(rvprop::ParaNo);
        // A page break is only restored on an item that opens a paragraph.
        if (s.ParaStart) {
            if (bf.boolProperty(rvprop::PageBreak))
                item.SetPageBreakBefore(true);
        } else if (s.LineStart) {
            item.SetBR(true);
        } else {
            item.SetSameAsPrev(true);
        }
        out.Items.append(std::move(item));
    }
    // The selection is only recorded when there is one; otherwise it keeps its default of -1.
    if (textCursor().hasSelection())
        out.Selection = GetSelectionBounds();
    return out;
}

void TRichTextEdit::Clear()
{
    // An empty document loads as one empty paragraph in style 0 and paragraph style 0.
    LoadDocument(TRichTextDocument(style_));
}

void TRichTextEdit::Format()
{
    ++quiet_;
    // A restyle after a sheet change is not an edit, so the modified flag is put back afterwards.
    const bool modified = document()->isModified();
    const QTextCursor saved = textCursor();
    // With undo off, the restyle cannot be undone. This also drops the undo history.
    document()->setUndoRedoEnabled(false);
    QTextCursor c(document());
    c.beginEditBlock();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        ApplyParaLook(bf, bf.intProperty(rvprop::ParaNo));
        // Only what changes is set: each change lays the paragraph out
        // again, and a long one (a navigation bar) takes a while.
        c.setPosition(b.position());
        if (bf != b.blockFormat())
            c.setBlockFormat(bf);
        const QTextCharFormat bcf = b.charFormat();
        if (const QTextCharFormat restyled = RestyledFormat(bcf, StyleOf(bcf)); restyled != bcf)
            c.setBlockCharFormat(restyled);
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // Kept items keep their own formats, for example a picture's image format.
            if (!frag.isValid() || frag.charFormat().hasProperty(rvprop::KeptItem))
                continue;
            const QTextCharFormat old = frag.charFormat();
            // The format is rebuilt keeping the tag in all cases, unlike RestyledFormat. Only
            // fragments whose format really changes are touched.
            QTextCharFormat f = CharFormatFor(StyleOf(old), TagOf(old), old.stringProperty(rvprop::Hint));
            if (f == old)
                continue;
            c.setPosition(frag.position());
            c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(f);
        }
    }
    c.endEditBlock();
    document()->setUndoRedoEnabled(true);
    document()->setModified(modified);
    // The saved cursor puts back the caret and the selection.
    setTextCursor(saved);
    --quiet_;
}

bool TRichTextEdit::SaveRVFToStream(TStream& stream, bool selectionOnly) const
{
    // The whole text is converted to items even when only the selection is written.
    TRichTextDocument doc = GetDocument();
    return doc.SaveRVFToStream(stream, selectionOnly);
}

bool TRichTextEdit::LoadRVFFromStream(TStream& stream)
{
    TRichTextDocument doc(style_);
    doc.RVFOptions = rvfOptions_;
    // The read stops one item past the limit: the work it does is bounded.
    if (limits_.Items > 0)
        doc.ItemCeiling = int(std::min<qint64>(limits_.Items, INT_MAX - 1));
    // The bytes left in the stream count as the document's size for the byte limit.
    const qint64 bytes = qint64(stream.GetSize()) - qint64(stream.GetPosition());
    // Without a sheet nothing is read, and the empty document is loaded.
    const bool ok = style_ ? doc.LoadRVFFromStream(stream) : false;
    // A document over a limit is not shown. The editor is emptied and the refusal is stored in
    // loadRefusal_.
    if (std::optional<TTextExcess> excess = ExcessOf(doc, bytes)) {
        Clear();
        loadRefusal_ = excess;
        return false;
    }
    // A read that fails partway still shows what was read, and returns false.
    LoadDocument(doc);
    return ok;
}

// ---- editing ----

bool TRichTextEdit::InsertText(const QString& text)
{
    QTextCursor c = textCursor();
    // Typed text takes the current character format.
    if (!InsertChecked(c, text, currentCharFormat(), TTextExcess::teTyping))
        return false;
    setTextCursor(c);
    // The table is cleared at once: inside an undo group, Qt reports the change only when the
    // group ends.
    spansValid_ = false;
    return true;
}

template <typename F>
void TRichTextEdit::RestyleSelection(F newStyle)
{
    QTextCursor tc = textCursor();
    if (!tc.hasSelection()) {
        // Without a selection, the next typed text is restyled. An empty paragraph also gets a new
        // block character format, so its empty item takes the style too.
        const QTextCharFormat f = CharFormatFor(newStyle(CurTextStyleNo()), std::nullopt, {});
        if (tc.block().length() == 1)
            tc.setBlockCharFormat(f);  // the empty paragraph's own item
        setCurrentCharFormat(f);
        spansValid_ = false;
        return;
    }
    // A style given to part of an item splits it in up to three.
    TTextSize split;
    // Restyling part of an item can add at most two items, so that is what is checked.
    split.Items = 2;
    if (!MayAdd(split, TTextExcess::teStyle))
        return;
    const int a = tc.selectionStart(), b = tc.selectionEnd();
    const std::vector<Span> spans = Spans();  // a copy: the edits below invalidate it
    QTextCursor c(document());
    c.beginEditBlock();
    for (const Span& s : spans) {
        // Spans are in position order, so the first span past the selection ends the loop.
        if (s.Pos > b)
            break;
        // Kept items have no text style to change.
        if (!s.Text)
            continue;
        if (s.Len == 0) {
            // An empty item holds its format in the block character format, so it is restyled
            // there. This is done only when it opens a paragraph at or after the selection start.
            if (s.Pos >= a && s.ParaStart) {
                c.setPosition(s.Pos);
                c.setBlockCharFormat(RestyledFormat(s.Format, newStyle(StyleOf(s.Format))));
            }
            continue;
        }
        // Only the part inside the selection is restyled. Example: a span at 10 of length 5 with
        // the selection 12 to 20 gives 12 to 15.
        const int from = std::max(a, s.Pos), to = std::min(b, s.Pos + s.Len);
        if (from >= to)
            continue;
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        c.setCharFormat(RestyledFormat(s.Format, newStyle(StyleOf(s.Format))));
    }
    c.endEditBlock();
    spansValid_ = false;
}

void TRichTextEdit::ApplyTextStyle(int styleNo)
{
    RestyleSelection([styleNo](int) { return styleNo; });
}

int TRichTextEdit::ConvertStyle(int styleNo, int)
{
    // Every style maps to itself here, and the user code is not looked at.
    return styleNo;
}

void TRichTextEdit::ApplyStyleConversion(int userCode)
{
    RestyleSelection([this, userCode](int styleNo) { return ConvertStyle(styleNo, userCode); });
}

void TRichTextEdit::ApplyParaStyle(int paraNo)
{
    const QTextCursor tc = textCursor();
    // The loop runs from the block holding the selection start to the block holding its end, both
    // included. Without a selection, only the caret's block is changed.
    const QTextBlock last = document()->findBlock(tc.selectionEnd());
    QTextCursor c(document());
    c.beginEditBlock();
    for (QTextBlock b = document()->findBlock(tc.selectionStart()); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        ApplyParaLook(bf, paraNo);
        c.setPosition(b.position());
        // ApplyParaLook also stores paraNo, so GetItemPara and GetDocument read back the new
        // number.
        c.setBlockFormat(bf);
        if (b == last)
            break;
    }
    c.endEditBlock();
}

void TRichTextEdit::SetItemTagEd(int itemNo, const std::optional<QString>& tag)
{
    const auto& spans = Spans();
    if (itemNo < 0 || itemNo >= int(spans.size()) || !spans[itemNo].Text)
        return;
    // The span is copied because the edits below mark the table stale.
    const Span s = spans[itemNo];
    QTextCharFormat f = s.Format;
    if (tag)
        f.setProperty(rvprop::Tag, *tag);
    else
        f.clearProperty(rvprop::Tag);
    QTextCursor c(document());
    c.setPosition(s.Pos);
    // Only an empty item that opens a paragraph holds its format in the block character format. An
    // empty line item only marks the table stale.
    if (s.Len == 0) {
        if (s.ParaStart)
            c.setBlockCharFormat(f);
        spansValid_ = false;
        return;
    }
    c.setPosition(s.Pos + s.Len, QTextCursor::KeepAnchor);
    c.setCharFormat(f);
    spansValid_ = false;
}

// Qt tells of changes made inside an undo group only when the group ends,
// so the editor's own edits above drop the item table themselves: the next
// edit of the same group must see the items as they are now.
void TRichTextEdit::BeginUndoGroup()
{
    // A temporary cursor opens an edit block on the document. Qt keeps grouping edits into one
    // undo step until a matching EndUndoGroup call.
    QTextCursor(document()).beginEditBlock();
}

void TRichTextEdit::EndUndoGroup()
{
    QTextCursor(document()).endEditBlock();
}

bool TRichTextEdit::UndoAvailable() const
{
    return document()->isUndoAvailable();
}

bool TRichTextEdit::RedoAvailable() const
{
    return document()->isRedoAvailable();
}

void TRichTextEdit::ClearUndo()
{
    document()->clearUndoRedoStacks();
}

bool TRichTextEdit::Modified() const
{
    return document()->isModified();
}

void TRichTextEdit::SetModified(bool value)
{
    document()->setModified(value);
}

// ---- clipboard ----

QMimeData* TRichTextEdit::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    // selectedText ends paragraphs with U+2029 and keeps U+2028. Both become newlines. Replacement
    // characters are dropped, so pictures leave no trace in the plain text.
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    text.remove(QChar::ObjectReplacementCharacter);
    data->setText(text);
    TMemoryStream rvf;
    // The RVF form of the selection is offered next to the plain text, but only when writing it
    // succeeds.
    if (SaveRVFToStream(rvf, true))
        data->setData(QString::fromLatin1(kRVFClipboardFormat),
                      QByteArray(reinterpret_cast<const char*>(rvf.Memory()), qsizetype(rvf.GetSize())));
    return data;
}

bool TRichTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // RVF data can always be pasted, whatever else the clipboard holds.
    if (source->hasFormat(QString::fromLatin1(kRVFClipboardFormat)))
        return true;
    // Plain text is accepted only when the clipboard holds no URLs and no image.
    return source->hasText() && !source->hasUrls() && !source->hasImage();
}

void TRichTextEdit::insertFromMimeData(const QMimeData* source)
{
    const QString rvfFormat = QString::fromLatin1(kRVFClipboardFormat);
    QTextCursor c = textCursor();
    // RVF is pasted only when the editor accepts it and has a sheet to read its styles with.
    if (acceptRVFPaste_ && style_ && source->hasFormat(rvfFormat)) {
        const QByteArray bytes = source->data(rvfFormat);
        // More than the whole text may take is not even read.
        TTextSize added;
        added.Bytes = bytes.size();
        // When the RVF alone is bigger than the byte limit, MayAdd is called only to emit the
        // refusal. After.Bytes is then surely over the limit.
        if (limits_.Bytes > 0 && added.Bytes > limits_.Bytes) {
            MayAdd(added, TTextExcess::tePaste);
            return;
        }
        TRichTextDocument pasted(style_);
        pasted.RVFOptions = rvfOptions_;
        // The read stops soon after passing the item limit, so the work it does is bounded.
        if (limits_.Items > 0)
            pasted.ItemCeiling = int(std::min<qint64>(limits_.Items, INT_MAX - 1));
        TMemoryStream stream;
        stream.WriteBuffer(bytes.constData(), bytes.size());
        stream.SetPosition(0);
        const bool read = pasted.LoadRVFFromStream(stream);
        // A read cut short by the ceiling still holds more items than allowed, and is refused with
        // its item count.
        if (limits_.Items > 0 && pasted.ItemCount() > limits_.Items) {
            added.Items = pasted.ItemCount();
            MayAdd(added, TTextExcess::tePaste);
            return;
        }
        // A paste that does not read (styles of another sheet) pastes the
        // text instead.
        if (read && !pasted.Items.isEmpty()) {
            // The clipboard size stands for the bytes the paste adds.
            TTextSize items = SizeOfDocument(pasted, bytes.size());
            // The first paragraph goes on the caret's line.
            items.Lines = std::max<qint64>(0, items.Lines - 1);
            if (!MayAdd(items, TTextExcess::tePaste))
                return;
            if (HasLongRun(pasted.Items))
                FitWrapMode(true);
            c.beginEditBlock();
            c.removeSelectedText();
            // With intoCurrent true, the first pasted item continues the caret's paragraph.
            InsertItems(c, pasted.Items, true);
            c.endEditBlock();
            setTextCursor(c);
            return;
        }
    }
    // This fallback also runs when the RVF could not be read or held no items.
    if (source->hasText() && !source->hasUrls() && !source->hasImage()) {
        c.beginEditBlock();
        // The plain text takes the caret's current format, as typed text does.
        const bool pasted = InsertChecked(c, source->text(), currentCharFormat(), TTextExcess::tePaste);
        c.endEditBlock();
        if (pasted)
            setTextCursor(c);
    }
}

void TRichTextEdit::CopyDef()
{
    // Copy and cut do nothing without a selection.
    if (textCursor().hasSelection())
        copy();
}

void TRichTextEdit::CutDef()
{
    if (textCursor().hasSelection())
        cut();
}

bool TRichTextEdit::CanPaste() const
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && canInsertFromMimeData(data);
}

bool TRichTextEdit::CanPasteRVF() const
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasFormat(QString::fromLatin1(kRVFClipboardFormat));
}

void TRichTextEdit::Paste()
{
    if (const QMimeData* data = QApplication::clipboard()->mimeData())
        insertFromMimeData(data);
}

void TRichTextEdit::PasteRVF()
{
    // Paste already prefers RVF when the clipboard holds it.
    Paste();
}

void TRichTextEdit::PasteText()
{
    // RVF on the clipboard is ignored here; only its plain text is pasted.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    QTextCursor c = textCursor();
    if (InsertChecked(c, data->text(), currentCharFormat(), TTextExcess::tePaste))
        setTextCursor(c);
}

// ---- layout ----

int TRichTextEdit::DocumentHeightAt(int width)
{
    // A width below 1 is raised to 1. The document is laid out again only when the width changes.
    width = std::max(width, 1);
    if (wrapWidth_ != width) {
        wrapWidth_ = width;
        setLineWrapColumnOrWidth(width);  // lays the document out at once
    }
    return DocumentHeight();
}

int TRichTextEdit::DocumentHeight() const
{
    // The height is rounded up, so a fractional last line is never cut off.
    return int(std::ceil(document()->documentLayout()->documentSize().height()));
}

void TRichTextEdit::resizeEvent(QResizeEvent* event)
{
    // The text is wrapped at the new viewport width before the base class handles the resize.
    DocumentHeightAt(viewport()->width());
    QTextEdit::resizeEvent(event);
}

// ---- keys and links ----

void TRichTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // When the owner does not want soft returns, Shift+Enter is ignored, so the event goes on to
    // the parent.
    if (doNotWantShiftReturns_ && enter && (event->modifiers() & Qt::ShiftModifier)) {
        event->ignore();
        return;
    }
    // A key that would bring the text past a limit types nothing.
    if (!isReadOnly()) {
        const QString text = event->text();
        // Shortcuts with Ctrl, Alt or Meta add no text and are not measured.
        const bool commands = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        TTextSize added;
        if (enter && !commands) {
            // Enter adds one line and one item, with one item's byte allowance.
            added.Lines = added.Items = 1;
            added.Bytes = kItemBytes;
        } else if (!commands && !text.isEmpty() && text.front().isPrint()) {
            added = SizeOfText(text, currentCharFormat());
        }
        // A refused key is accepted, so it is neither typed nor passed to the parent.
        if ((added.Lines > 0 || added.Characters > 0) && !MayAdd(added, TTextExcess::teTyping)) {
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void TRichTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text is checked. When it is refused, the preedit is given again with no
    // commit, so the composition stays.
    if (!isReadOnly() && !event->commitString().isEmpty()
        && !MayAdd(SizeOfText(event->commitString(), currentCharFormat()), TTextExcess::teTyping)) {
        // What is being composed stays; nothing is committed.
        QInputMethodEvent composing(event->preeditString(), event->attributes());
        QTextEdit::inputMethodEvent(&composing);
        return;
    }
    QTextEdit::inputMethodEvent(event);
}

void TRichTextEdit::mousePressEvent(QMouseEvent* event)
{
    // The press is forgotten first, so a press that missed a link can never trigger a Jump on
    // release.
    pressedItem_ = -1;
    // Links work only in read-only mode, on a left click over an item whose style has Jump set.
    if (isReadOnly() && event->button() == Qt::LeftButton) {
        const int item = GetItemAt(event->position().toPoint());
        if (item >= 0 && IsJumpStyle(GetItemStyle(item)))
            pressedItem_ = item;
    }
    QTextEdit::mousePressEvent(event);
}

void TRichTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = pressedItem_;
    pressedItem_ = -1;
    QTextEdit::mouseReleaseEvent(event);
    // Jump fires only when the release lands on the same item as the press, so dragging off a link
    // cancels it.
    if (pressed >= 0 && isReadOnly() && event->button() == Qt::LeftButton
        && GetItemAt(event->position().toPoint()) == pressed)
        emit Jump(pressed);
}

void TRichTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    // In read-only mode the pointer becomes a hand over link items and an arrow elsewhere.
    if (isReadOnly()) {
        const int item = GetItemAt(event->position().toPoint());
        if (item >= 0 && IsJumpStyle(GetItemStyle(item)))
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->setCursor(Qt::ArrowCursor);
    }
}

} // namespace kavro
