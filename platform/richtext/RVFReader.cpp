// RVF reader: records into a document, line by line, in the line mode the
// records announce.
#include "platform/richtext/RichTextDocument.h"

#include "platform/picture/PictureCodec.h"
#include "platform/richtext/RVFHelpers.h"

#include <QtEndian>

#include <algorithm>
#include <exception>
#include <limits>

namespace kavro {

namespace {

// Where a line goes: a record's header, one of its data lines, or a data line that is counted and
// dropped.
enum TRVFReadState { rstHeader, rstData, rstSkip };
// How the next line is framed. Text lines end in CR and/or LF; binary lines are a 4-byte
// little-endian length and that many bytes; Unicode lines are UTF-16LE units up to
// kRVFUnicodeLineEnd. The Before modes mark a text line that must end in exactly CR LF before the
// switch, and rmAfterUnicode marks a record's last Unicode line.
enum TRVFReadMode { rmText, rmBinary, rmUnicode, rmBeforeBinary, rmBeforeUnicode, rmAfterUnicode };

// Fields of one header line.
class Fields {
public:
    // Keeps a reference to the line, which must outlive the Fields; each read moves past its field
    // and one following blank.
    explicit Fields(const QByteArray& line) : l_(line) {}

    bool AtEnd() const { return pos_ >= l_.size(); }
    bool NextIsQuote() const { return !AtEnd() && l_[pos_] == '"'; }
    QByteArray Rest() const { return l_.mid(pos_); }

    // RVFReadInteger: an optional minus sign and digits up to a blank or the
    // end of the line.
    bool Integer(int& value)
    {
        // On failure the position does not move: a non-digit, no digits at all ("-" alone) or a
        // value above the int maximum leaves it where it was.
        qsizetype p = pos_;
        bool negative = p < l_.size() && l_[p] == '-';
        if (negative)
            ++p;
        qint64 v = 0;
        qsizetype digits = 0;
        for (; p < l_.size() && l_[p] != ' '; ++p, ++digits) {
            if (l_[p] < '0' || l_[p] > '9')
                return false;
            v = v * 10 + (l_[p] - '0');
            if (v > std::numeric_limits<int>::max())
                return false;
        }
        if (digits == 0)
            return false;
        value = int(negative ? -v : v);
        pos_ = p;
        Blank();
        return true;
    }
    // RVFReadString: the characters up to a blank or the end of the line.
    bool String(QByteArray& s)
    {
        qsizetype p = pos_;
        while (p < l_.size() && l_[p] != ' ')
            ++p;
        // Two blanks in a row give an empty field here, which fails, since Blank skips only one.
        if (p == pos_)
            return false;
        s = l_.mid(pos_, p - pos_);
        pos_ = p;
        Blank();
        return true;
    }
    // RVFReadText: a quoted field, two quotes inside standing for one.
    bool Text(QByteArray& s)
    {
        // Example: "a""b" 5 yields a"b and leaves the position at 5; a line that ends before the
        // closing quote fails with the position unchanged.
        if (!NextIsQuote())
            return false;
        s.clear();
        for (qsizetype p = pos_ + 1; p < l_.size(); ++p) {
            if (l_[p] != '"') {
                s.append(l_[p]);
            } else if (p + 1 < l_.size() && l_[p + 1] == '"') {
                s.append('"');
                ++p;
            } else {
                pos_ = p + 1;
                Blank();
                return true;
            }
        }
        return false;
    }

private:
    void Blank()
    {
        if (pos_ < l_.size() && l_[pos_] == ' ')
            ++pos_;
    }
    const QByteArray& l_;
    qsizetype pos_ = 0;
};

// Kind is a text style number when zero or more and a record kind when negative. Numbers hold the
// background's two values or the checkpoint's two flags; an unset Tag means no tag.
struct Header {
    int Kind = 0;
    int Count = 0;
    int Para = 0;
    TRVItemOptions Options = 0;
    int Format = 0;
    std::optional<QString> Tag;
    QString Hint;
    int SubKind = 0;
    int Numbers[2] = {0, 0};
};

bool IsKnownPictureClass(const QByteArray& name)
{
    // Exact, case-sensitive names; both TPNGObject and TPngImage count.
    static const char* const known[] = {"TBitmap", "TMetafile", "TIcon", "TJPEGImage", "TPNGObject", "TPngImage", "TGIFImage"};
    for (const char* k : known)
        if (name == k)
            return true;
    return false;
}

// The program registers no control classes: any embedded control is of a
// class it does not know.
bool IsKnownControlClass(const QByteArray&)
{
    return false;
}

// True for every text style number and the negative kinds listed; any other negative kind carries
// no item.
bool HasItemClass(int kind)
{
    switch (kind) {
    case rvsBreak: case rvsPicture: case rvsHotspot: case rvsComponent: case rvsBullet:
    case rvsHotPicture: case rvsListMarker: case rvsTable:
        return true;
    default:
        return kind >= 0;
    }
}

class Reader {
public:
    Reader(TRichTextDocument& doc, const QByteArray& bytes, int index, int appendParaNo)
        : doc_(doc), b_(bytes), index_(index), appendParaNo_(appendParaNo)
    {
    }

