// RVF writer: the records of a document, or of its selection.
#include "platform/richtext/RichTextDocument.h"

#include "platform/richtext/RVFHelpers.h"

#include <QtEndian>

#include <exception>

namespace kavro {

namespace {

// Decimal text of a number; every numeric field of a header line is built with it.
QByteArray Num(qint64 v)
{
    return QByteArray::number(v);
}

// Wraps a field in double quotes and doubles each quote inside it, so a"b is written as "a""b".
QByteArray Quoted(const QByteArray& s)
{
    QByteArray q = s;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// Header fields are single lines.
QByteArray OneLine(QByteArray s)
{
    // Removes CR, LF and NUL, so a name or hint can never end its header line early.
    s.replace('\r', "").replace('\n', "").replace('\0', "");
    return s;
}

// An item as it is written: text without the characters that would end its
// line early. A paragraph separator inside a text is a paragraph break, so
// the text is cut there and each further piece opens a paragraph.
struct Piece {
    TRVItem Item;
    bool Alone = false;  // a text cut by the selection: a record of its own
};

// Non-text items go through whole. A text loses its NULs, and its CR and LF too unless it is
// Unicode, and is then split at kRVFUnicodeLineEnd. For example "ab", separator, "cd" gives two
// pieces, "ab" and "cd". An empty text still gives one empty piece, and a trailing separator gives
// an empty last piece.
void AddPieces(QList<Piece>& out, const TRVItem& item, bool alone)
{
    if (!item.IsText()) {
        out.append({item, alone});
        return;
    }
    QString text = item.Text;
    text.remove(QChar(0));
    if (!(item.Options & rvioUnicode))
        text.remove(QChar('\r')).remove(QChar('\n'));
    const QStringList parts = text.split(QChar(kRVFUnicodeLineEnd));
    for (qsizetype k = 0; k < parts.size(); ++k) {
        Piece p{item, alone};
        p.Item.Text = parts[k];
        // Each later piece starts a new paragraph. It drops the checkpoint and the
        // same-as-previous, line-break and page-break flags, which belong only to the first piece.
        if (k > 0) {
            p.Item.Checkpoint.reset();
            p.Item.Options = TRVItemOptions(p.Item.Options & ~(rvioSameAsPrev | rvioBR | rvioPageBreakBefore));
        }
        out.append(std::move(p));
    }
}

// An absent tag and an empty tag compare equal when pieces are merged.
QString TagText(const std::optional<QString>& tag)
{
    return tag.value_or(QString());
}

// Writes the pieces as RVF records into one output buffer. Document writes the records and Flush
// must follow it, because bytes below the flush size stay in the buffer.
class Writer {
public:
    Writer(TRichTextDocument& doc, TStream& stream)
        : doc_(doc), s_(stream), options_(doc.RVFOptions), binary_(doc.RVFOptions & rvfoSaveBinary)
    {
    }

    void Document(const QList<Piece>& pieces)
    {
        // An empty piece list writes nothing at all, not even the version line.
        if (pieces.isEmpty())
            return;
        Line(Num(rvsVersionInfo) + ' ' + Num(kRVFVersionMajor) + ' ' + Num(kRVFVersionMinor));
        if (options_ & rvfoSaveBack)
            Line(Num(rvsBack) + " 0 0 0 0 0 " + Num(doc_.BackgroundStyle) + ' ' + Num(qint64(int32_t(doc_.Color))));
        if (options_ & rvfoSaveTextStyles)
            Section(rvfsubTextStyles, doc_.Style().Name.toUtf8(), EncodeTextStyles(doc_.Style().TextStyles));
        if (options_ & rvfoSaveParaStyles) {
            Section(rvfsubParaStyles, doc_.Style().Name.toUtf8(), EncodeParaStyles(doc_.Style().ParaStyles));
            // The list-style section always carries the same two-byte body.
            Section(rvfsubListStyles, doc_.Style().Name.toUtf8(), QByteArray("\x0E\x00", 2));
        }
        if (options_ & rvfoSaveLayout)
            Section(rvfsubLayout, QByteArray(), LayoutBody());
        if ((options_ & rvfoSaveDocProperties) && !doc_.DocProperties.isEmpty()) {
            // The header carries the property count, and exactly that many lines follow. Each line
            // has its NULs stripped and its line breaks encoded.
            Line(Num(rvsDocProperty) + ' ' + Num(doc_.DocProperties.size()) + " 0 0 0 0 " + Num(rvfsubDocProperties));
            for (const QString& p : doc_.DocProperties)
                Line(RVFEncodeLineBreaks(RVFTextTo8Bit(p).replace('\0', "")));
        }
        Items(pieces);
    }

private:
    // Bytes are gathered and handed to the stream in large pieces.
    void Write(const QByteArray& b)
    {
        buf_.append(b);
        // The buffer is handed on once it reaches kFlushSize (65536 bytes), so one write can leave
        // it larger than that.
        if (buf_.size() >= kFlushSize)
            Flush();
    }
    // fromRawData does not copy the bytes. This is enough only because Write appends them to buf_
    // before returning.
    void WriteRaw(const void* data, qsizetype n) { Write(QByteArray::fromRawData(static_cast<const char*>(data), n)); }

public:
    void Flush()
    {
        s_.WriteBuffer(buf_.constData(), buf_.size());
        buf_.clear();
    }

private:
    void Line(const QByteArray& b)
    {
        Write(b);
        Write(kRVFLineEnd);
    }
    void Body(const QByteArray& data)
    {
        // In binary mode a body is a 4-byte little-endian length followed by the raw bytes.
        // Otherwise it is a single text line.
        if (binary_) {
            uint32_t n = qToLittleEndian(uint32_t(data.size()));
            WriteRaw(&n, 4);
            Write(data);
        } else {
            Line(RVFStream2TextString(data));
        }
    }
    int BodyFormat(bool saved) const
    {
        return !saved ? rvfFormatNoBody : binary_ ? rvfFormatBinaryBody : rvfFormatHexBody;
    }
    void Section(int subKind, const QByteArray& firstLine, const QByteArray& body)
    {
        // The count 2 in the header covers the first line plus the body.
        Line(Num(rvsDocProperty) + " 2 0 0 " + Num(BodyFormat(true)) + " 0 " + Num(subKind));
        Line(firstLine);
        Body(body);
    }
    QByteArray LayoutBody() const
    {
        // Six margins and widths, each a 4-byte little-endian int, 24 bytes in total.
        QByteArray b;
        for (int v : {doc_.Layout.LeftMargin, doc_.Layout.RightMargin, doc_.Layout.TopMargin,
                      doc_.Layout.BottomMargin, doc_.Layout.MinTextWidth, doc_.Layout.MaxTextWidth}) {
            int32_t le = qToLittleEndian(int32_t(v));
            b.append(reinterpret_cast<const char*>(&le), 4);
        }
        return b;
    }

    QByteArray TagField(const std::optional<QString>& tag) const
    {
        // "0" stands for no tag. An empty tag is written the same way as an absent one.
        if (!tag || tag->isEmpty())
            return "0";
        return Quoted(OneLine(RVFTagTo8Bit(*tag)));
    }
    QByteArray TextStyleField(int styleNo) const
    {
        // A name is used only when style names are requested and the index is in range. Otherwise
        // the number is written, for example -1.
        if ((options_ & rvfoUseStyleNames) && styleNo >= 0 && styleNo < doc_.Style().TextStyles.size())
            return Quoted(OneLine(RVFTextTo8Bit(doc_.Style().TextStyles[styleNo].StyleName)));
        return Num(styleNo);
    }
    QByteArray ParaField(int paraNo) const
    {
        if ((options_ & rvfoUseStyleNames) && paraNo >= 0 && paraNo < doc_.Style().ParaStyles.size())
            return Quoted(OneLine(RVFTextTo8Bit(doc_.Style().ParaStyles[paraNo].StyleName)));
        return Num(paraNo);
    }
    // -1 in the paragraph field marks an item that continues the previous paragraph.
    static int ParaFieldOf(const TRVItem& item) { return item.SameAsPrev() ? -1 : item.ParaNo; }

    void Checkpoint(const TRVCheckpoint& cp)
    {
        // A checkpoint is its own two-line record, written just before the item it belongs to.
        Line(Num(rvsCheckpoint) + " 1 0 0 0 " + TagField(cp.Tag) + ' ' + Num(cp.RaiseEvent) + ' ' + Num(cp.Persistent));
        Line(OneLine(RVFTextTo8Bit(cp.Name)));
    }

    // Merging: items that each open a paragraph, in the same styles, with
    // the same options, tag and hint, and no checkpoint but on the first.
    static bool CanJoin(const Piece& first, const Piece& next)
    {
        const TRVItem& a = first.Item;
        const TRVItem& b = next.Item;
        // The start piece of a run is always text. Only the joined piece must also be text and
        // carry no checkpoint, so a checkpoint can only come before the whole record.
        return !first.Alone && !next.Alone && b.IsText() && !a.SameAsPrev() && !b.SameAsPrev()
            && a.StyleNo == b.StyleNo && a.ParaNo == b.ParaNo
            && (a.Options & kRVFSavedOptionBits) == (b.Options & kRVFSavedOptionBits) && TagText(a.Tag) == TagText(b.Tag)
            && a.Hint == b.Hint && !b.Checkpoint;
    }

    // The header comes from the first piece, and count is the number of text lines that follow.
    // Every piece in the range shares that header's style, paragraph, options and tag.
    void TextRecord(const QList<Piece>& pieces, qsizetype from, qsizetype count)
    {
        const TRVItem& first = pieces[from].Item;
        if (first.Checkpoint)
            Checkpoint(*first.Checkpoint);
        bool unicode = first.Options & rvioUnicode;
        // Unicode text written in text mode uses the hex Unicode format. Any other case is marked
        // rvfFormatBinary.
        int format = (!binary_ && unicode) ? rvfFormatUnicodeHex : rvfFormatBinary;
        QByteArray hint = first.Hint.isEmpty() ? QByteArray() : ' ' + Quoted(OneLine(RVFTextTo8Bit(first.Hint)));
        Line(TextStyleField(first.StyleNo) + ' ' + Num(count) + ' ' + ParaField(ParaFieldOf(first)) + ' '
             + Num(first.Options & kRVFSavedOptionBits) + ' ' + Num(format) + ' ' + TagField(first.Tag) + hint);
        for (qsizetype i = from; i < from + count; ++i) {
            const QString& text = pieces[i].Item.Text;
            if (!unicode) {
                // Non-Unicode text is converted to the style sheet's default code page, one line
                // per piece.
                Line(RVFToCodePage(text, doc_.Style().DefCodePage));
                continue;
            }
            // UTF-16 little-endian at two bytes per code unit, so "ab" becomes 4 bytes.
            QByteArray le(text.size() * 2, Qt::Uninitialized);
            qToLittleEndian<char16_t>(text.utf16(), text.size(), le.data());
            if (binary_) {
                Write(le);
                // In binary mode each piece ends with this fixed two-byte terminator in place of
                // kRVFLineEnd.
                Write(QByteArray("\x29\x20", 2));
            } else {
                Line(RVEncodeString(le));
            }
        }
    }

    // Only values that differ from their defaults become name=value lines. The number of lines
    // then goes into the item's header count.
    QList<QByteArray> ExtraLines(const TRVItem& item) const
    {
        const TRVExtraProperties& e = item.Extra;
        QList<QByteArray> lines;
        auto num = [&](const char* name, qint64 v) { lines.append(QByteArray(name) + '=' + Num(v)); };
        auto str = [&](const char* name, const QString& v) { lines.append(QByteArray(name) + '=' + OneLine(RVFTextTo8Bit(v))); };
        if (e.VShift != 0) num("vshift", e.VShift);
        if (e.VShiftAbs) num("vshiftabs", 1);
        if (e.Width > 0) num("width", e.Width);
        if (e.Height > 0) num("height", e.Height);
        if (e.Transparent) {
            num("transparent", 1);
            num("tmode", e.TransparentMode);
            // The colour is written only for transparency mode 1.
            if (e.TransparentMode == 1)
                num("tcolor", qint64(int32_t(e.TransparentColor)));
        }
        if (e.MinHeightOnPage > 0) num("minheightonpage", e.MinHeightOnPage);
        if (e.Spacing != 1) num("spacing", e.Spacing);
        if (e.Resizable) num("resizable", 1);
        if (e.Unremovable) num("unremovable", 1);
        if (e.NoHtmlSize) num("nohtmlsize", 1);
        if (!item.Hint.isEmpty()) str("hint", item.Hint);
        if (!e.Alt.isEmpty()) str("alt", e.Alt);
        if (!e.FileName.isEmpty()) str("filename", e.FileName);
        return lines;
    }

    void ItemRecord(const TRVItem& item)
    {
        if (item.Checkpoint)
            Checkpoint(*item.Checkpoint);
        QByteArray head = Num(item.StyleNo);
        QByteArray para = ParaField(ParaFieldOf(item));
        QByteArray options = Num(item.Options & kRVFSavedOptionBits);
        QByteArray tag = TagField(item.Tag);
        auto header = [&](qsizetype count, int format, const QByteArray& tail) {
            Line(head + ' ' + Num(count) + ' ' + para + ' ' + options + ' ' + Num(format) + ' ' + tag + ' ' + tail);
        };
        // Breaks, pictures and components are built from their fields. Every other kind replays
        // its stored header tail and lines.
        switch (item.StyleNo) {
        case rvsBreak: {
            QList<QByteArray> extra = ExtraLines(item);
            // For a break, the count is the number of extra lines, and the header ends with
            // colour, style and width.
            header(extra.size(), BodyFormat(true),
                   Num(qint64(int32_t(item.BreakColor))) + ' ' + Num(item.BreakStyle) + ' ' + Num(item.BreakWidth));
            for (const QByteArray& l : extra)
                Line(l);
            break;
        }
        case rvsPicture:
        case rvsHotPicture:
        case rvsComponent: {
            // A component's body follows rvfoSaveControlsBody, and a picture's body follows
            // rvfoSavePicturesBody.
            bool body = (options_ & (item.StyleNo == rvsComponent ? rvfoSaveControlsBody : rvfoSavePicturesBody));
            QList<QByteArray> extra = ExtraLines(item);
            // The count includes the name line, plus the class name and body when a body is saved.
            // For example, two extra lines with a body give 5.
            header(extra.size() + (body ? 3 : 1), BodyFormat(body), Num(item.VAlign));
            Line(OneLine(item.Name));
            if (body)
                Line(OneLine(item.ClassName));
            for (const QByteArray& l : extra)
                Line(l);
            if (body)
                Body(item.Data);
            break;
        }
        default: {
            header(item.Lines.size(), item.LastLineBinary ? rvfFormatBinaryBody : 0, OneLine(item.HeaderTail));
            for (qsizetype i = 0; i < item.Lines.size(); ++i) {
                // Only the last stored line can be binary. It is written with a 4-byte length
                // prefix and no line end.
                if (i + 1 == item.Lines.size() && item.LastLineBinary) {
                    uint32_t n = qToLittleEndian(uint32_t(item.Lines[i].size()));
                    WriteRaw(&n, 4);
                    Write(item.Lines[i]);
                } else {
                    Line(OneLine(item.Lines[i]));
                }
            }
        }
        }
    }

    void Items(const QList<Piece>& pieces)
    {
        // Runs of joinable text pieces become one text record. For example T1, T2 (joinable), a
        // picture and T3 give records with counts 2, then the picture, then 1.
        qsizetype start = -1;  // first piece of the pending text record
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            // Each piece is compared with the run's first piece, not with the piece just before
            // it.
            if (start >= 0 && CanJoin(pieces[start], pieces[i]))
                continue;
            if (start >= 0)
                TextRecord(pieces, start, i - start);
            start = -1;
            if (pieces[i].Item.IsText())
                start = i;
            else
                ItemRecord(pieces[i].Item);
        }
        // A run still open at the end of the list is written here.
        if (start >= 0)
            TextRecord(pieces, start, pieces.size() - start);
    }

    static constexpr qsizetype kFlushSize = 1 << 16;
    TRichTextDocument& doc_;
    TStream& s_;
    TRVFOptions options_;
    bool binary_;
    QByteArray buf_;
};

int OffsetLimit(const TRVItem& item)
{
    // A non-text item has offsets 0 and 1: either it is wholly selected or it is not.
    return item.IsText() ? int(item.Text.size()) : 1;
}

QList<Piece> SelectionPieces(const TRichTextDocument& doc)
{
    QList<Piece> pieces;
    TRVSelection s = doc.Selection;
    if (s.IsEmpty())
        return pieces;
    // The selection may run backwards, so its start and end are swapped into document order.
    if (s.StartItem > s.EndItem || (s.StartItem == s.EndItem && s.StartOffs > s.EndOffs)) {
        std::swap(s.StartItem, s.EndItem);
        std::swap(s.StartOffs, s.EndOffs);
    }
    if (s.StartItem >= doc.ItemCount())
        return pieces;
    // The end is clamped to the last item, and a start past the end gives no pieces.
    s.EndItem = qMin(s.EndItem, doc.ItemCount() - 1);
    bool first = true;
    for (int i = s.StartItem; i <= s.EndItem; ++i) {
        TRVItem item = doc.Items[i];
        // Offsets are clamped into the item. For a 5-character text with StartOffs 7, from becomes
        // 5, and the item is skipped below.
        int from = i == s.StartItem ? qBound(0, s.StartOffs, OffsetLimit(item)) : 0;
        int to = i == s.EndItem ? qBound(0, s.EndOffs, OffsetLimit(item)) : OffsetLimit(item);
        // Items with nothing selected are skipped. An empty text item is still kept, so an empty
        // paragraph inside the selection survives.
        if (from >= to && !(item.IsText() && item.Text.isEmpty()))
            continue;
        bool cut = false;
        if (item.IsText()) {
            // A text cut on either side is marked Alone, so it is never merged with its
            // neighbours.
            cut = from > 0 || to < item.Text.size();
            item.Text = item.Text.mid(from, to - from);
        }
        if (first) {
            // The selection starts inside a list paragraph: its marker
            // comes along and the item continues it.
            int paraStart = doc.ParagraphStart(i);
            // The marker is taken from the paragraph's first item, and the selected item is marked
            // as continuing the marker's paragraph.
            if (paraStart < i && doc.Items[paraStart].StyleNo == rvsListMarker) {
                AddPieces(pieces, doc.Items[paraStart], false);
                item.SetSameAsPrev(true);
            } else if (from > 0) {
                // A selection that starts inside a text does not write that piece as a paragraph
                // start.
                item.SetSameAsPrev(true);
            }
            first = false;
        }
        AddPieces(pieces, item, cut);
    }
    return pieces;
}

} // namespace

bool TRichTextDocument::SaveRVFToStreamEx(TStream& stream, TRVFSaveScope scope)
{
    // Any std::exception raised while building or writing is reported as false. Bytes already
    // flushed to the stream stay there.
    try {
        QList<Piece> pieces;
        if (scope == rvfss_Selection) {
            pieces = SelectionPieces(*this);
        } else {
            // A full save turns every item into pieces, in document order.
            pieces.reserve(Items.size());
            for (const TRVItem& item : Items)
                AddPieces(pieces, item, false);
        }
        Writer writer(*this, stream);
        writer.Document(pieces);
        writer.Flush();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TRichTextDocument::SaveRVFToStream(TStream& stream, bool selectionOnly)
{
    return SaveRVFToStreamEx(stream, selectionOnly ? rvfss_Selection : rvfss_Full);
}

bool TRichTextDocument::SaveRVF(const std::string& fileName, bool selectionOnly)
{
    try {
        // Opening with fmCreate can throw, and that failure becomes false as well.
        TFileStream file(fileName, fmCreate);
        return SaveRVFToStream(file, selectionOnly);
    } catch (const std::exception&) {
        return false;
    }
}

void TRichTextDocument::DataWriter(TStream& stream)
{
    TMemoryStream body;
    // The full document is saved into memory without the background record. The caller's options
    // are restored right after.
    TRVFOptions saved = RVFOptions;
    RVFOptions = TRVFOptions(RVFOptions & ~rvfoSaveBack);
    SaveRVFToStream(body, false);
    RVFOptions = saved;
    // The stream gets a 4-byte little-endian length and then the RVF bytes.
    uint32_t n = qToLittleEndian(uint32_t(body.GetSize()));
    stream.WriteBuffer(&n, 4);
    stream.WriteBuffer(body.Memory(), body.GetSize());
}

} // namespace kavro
