/*
 * Holds rich-text style sheets: name lookups, a font comparison, the two built-in sheets, and a
 * byte form for lists of text and paragraph styles. In the byte form each value is a type byte and
 * its payload, with numbers little-endian. A list is a collection marker, then for each style a
 * list byte, named properties and a 0 byte, then a closing 0. Out appends such bytes; In reads
 * them with bounds checks, and CollectionItems hands each property to a callback from which Decode
 * builds one style per item.
 */
#include "platform/richtext/RVStyle.h"

#include "platform/richtext/RVFormat.h"

#include <QtEndian>

namespace kavro {

// Compares what is drawn: font name ignoring case, size, style bits, colour, vertical shift and
// the link flag. StyleName, Unicode and Standard are left out, so styles differing only in name
// have the same look.
bool TFontInfo::IsSameLook(const TFontInfo& o) const
{
    return FontName.compare(o.FontName, Qt::CaseInsensitive) == 0 && Size == o.Size && Style == o.Style
        && Color == o.Color && VShift == o.VShift && Jump == o.Jump;
}

int TRVStyle::FindTextStyleByName(const QString& name) const
{
    // Exact, case-sensitive match; when names repeat, the first index wins; -1 when nothing
    // matches or the list is empty.
    for (int i = 0; i < TextStyles.size(); ++i)
        if (TextStyles[i].StyleName == name)
            return i;
    return -1;
}

int TRVStyle::FindParaStyleByName(const QString& name) const
{
    for (int i = 0; i < ParaStyles.size(); ++i)
        if (ParaStyles[i].StyleName == name)
            return i;
    return -1;
}

namespace {

// Every built-in text style gets Unicode set; fields not assigned keep TFontInfo's defaults.
TFontInfo Font(const char* name, const char* fontName, int size, TFontStyles style, TColor color, bool jump)
{
    TFontInfo f;
    f.StyleName = QString::fromUtf8(name);
    f.FontName = QString::fromUtf8(fontName);
    f.Size = size;
    f.Style = style;
    f.Color = color;
    f.Jump = jump;
    f.Unicode = true;
    return f;
}

TParaInfo Para(const char* name, TRVAlignment alignment)
{
    TParaInfo p;
    p.StyleName = QString::fromUtf8(name);
    p.Alignment = alignment;
    // Every built-in paragraph style gets line spacing 120.
    p.LineSpacing = 120;
    return p;
}

} // namespace

TRVStyle MakeRVStyleText()
{
    TRVStyle s;
    s.Name = QStringLiteral("RVStyleText");
    s.DefCodePage = 65001;
    // Indices 0–3 are plain text (normal, bold, italic, bold italic); 4–7 are the same four with
    // underline, the link colour and Jump set.
    s.TextStyles = {
        Font("Normal text", "Verdana", 10, 0, clBlack, false),
        Font("Normal text - bold", "Verdana", 10, fsBold, clBlack, false),
        Font("Normal text - italic", "Verdana", 10, fsItalic, clBlack, false),
        Font("Normal text - bold italic", "Verdana", 10, fsBold | fsItalic, clBlack, false),
        Font("Link text", "Verdana", 10, fsUnderline, kLinkColor, true),
        Font("Link text - bold", "Verdana", 10, fsUnderline | fsBold, kLinkColor, true),
        Font("Link text - italic", "Verdana", 10, fsUnderline | fsItalic, kLinkColor, true),
        Font("Link text - bold italic", "Verdana", 10, fsUnderline | fsBold | fsItalic, kLinkColor, true),
    };
    s.ParaStyles = {Para("Left", rvaLeft), Para("Centered", rvaCenter), Para("Right", rvaRight)};
    return s;
}

TRVStyle MakeRVStyleHeading()
{
    TRVStyle s;
    s.Name = QStringLiteral("RVStyleHeading");
    s.HoverColor = clInfoBk;
    s.TextStyles = {
        Font("Heading - Regular", "Verdana", 12, fsBold, clNavy, false),
        Font("Heading - Small", "Verdana", 11, fsBold, clNavy, false),
        Font("Heading - ExtraSmall", "Verdana", 10, fsBold, clNavy, false),
    };
    // Each look appends kHeadingSizeCount copies of the headings in order, so the copy for look k
    // and size s lands at index 3 + k * kHeadingSizeCount + s. For example, the first " - plain"
    // style sits at 3 + kHeadingSizeCount.
    const struct {
        const char* Suffix;
        TFontStyles Style;
    } looks[] = {{" - bold italic", fsBold | fsItalic}, {" - plain", 0}, {" - italic", fsItalic}};
    for (const auto& look : looks)
        for (int size = 0; size < kHeadingSizeCount; ++size) {
            // The copy keeps font, size, colour and Jump; only the name, the emphasis and Standard
            // change, so the plain and italic variants lose the bold.
            TFontInfo variant = s.TextStyles[size];
            variant.StyleName += QString::fromLatin1(look.Suffix);
            variant.Style = look.Style;
            variant.Standard = false;
            s.TextStyles.append(variant);
        }
    s.ParaStyles = {Para("Left", rvaLeft)};
    return s;
}

// ---- component-stream encoding of a style collection ----

namespace {

// The writer emits only some of these tags, but the reader accepts each listed one so that it can
// step over any property.
enum : uint8_t {
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6, vaIdent = 7,
    vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13, vaCollection = 14,
    vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19, vaUTF8String = 20,
};

class Out {
public:
    QByteArray bytes;
    void ShortString(const QByteArray& s)
    {
        // The length byte is capped at 255 and the bytes are cut to match, so a longer name is
        // stored truncated but stays consistent.
        bytes.append(char(qMin<qsizetype>(s.size(), 255)));
        bytes.append(s.left(255));
    }
    void Name(const char* name) { ShortString(name); }
    void Int(const char* name, qint64 v)
    {
        Name(name);
        // Picks the smallest tag that holds the value: 100 gives 02 64, 300 gives 03 2C 01, and
        // 70000 gives 04 70 11 01 00.
        if (v >= -128 && v <= 127) {
            bytes.append(char(vaInt8));
            bytes.append(char(int8_t(v)));
        } else if (v >= -32768 && v <= 32767) {
            bytes.append(char(vaInt16));
            Raw<int16_t>(int16_t(v));
        } else {
            bytes.append(char(vaInt32));
            Raw<int32_t>(int32_t(v));
        }
    }
    void Bool(const char* name, bool v)
    {
        Name(name);
        bytes.append(char(v ? vaTrue : vaFalse));
    }
    void WString(const char* name, const QString& s)
    {
        Name(name);
        bytes.append(char(vaWString));
        // The length counts UTF-16 units, not bytes; e.g. "Ab" gives 12 02 00 00 00 41 00 62 00.
        Raw<int32_t>(int32_t(s.size()));
        for (QChar c : s)
            Raw<uint16_t>(c.unicode());
    }
    void Ident(const char* name, const char* ident)
    {
        Name(name);
        bytes.append(char(vaIdent));
        ShortString(ident);
    }
    void Set(const char* name, const QList<const char*>& idents)
    {
        Name(name);
        bytes.append(char(vaSet));
        for (const char* i : idents)
            ShortString(i);
        // An empty short string (a single 0) ends the set, so an empty set is the tag followed by
        // 0.
        bytes.append(char(0));
    }
    template <typename T> void Raw(T v)
    {
        T le = qToLittleEndian(v);
        bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
};

// A property value as read; strings and idents in Text, sets in Idents.
struct Value {
    uint8_t Type = vaNull;
    qint64 Int = 0;
    QString Text;
    QList<QByteArray> Idents;
};

class In {
public:
    // Only a reference is kept; the array must outlive the reader.
    explicit In(const QByteArray& b) : b_(b) {}
    bool Byte(uint8_t& v)
    {
        // On failure pos_ does not move.
        if (pos_ >= b_.size())
            return false;
        v = uint8_t(b_[pos_++]);
        return true;
    }
    template <typename T> bool Raw(T& v)
    {
        if (pos_ + qsizetype(sizeof(T)) > b_.size())
            return false;
        v = qFromLittleEndian<T>(b_.constData() + pos_);
        pos_ += sizeof(T);
        return true;
    }
    bool Bytes(qint64 n, QByteArray& out)
    {
        // A negative count or one past the end fails, leaving pos_ where it was.
        if (n < 0 || pos_ + n > b_.size())
            return false;
        out = b_.mid(pos_, qsizetype(n));
        pos_ += qsizetype(n);
        return true;
    }
    bool ShortString(QByteArray& s)
    {
        uint8_t n;
        return Byte(n) && Bytes(n, s);
    }
    bool ReadValue(Value& v)
    {
        if (!Byte(v.Type))
            return false;
        QByteArray bytes;
        switch (v.Type) {
        // These tags carry no payload; Int is 1 only for vaTrue, which the decoders read as the
        // boolean.
        case vaNull: case vaNil: case vaFalse: case vaTrue:
            v.Int = v.Type == vaTrue;
            return true;
        case vaInt8: { int8_t x; if (!Raw(x)) return false; v.Int = x; return true; }
        case vaInt16: { int16_t x; if (!Raw(x)) return false; v.Int = x; return true; }
        case vaInt32: { int32_t x; if (!Raw(x)) return false; v.Int = x; return true; }
        case vaInt64: { int64_t x; if (!Raw(x)) return false; v.Int = x; return true; }
        // Payloads of these tags are skipped by their fixed size; the value stays 0 with empty
        // Text.
        case vaExtended: return Bytes(10, bytes);
        case vaSingle: return Bytes(4, bytes);
        case vaCurrency: case vaDate: return Bytes(8, bytes);
        case vaString: case vaIdent:
            if (!ShortString(bytes))
                return false;
            v.Text = QString::fromLatin1(bytes);
            return true;
        case vaLString: case vaBinary: case vaUTF8String: {
            int32_t n;
            if (!Raw(n) || !Bytes(n, bytes))
                return false;
            v.Text = v.Type == vaUTF8String ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
            return true;
        }
        case vaWString: {
            int32_t n;
            // n counts UTF-16 units, so 2n bytes are taken; a negative count fails.
            if (!Raw(n) || n < 0 || !Bytes(qint64(n) * 2, bytes))
                return false;
            v.Text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), n);
            return true;
        }
        case vaSet:
            // Reads idents until the empty one that Out::Set writes last; running out of bytes
            // first fails.
            while (true) {
                QByteArray ident;
                if (!ShortString(ident))
                    return false;
                if (ident.isEmpty())
                    return true;
                v.Idents.append(ident);
            }
        case vaList:
            while (true) {
                // List elements are read only to step past them; a 0 byte at the current position
                // ends the list.
                if (pos_ < b_.size() && b_[pos_] == 0) {
                    ++pos_;
                    return true;
                }
                Value inner;
                if (!ReadValue(inner))
                    return false;
            }
        case vaCollection:
            // A nested collection is stepped over with the same item loop and a callback that
            // ignores everything.
            return SkipCollectionItems();
        default:
            return false;
        }
    }
    // Items of a collection after its marker: each an optional order value,
    // a list marker and properties ended by 0; the collection ends with 0.
    template <typename F> bool CollectionItems(F&& property)
    {
        while (true) {
            uint8_t t;
            if (!Byte(t))
                return false;
            if (t == vaNull)
                return true;
            // An optional order number may come before the list byte; stepping back one lets
            // ReadValue read it from its tag, after which the next byte must be vaList.
            if (t == vaInt8 || t == vaInt16 || t == vaInt32) {
                --pos_;
                Value order;
                if (!ReadValue(order) || !Byte(t))
                    return false;
            }
            if (t != vaList)
                return false;
            // An empty name marks the start of an item. This cannot clash with a property, because
            // an empty name is what ends an item's properties below.
            property(QByteArray(), Value());  // start of an item
            while (true) {
                QByteArray name;
                if (!ShortString(name))
                    return false;
                if (name.isEmpty())
                    break;
                Value v;
                if (!ReadValue(v))
                    return false;
                property(name, v);
            }
        }
    }
    bool SkipCollectionItems()
    {
        return CollectionItems([](const QByteArray&, const Value&) {});
    }
    qsizetype pos_ = 0;

private:
    const QByteArray& b_;
};

const char* AlignmentIdent(TRVAlignment a)
{
    switch (a) {
    case rvaRight: return "rvaRight";
    case rvaCenter: return "rvaCenter";
    case rvaJustify: return "rvaJustify";
    default: return "rvaLeft";
    }
}

TColor ColorValue(const Value& v)
{
    // A colour may come as one of four named idents; any other ident gives black. Non-ident values
    // use Int, so a string-typed colour reads as 0.
    if (v.Type == vaIdent) {
        if (v.Text == "clNavy") return clNavy;
        if (v.Text == "clRed") return clRed;
        if (v.Text == "clWhite") return clWhite;
        if (v.Text == "clNone") return clNone;
        return clBlack;
    }
    return TColor(v.Int);
}

template <typename T, typename F> bool Decode(const QByteArray& data, QList<T>& styles, F&& apply)
{
    // The list is cleared first and again on any failure, so a caller gets every item or none; the
    // bytes 0E 00 decode to an empty list and true.
    styles.clear();
    In in(data);
    uint8_t marker;
    if (!in.Byte(marker) || marker != kCollectionMarker)
        return false;
    bool ok = in.CollectionItems([&](const QByteArray& name, const Value& v) {
        // The start call always comes before an item's properties, so styles.last() exists
        // whenever apply runs.
        if (name.isEmpty())
            styles.append(T());
        else
            apply(styles.last(), name, v);
    });
    if (!ok)
        styles.clear();
    return ok;
}

} // namespace