    // Reads a line in the current mode and hands it to the handler for the current state; EndLine
    // then takes its terminator and switches modes. Success needs the bytes to end between records
    // and the item count to stay within the ceiling.
    bool Run()
    {
        while (pos_ < b_.size()) {
            if (PastCeiling())
                return false;
            QByteArray line;
            if (!ReadLine(line))
                return false;
            bool ok = state_ == rstHeader ? HandleHeader(line) : state_ == rstData ? HandleData(line) : HandleSkip();
            if (!ok || !EndLine())
                return false;
        }
        return state_ == rstHeader && !PastCeiling();
    }

private:
    // A ceiling of 0 or less means none; Run checks it before every line, so reading stops within
    // one line after the list grows past it.
    bool PastCeiling() const { return doc_.ItemCeiling > 0 && doc_.Items.size() > doc_.ItemCeiling; }

    // ---- lines ----
    char16_t UnitAt(qsizetype p) const { return char16_t(uint8_t(b_[p]) | (uint8_t(b_[p + 1]) << 8)); }

    bool ReadLine(QByteArray& line)
    {
        qsizetype start = pos_;
        switch (mode_) {
        case rmBinary: {
            if (b_.size() - pos_ < 4)
                return false;
            // Example: the bytes 05 00 00 00 followed by five bytes give a five-byte line and move
            // pos_ on by nine; a length beyond the bytes left fails the read.
            uint32_t n = qFromLittleEndian<uint32_t>(b_.constData() + pos_);
            if (n > uint64_t(b_.size() - pos_ - 4))
                return false;
            line = b_.mid(pos_ + 4, qsizetype(n));
            pos_ += 4 + qsizetype(n);
            return true;
        }
        case rmUnicode:
            // The line stops before a line-end or zero unit, which is left for EndLine.
            while (pos_ + 1 < b_.size()) {
                char16_t u = UnitAt(pos_);
                if (u == kRVFUnicodeLineEnd || u == 0)
                    break;
                pos_ += 2;
            }
            if (pos_ + 1 == b_.size())
                ++pos_;  // an odd last byte
            break;
        default:
            // Text lines stop at NUL, CR or LF without consuming it.
            while (pos_ < b_.size() && b_[pos_] != '\0' && b_[pos_] != '\n' && b_[pos_] != '\r')
                ++pos_;
        }
        line = b_.mid(start, pos_ - start);
        return true;
    }

    bool EndLine()
    {
        switch (mode_) {
        case rmText:
            // CR LF, LF alone or CR alone all end a text line.
            if (pos_ < b_.size() && b_[pos_] == '\r')
                ++pos_;
            if (pos_ < b_.size() && b_[pos_] == '\n')
                ++pos_;
            return true;
        case rmBeforeBinary:
        case rmBeforeUnicode:
            // The line that announces binary or Unicode data must end in exactly CR LF, so the
            // next byte starts the new framing.
            if (b_.size() - pos_ < 2 || b_[pos_] != '\r' || b_[pos_ + 1] != '\n')
                return false;
            pos_ += 2;
            mode_ = mode_ == rmBeforeBinary ? rmBinary : rmUnicode;
            return true;
        case rmBinary:
            // Binary lines carry no terminator; the following line is text again.
            mode_ = rmText;
            return true;
        case rmUnicode:
        case rmAfterUnicode:
            if (pos_ + 1 < b_.size() && UnitAt(pos_) == kRVFUnicodeLineEnd)
                pos_ += 2;
            // Unicode mode lasts for all of a record's data lines. HandleData sets rmAfterUnicode
            // on the last one, so its terminator is taken here before returning to text.
            if (mode_ == rmAfterUnicode)
                mode_ = rmText;
            return true;
        }
        return false;
    }

    // ---- header ----
    bool QuotedTagsAllowed() const { return major_ > 1 || minor_ > 2; }
    // Both follow the version, 1.0 until a version record: quoted tags need a version above 1.2,
    // so 1.3 has them; the options field is there in 1.2 and 1.3 but not in 1.0 or 1.1.
    bool OptionsPresent() const { return major_ >= 1 && minor_ >= 2; }

    bool TextStyleField(Fields& f, int& value)
    {
        if (!f.NextIsQuote())
            return f.Integer(value);
        QByteArray name;
        if (!f.Text(name))
            return false;
        // A quoted style name is looked up in the sheet; a negative result falls back to style 0.
        value = qMax(0, doc_.Style().FindTextStyleByName(RVF8BitToText(name)));
        return true;
    }
    bool ParaStyleField(Fields& f, int& value)
    {
        if (!f.NextIsQuote())
            return f.Integer(value);
        QByteArray name;
        if (!f.Text(name))
            return false;
        value = qMax(0, doc_.Style().FindParaStyleByName(RVF8BitToText(name)));
        return true;
    }
    bool TagField(Fields& f, std::optional<QString>& tag)
    {
        QByteArray s;
        if (QuotedTagsAllowed() && f.NextIsQuote()) {
            if (!f.Text(s))
                return false;
            tag = RVF8BitToText(s);
            return true;
        }
        if (!f.String(s))
            return false;
        // An unquoted 0 means no tag; a quoted "0" is kept as the text 0.
        if (s == "0")
            tag.reset();
        else
            tag = RVF8BitToText(s);
        return true;
    }

    bool HandleHeader(const QByteArray& line)
    {
        Fields f(line);
        h_ = Header();
        // Field order: style or kind, line count, paragraph style, options (from version 1.2),
        // format, tag, then fields that depend on the kind.
        if (!TextStyleField(f, h_.Kind))
            return false;
        if (h_.Kind == rvsVersionInfo)
            return f.Integer(major_) && f.Integer(minor_);
        int options = 0;
        if (!f.Integer(h_.Count) || h_.Count < 0 || !ParaStyleField(f, h_.Para))
            return false;
        if (OptionsPresent() && !f.Integer(options))
            return false;
        h_.Options = TRVItemOptions(options);
        if (!f.Integer(h_.Format) || !TagField(f, h_.Tag))
            return false;

        // Text records index the sheet's text styles, and MapStyles falls back to style 0, which
        // must exist.
        if (h_.Kind >= 0 && doc_.Style().TextStyles.isEmpty())
            return false;  // nothing to read text into
        hasItem_ = HasItemClass(h_.Kind);
        dropItem_ = false;
        // Per-record state is reset, so a dropped or half-built item of the previous record does
        // not carry over.
        item_ = TRVItem();
        switch (h_.Kind) {
        case rvsDocProperty:
            if (!f.Integer(h_.SubKind))
                return false;
            break;
        case rvsBack:
            if (!f.Integer(h_.Numbers[0]) || !f.Integer(h_.Numbers[1]))
                return false;
            // Both numbers are read whatever the option, so the line parses the same; they apply
            // only with rvfoLoadBack.
            if (doc_.RVFOptions & rvfoLoadBack) {
                doc_.BackgroundStyle = h_.Numbers[0];
                doc_.Color = TColor(h_.Numbers[1]);
            }
            break;
        case rvsCheckpoint:
            // Up to two optional flags; a field that is present but not an integer fails.
            for (int& n : h_.Numbers)
                if (!f.AtEnd() && !f.Integer(n))
                    return false;
            break;
        default:
            if (h_.Kind >= 0) {
                if (!f.AtEnd()) {
                    QByteArray hint;
                    if (f.NextIsQuote()) {
                        if (!f.Text(hint))
                            return false;
                    } else {
                        // An unquoted hint is the rest of the line, blanks included.
                        hint = f.Rest();
                    }
                    h_.Hint = RVF8BitToText(hint);
                }
            } else if (hasItem_) {
                ReadItemHeaderTail(f);
            }
        }
        MapStyles();

        lineNo_ = 0;
        // A record with no data lines is complete now, so an item kind is added at once.
        if (h_.Count == 0) {
            if (hasItem_ && h_.Kind < 0)
                AddItem(item_, h_.Para);
            state_ = rstHeader;
            return true;
        }
        // Records whose lines are used go to rstData; all others, breaks among them, have their
        // lines counted and dropped in rstSkip.
        bool takesLines = h_.Kind >= 0 || h_.Kind == rvsCheckpoint || h_.Kind == rvsBack || h_.Kind == rvsDocProperty
            || (hasItem_ && h_.Kind != rvsBreak);
        if (takesLines) {
            state_ = rstData;
            // The mode is set before EndLine runs, so the header's CR LF is checked and the first
            // data line is read in the new framing. Unicode text stored as hex stays in text mode.
            // A single-line binary body follows the header at once; longer records switch at the
            // line before their last.
            if (h_.Kind >= 0 && (h_.Options & rvioUnicode) && h_.Format != rvfFormatUnicodeHex)
                mode_ = rmBeforeUnicode;
            else if (h_.Count == 1 && h_.Format == rvfFormatBinaryBody
                     && (h_.Kind == rvsBack || (hasItem_ && !IsPictureOrControl())))
                mode_ = rmBeforeBinary;
        } else {
            state_ = rstSkip;
            if (h_.Count == 1 && h_.Format == rvfFormatBinaryBody)
                mode_ = rmBeforeBinary;
        }
        return true;
    }