QByteArray EncodeTextStyles(const QList<TFontInfo>& styles)
{
    Out out;
    out.bytes.append(char(kCollectionMarker));
    for (const TFontInfo& f : styles) {
        out.bytes.append(char(vaList));
        out.WString("StyleName", f.StyleName);
        out.WString("FontName", f.FontName);
        out.Int("Size", f.Size);
        // The colour is taken as signed 32-bit before Int picks a width, so a colour with the top
        // bit set goes out as a negative number.
        out.Int("Color", qint64(int32_t(f.Color)));
        QList<const char*> style;
        if (f.Style & fsBold) style.append("fsBold");
        if (f.Style & fsItalic) style.append("fsItalic");
        if (f.Style & fsUnderline) style.append("fsUnderline");
        if (f.Style & fsStrikeOut) style.append("fsStrikeOut");
        out.Set("Style", style);
        // VShift is written only when nonzero; reading then leaves whatever a default TFontInfo
        // holds.
        if (f.VShift != 0)
            out.Int("VShift", f.VShift);
        out.Bool("Jump", f.Jump);
        out.Bool("Unicode", f.Unicode);
        out.Bool("Standard", f.Standard);
        // This 0 ends the item's properties; the one after the loop ends the collection, so an
        // empty list encodes as 0E 00.
        out.bytes.append(char(vaNull));
    }
    out.bytes.append(char(vaNull));
    return out.bytes;
}