    bool IsPictureOrControl() const
    {
        return h_.Kind == rvsPicture || h_.Kind == rvsHotPicture || h_.Kind == rvsComponent;
    }

    void ReadItemHeaderTail(Fields& f)
    {
        item_.StyleNo = h_.Kind;
        item_.Tag = h_.Tag;
        item_.Options = h_.Options;
        int n = 0;
        switch (h_.Kind) {
        case rvsBreak:
            if (f.Integer(n)) item_.BreakColor = TColor(n);
            if (f.Integer(n)) item_.BreakStyle = n;
            if (f.Integer(n)) item_.BreakWidth = n;
            break;
        case rvsPicture:
        case rvsHotPicture:
        case rvsComponent:
            if (f.Integer(n))
                item_.VAlign = n;
            break;
        default:
            item_.HeaderTail = f.Rest();
        }
    }

    // A style number outside the reading sheet is mapped to a style of the
    // sheet that looks the same in the file's own style section, else to 0,
    // so that the rest of the document is not lost.
    void MapStyles()
    {
        // A text style is remapped when its number is beyond the sheet or, unless the read mode
        // ignores styles, whenever the file brought its own text styles.
        bool mapAll = doc_.RVFTextStylesReadMode != rvf_sIgnore;
        if (h_.Kind >= 0 && (h_.Kind >= doc_.Style().TextStyles.size() || (mapAll && !fileTextStyles_.isEmpty()))) {
            int mapped = MapTextStyle(h_.Kind);
            if (h_.Kind >= doc_.Style().TextStyles.size())
                doc_.RVFWarnings |= rvfwConvUnknownStyles;
            h_.Kind = mapped;
        }
        bool paraRecord = h_.Kind >= 0 || hasItem_;
        // Paragraph -1 is kept for AddItem, which joins the item to the previous paragraph;
        // numbers below -1 or past the sheet count as unknown.
        bool outside = h_.Para >= doc_.Style().ParaStyles.size() || h_.Para < -1;
        if (paraRecord && h_.Para != -1
            && (outside || (doc_.RVFParaStylesReadMode != rvf_sIgnore && !fileParaStyles_.isEmpty()))) {
            int mapped = MapParaStyle(h_.Para);
            if (outside)
                doc_.RVFWarnings |= rvfwConvUnknownStyles;
            h_.Para = mapped;
        }
    }

    int MapTextStyle(int n) const
    {
        const TRVStyle& sheet = doc_.Style();
        // With rvfoConvUnknownStylesToZero an unknown number goes straight to 0 without looking at
        // the file's styles.
        if ((doc_.RVFOptions & rvfoConvUnknownStylesToZero) && n >= sheet.TextStyles.size())
            return 0;
        // Without a file style to compare, the number stays if the sheet has it and is otherwise
        // 0; with one, the first sheet style of the same look wins.
        if (n < 0 || n >= fileTextStyles_.size())
            return n < sheet.TextStyles.size() ? n : 0;
        const TFontInfo& look = fileTextStyles_[n];
        for (int i = 0; i < sheet.TextStyles.size(); ++i)
            if (sheet.TextStyles[i].IsSameLook(look))
                return i;
        // Next best: the first sheet style with the same Jump value and the same bold and italic,
        // whatever its font or colour; failing that, style 0.
        const TFontStyles emphasis = fsBold | fsItalic;
        for (int i = 0; i < sheet.TextStyles.size(); ++i)
            if (sheet.TextStyles[i].Jump == look.Jump && (sheet.TextStyles[i].Style & emphasis) == (look.Style & emphasis))
                return i;
        return 0;
    }

    int MapParaStyle(int n) const
    {
        const TRVStyle& sheet = doc_.Style();
        if (n < 0 || n >= fileParaStyles_.size())
            return n >= 0 && n < sheet.ParaStyles.size() ? n : 0;
        // Only alignment is compared; the first sheet style with the file style's alignment is
        // taken.
        for (int i = 0; i < sheet.ParaStyles.size(); ++i)
            if (sheet.ParaStyles[i].Alignment == fileParaStyles_[n].Alignment)
                return i;
        return 0;
    }

    // ---- data lines ----
    bool HandleData(const QByteArray& line)
    {
        // Computed before lineNo_ advances: last is the line being handled, nextIsLast the line
        // before it, where a binary last line must be announced.
        bool last = lineNo_ + 1 == h_.Count;
        bool nextIsLast = lineNo_ + 2 == h_.Count;
        if (h_.Kind >= 0) {
            // Each data line of a text record becomes its own item in the same style and
            // paragraph.
            AddItem(TextItem(line), h_.Para);
        } else if (h_.Kind == rvsCheckpoint) {
            TRVCheckpoint cp;
            cp.Name = RVF8BitToText(line);
            cp.Tag = h_.Tag;
            cp.RaiseEvent = h_.Numbers[0] != 0;
            cp.Persistent = h_.Numbers[1] != 0;
            // Held until the next added item, which takes it.
            checkpoint_ = cp;
        } else if (h_.Kind == rvsDocProperty) {
            SectionLine(line, last);
        } else if (h_.Kind == rvsBack) {
            // The background's lines are not used; only the switch for a binary last line is made.
            if (nextIsLast && h_.Format == rvfFormatBinaryBody)
                mode_ = rmBeforeBinary;
        } else if (!ItemLine(line)) {
            return false;
        }
        if (++lineNo_ == h_.Count) {
            // An unknown class that the options allow to be ignored drops its item here, and the
            // rest of the document goes on.
            if (hasItem_ && h_.Kind < 0 && !dropItem_)
                AddItem(item_, h_.Para);
            state_ = rstHeader;
            // After Unicode lines, EndLine takes the last terminator and then returns to text.
            if (mode_ == rmUnicode)
                mode_ = rmAfterUnicode;
        }
        return true;
    }

    bool HandleSkip()
    {
        ++lineNo_;
        // Skipped lines still need their framing: once lineNo_ is counted, a binary last line is
        // announced when the next line is the last.
        if (lineNo_ + 1 == h_.Count && h_.Format == rvfFormatBinaryBody)
            mode_ = rmBeforeBinary;
        if (lineNo_ == h_.Count) {
            // Breaks and other item kinds whose lines are skipped are added once those lines are
            // done.
            if (hasItem_ && h_.Kind < 0)
                AddItem(item_, h_.Para);
            state_ = rstHeader;
        }
        return true;
    }