QByteArray EncodeParaStyles(const QList<TParaInfo>& styles)
{
    Out out;
    out.bytes.append(char(kCollectionMarker));
    for (const TParaInfo& p : styles) {
        out.bytes.append(char(vaList));
        out.WString("StyleName", p.StyleName);
        // Alignment travels as an ident name; any value outside the switch is written as rvaLeft.
        out.Ident("Alignment", AlignmentIdent(p.Alignment));
        out.Int("LineSpacing", p.LineSpacing);
        out.Bool("Standard", p.Standard);
        out.bytes.append(char(vaNull));
    }
    out.bytes.append(char(vaNull));
    return out.bytes;
}

bool DecodeTextStyles(const QByteArray& data, QList<TFontInfo>& styles)
{
    return Decode(data, styles, [](TFontInfo& f, const QByteArray& name, const Value& v) {
        // Properties match by name and unknown names are ignored, so their order doesn't matter
        // and a later duplicate overrides an earlier one.
        if (name == "StyleName") f.StyleName = v.Text;
        else if (name == "FontName") f.FontName = v.Text;
        else if (name == "Size") f.Size = int(v.Int);
        else if (name == "Color") f.Color = ColorValue(v);
        else if (name == "VShift") f.VShift = int(v.Int);
        else if (name == "Jump") f.Jump = v.Int != 0;
        else if (name == "Unicode") f.Unicode = v.Int != 0;
        else if (name == "Standard") f.Standard = v.Int != 0;
        else if (name == "Style") {
            // The Style set replaces the old bits rather than adding to them; unknown idents are
            // dropped.
            f.Style = 0;
            for (const QByteArray& i : v.Idents) {
                if (i == "fsBold") f.Style |= fsBold;
                else if (i == "fsItalic") f.Style |= fsItalic;
                else if (i == "fsUnderline") f.Style |= fsUnderline;
                else if (i == "fsStrikeOut") f.Style |= fsStrikeOut;
            }
        }
    });
}

bool DecodeParaStyles(const QByteArray& data, QList<TParaInfo>& styles)
{
    return Decode(data, styles, [](TParaInfo& p, const QByteArray& name, const Value& v) {
        if (name == "StyleName") p.StyleName = v.Text;
        else if (name == "LineSpacing") p.LineSpacing = int(v.Int);
        else if (name == "Standard") p.Standard = v.Int != 0;
        else if (name == "Alignment")
            p.Alignment = v.Text == "rvaRight" ? rvaRight
                : v.Text == "rvaCenter"        ? rvaCenter
                : v.Text == "rvaJustify"       ? rvaJustify
                                               : rvaLeft;
    });
}

} // namespace kavro