    TRVItem TextItem(const QByteArray& line)
    {
        TRVItem item;
        item.StyleNo = h_.Kind;
        item.Options = h_.Options;
        item.Tag = h_.Tag;
        item.Hint = h_.Hint;
        // h_.Kind lies within the sheet here, because MapStyles brought it there.
        const TFontInfo& style = doc_.Style().TextStyles[h_.Kind];
        int codePage = doc_.Style().DefCodePage;
        if (h_.Options & rvioUnicode) {
            // The line is little-endian UTF-16, stored as hex when the format says so; an odd last
            // byte is left out by the halving.
            QByteArray le = h_.Format == rvfFormatUnicodeHex ? RVDecodeString(line) : line;
            QString text(le.size() / 2, Qt::Uninitialized);
            qFromLittleEndian<char16_t>(le.constData(), le.size() / 2, text.data());
            if (style.Unicode) {
                item.Text = text;
            } else {
                // For a style without Unicode, the text goes through the code page and back, so
                // for any page but 65001 the characters it lacks come out as "?"; the item is no
                // longer marked Unicode.
                item.Text = RVFFromCodePage(RVFToCodePage(text, codePage), codePage);
                item.Options = TRVItemOptions(item.Options & ~rvioUnicode);
                doc_.RVFWarnings |= rvfwConvFromUnicode;
            }
        } else {
            // 8-bit text is read through the sheet's default code page; a Unicode style marks the
            // item Unicode.
            item.Text = RVFFromCodePage(line, codePage);
            if (style.Unicode) {
                item.Options |= rvioUnicode;
                doc_.RVFWarnings |= rvfwConvToUnicode;
            }
        }
        return item;
    }

    void SectionLine(const QByteArray& line, bool last)
    {
        bool binary = h_.Format == rvfFormatBinaryBody;
        // Each document-properties line is one property, with its CR and LF restored from the
        // bytes 01 and 02.
        if (h_.SubKind == rvfsubDocProperties) {
            if (doc_.RVFOptions & rvfoLoadDocProperties)
                doc_.DocProperties.append(RVF8BitToText(RVFDecodeLineBreaks(line)));
            return;
        }
        if (lineNo_ == 0) {
            if (binary && !last)
                mode_ = rmBeforeBinary;
            return;
        }
        if (lineNo_ != 1)
            return;
        QByteArray body = line;
        // A body that is not valid hexadecimal is emptied rather than decoded in part.
        if (!binary && !RVFTextString2Stream(line, body))
            body.clear();
        switch (h_.SubKind) {
        case rvfsubTextStyles:
            if (!DecodeTextStyles(body, fileTextStyles_))
                doc_.RVFWarnings |= rvfwUnknownStyleProperties;
            break;
        case rvfsubParaStyles:
            if (!DecodeParaStyles(body, fileParaStyles_))
                doc_.RVFWarnings |= rvfwUnknownStyleProperties;
            break;
        case rvfsubLayout:
            // Six little-endian 32-bit values, 24 bytes at least; a shorter body leaves the layout
            // as it was.
            if ((doc_.RVFOptions & rvfoLoadLayout) && body.size() >= 24) {
                auto at = [&](int i) { return int(qFromLittleEndian<int32_t>(body.constData() + 4 * i)); };
                doc_.Layout = {at(0), at(1), at(2), at(3), at(4), at(5)};
            }
            break;
        default:
            break;  // list styles and markers: the sheets have no lists
        }
    }

    void ExtraProperty(const QByteArray& line)
    {
        // Lines read as name=value; a value that is not an integer counts as 0, and names not
        // listed are ignored. Example: "width=120" sets Width to 120, "transparent=1" sets
        // Transparent.
        qsizetype eq = line.indexOf('=');
        if (eq < 0)
            return;
        QByteArray name = line.left(eq);
        QByteArray value = line.mid(eq + 1);
        bool ok = false;
        int n = value.toInt(&ok);
        if (!ok)
            n = 0;
        TRVExtraProperties& e = item_.Extra;
        if (name == "vshift") e.VShift = n;
        else if (name == "vshiftabs") e.VShiftAbs = n != 0;
        else if (name == "width") e.Width = n;
        else if (name == "height") e.Height = n;
        else if (name == "transparent") e.Transparent = n != 0;
        else if (name == "tmode") e.TransparentMode = n;
        else if (name == "tcolor") e.TransparentColor = TColor(n);
        else if (name == "minheightonpage") e.MinHeightOnPage = n;
        else if (name == "spacing") e.Spacing = n;
        else if (name == "resizable") e.Resizable = n != 0;
        else if (name == "unremovable") e.Unremovable = n != 0;
        else if (name == "nohtmlsize") e.NoHtmlSize = n != 0;
        else if (name == "hint") item_.Hint = RVF8BitToText(value);
        else if (name == "alt") e.Alt = RVF8BitToText(value);
        else if (name == "filename") e.FileName = RVF8BitToText(value);
    }

    // One data line of a non-text item; false refuses it.
    bool ItemLine(const QByteArray& line)
    {
        bool last = lineNo_ + 1 == h_.Count;
        if (!IsPictureOrControl()) {
            // Kinds the program never makes: lines kept as read.
            item_.Lines.append(line);
            if (lineNo_ + 2 == h_.Count && h_.Format == rvfFormatBinaryBody)
                mode_ = rmBeforeBinary;
            // Set on each line, so it ends true only when the record's last line was a binary
            // body.
            item_.LastLineBinary = last && h_.Format == rvfFormatBinaryBody;
            return true;
        }
        // A picture or control with a body has its name, class name, extra properties, then data
        // on the last line; five lines give name, class, two properties and data. Without a body,
        // every line after the name is a property.
        bool withBody = h_.Format != rvfFormatNoBody && h_.Count >= 3;
        if (lineNo_ == 0) {
            item_.Name = line;
        } else if (withBody && lineNo_ == 1) {
            item_.ClassName = line;
            bool control = h_.Kind == rvsComponent;
            bool known = control ? IsKnownControlClass(line) : IsKnownPictureClass(line);
            if (!known) {
                doc_.RVFWarnings |= control ? rvfwUnknownCtrls : rvfwUnknownPicFmt;
                // A warning is set either way. The record is refused unless the matching ignore
                // option is set; then its lines are still read but the item is dropped.
                if (!(doc_.RVFOptions & (control ? rvfoIgnoreUnknownCtrls : rvfoIgnoreUnknownPicFmt)))
                    return false;
                dropItem_ = true;
            }
        } else if (withBody && last) {
            item_.Data = line;
            // Data that is not valid hexadecimal is emptied, and PictureDecodes then reports it
            // invalid.
            if (h_.Format != rvfFormatBinaryBody && !RVFTextString2Stream(line, item_.Data))
                item_.Data.clear();
            // Controls and dropped items are not checked.
            if (h_.Kind != rvsComponent && !dropItem_ && !PictureDecodes(item_)) {
                item_.InvalidPicture = true;
                doc_.RVFWarnings |= rvfwInvalidPicture;
            }
        } else {
            ExtraProperty(line);
        }
        // Announces a binary body when the next line is the last.
        if (withBody && lineNo_ + 2 == h_.Count && h_.Format == rvfFormatBinaryBody)
            mode_ = rmBeforeBinary;
        return true;
    }

    static bool PictureDecodes(const TRVItem& item)
    {
        if (item.Data.isEmpty())
            return false;
        if (item.ClassName == "TMetafile")
            return true;  // no metafile decoder here; kept as stored
        // Its header only: the editor decodes what it shows (a large picture
        // off the window), and the text's other readers keep the bytes as
        // they are, so a text costs no more to read than its bytes.
        return ReadPictureHeader(item.Data).Refusal == TPictureRefusal::None;
    }

    // ---- adding items (the paragraph rule) ----
    void AddItem(TRVItem item, int paraField)
    {
        // A checkpoint read before this item attaches to it and is cleared, so it goes to one item
        // only.
        if (checkpoint_) {
            item.Checkpoint = checkpoint_;
            checkpoint_.reset();
        }
        // The paragraph number given to AppendRVFFromStream applies to the first added item only.
        if (appendParaNo_ >= 0) {
            paraField = appendParaNo_;
            appendParaNo_ = -1;
        }
        // -1 continues the previous item's paragraph, unless there is no previous item or it takes
        // the full width; then the item starts paragraph 0.
        if (paraField == -1) {
            const TRVItem* prev = index_ > 0 ? &doc_.Items[index_ - 1] : nullptr;
            if (prev && !prev->IsFullWidth()) {
                item.ParaNo = prev->ParaNo;
                item.SetSameAsPrev(true);
            } else {
                item.ParaNo = 0;
                item.Options = TRVItemOptions(item.Options & ~rvioSameAsPrev);
            }
        } else {
            item.ParaNo = paraField;
            item.Options = TRVItemOptions(item.Options & ~rvioSameAsPrev);
        }
        // Inserted at index_, which then moves on, so the items keep the file's order from the
        // insertion point.
        doc_.Items.insert(index_++, std::move(item));
    }

    TRichTextDocument& doc_;
    // Refers to the bytes held by Read, which outlive the Reader.
    const QByteArray& b_;
    qsizetype pos_ = 0;
    int index_;
    int appendParaNo_;
    int major_ = 1, minor_ = 0;
    TRVFReadState state_ = rstHeader;
    TRVFReadMode mode_ = rmText;
    Header h_;
    int lineNo_ = 0;
    bool hasItem_ = false;
    bool dropItem_ = false;
    TRVItem item_;
    std::optional<TRVCheckpoint> checkpoint_;
    QList<TFontInfo> fileTextStyles_;
    QList<TParaInfo> fileParaStyles_;
};

QByteArray RestOf(TStream& stream)
{
    // Everything from the current position: a negative remainder reads nothing, and a short read
    // is cut to what arrived.
    int64_t size = stream.GetSize() - stream.GetPosition();
    QByteArray bytes(qsizetype(std::max<int64_t>(size, 0)), Qt::Uninitialized);
    int64_t got = stream.Read(bytes.data(), bytes.size());
    bytes.truncate(qsizetype(std::max<int64_t>(got, 0)));
    return bytes;
}

bool Read(TRichTextDocument& doc, TStream& stream, int index, bool replace, int appendParaNo)
{
    // Warnings describe this read only.
    doc.RVFWarnings = 0;
    // Replacing clears the document properties; the items are cleared by LoadRVFFromStream.
    if (replace)
        doc.DocProperties.clear();
    QByteArray bytes;
    try {
        bytes = RestOf(stream);
    } catch (const std::exception&) {
        return false;
    }
    // An empty stream succeeds and changes nothing else.
    if (bytes.isEmpty())
        return true;
    // Under a ceiling the list is made once at its size: a text item takes
    // two lines at least.
    if (doc.ItemCeiling > 0)
        doc.Items.reserve(std::min<qsizetype>(doc.ItemCeiling + 1, doc.Items.size() + bytes.count('\n') / 2 + 1));
    // The insertion point is clamped to 0..ItemCount, so an index past the end appends.
    bool ok = Reader(doc, bytes, qBound(0, index, doc.ItemCount()), appendParaNo).Run();
    // Runs even after a failure, and items read before it stay in the document.
    doc.NormalizeParagraphs();
    return ok;
}

} // namespace

bool TRichTextDocument::InsertRVFFromStream(TStream& stream, int index, bool replace)
{
    return Read(*this, stream, index, replace, -1);
}

bool TRichTextDocument::LoadRVFFromStream(TStream& stream)
{
    // Items and selection are cleared before the read, so the document holds only the stream's
    // items.
    Items.clear();
    Selection = TRVSelection();
    return InsertRVFFromStream(stream, 0, true);
}

bool TRichTextDocument::AppendRVFFromStream(TStream& stream, int paraNo)
{
    // Appends at the end; a paraNo of 0 or more sets the first item's paragraph.
    return Read(*this, stream, ItemCount(), false, paraNo);
}

bool TRichTextDocument::LoadRVF(const std::string& fileName)
{
    try {
        // Failures to open or read arrive as exceptions and give false.
        TFileStream file(fileName, fmOpenRead);
        return LoadRVFFromStream(file);
    } catch (const std::exception&) {
        return false;
    }
}

bool TRichTextDocument::DataReader(TStream& stream)
{
    try {
        uint32_t n = 0;
        // The RVF body comes after a 4-byte little-endian length, and a length beyond the stream's
        // remaining bytes fails before allocating. The body is then loaded in place of the
        // document.
        stream.ReadBuffer(&n, 4);
        n = qFromLittleEndian(n);
        if (n > uint64_t(stream.GetSize() - stream.GetPosition()))
            return false;
        std::vector<uint8_t> body(n);
        stream.ReadBuffer(body.data(), n);
        TMemoryStream rvf(std::move(body));
        return LoadRVFFromStream(rvf);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kavro
