/*
 * Parses RTF bytes in one pass into a QTextDocument through a QTextCursor. run splits the input
 * into braces, control words, control symbols, hex escapes and plain bytes, and hands them to
 * Reader methods that keep a stack of State, one per open group, so formatting and the current
 * destination end with their group. Text characters are batched in pending_ under one char format
 * and written by flush. Font and colour tables, field instructions and picture hex go to their own
 * buffers and are acted on when their group closes or their entry ends. Limits bound nesting
 * depth, table sizes, field count, and picture bytes and pixels.
 */
#include "platform/richtext/RtfReader.h"

#include "base/Win1252.h"
#include "platform/picture/PictureCodec.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace kavro {

namespace {

// Bounds that keep hostile input from costing more than the input itself.
constexpr int kMaxDepth = 200;             // nested groups that still carry state
// Font numbers at or above this are dropped, and colour entries past this count are not added.
constexpr int kMaxTableEntries = 4096;     // fonts and colours
constexpr int kMaxFields = 10000;
// Counted in decoded bytes, two hex digits each; pictureBytes_ holds all pictures together to
// kMaxAllPictureBytes.
constexpr qsizetype kMaxPictureBytes = 32 * 1024 * 1024;  // per picture
constexpr qsizetype kMaxAllPictureBytes = 64 * 1024 * 1024;
// Shown width and height are clamped to 1..4000 in insertImage; the pixel budget counts the
// decoded image instead.
constexpr int kMaxPictureSide = 4000;      // shown size in pixels
// Longer instructions keep only their first 4096 characters.
constexpr int kMaxFieldInstruction = 4096;
// Pixels of all pictures together: a few bytes of PNG can claim a huge
// picture, and a document can hold many.
constexpr qint64 kMaxAllPixels = 50'000'000;

// Where the current group's characters go: into the text, nowhere, into the font or colour table,
// into the current field's instruction, or into the picture's hex data.
enum class Dest { Text, Skip, FontTable, ColorTable, FieldInstruction, Picture };

struct CharState {
    bool bold = false, italic = false, underline = false, strike = false;
    int font = -1;         // -1: the default font
    // The \fs value in half points, so 24 is 12 points.
    int halfPoints = 0;    // 0: the default size
    int color = 0;         // 0: automatic
    int vertical = 0;      // -1 subscript, 1 superscript
    bool operator==(const CharState&) const = default;
};

struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    // Kept in twips as read; applyParagraph turns them into pixels at 15 twips each.
    int left = 0, right = 0, first = 0, before = 0, after = 0;  // twips
};

// One per open group: openGroup copies the top, so a group starts with its parent's formatting and
// destination, and closeGroup drops it again.
struct State {
    Dest dest = Dest::Text;
    CharState chars;
    ParaState para;
    int unicodeSkip = 1;
    int field = -1;        // the field whose result this group belongs to
    // True inside a field's \fldrslt: charFormat then makes the text a link to the field's target.
    bool linkResult = false;
};

struct Field {
    QString instruction;
    QString target;        // hyperlink target once the instruction is read
    // Set for INCLUDEPICTURE, whose saved result is then skipped.
    bool skipResult = false;
};

struct Picture {
    QByteArray data;       // the hex digits decoded
    int goalWidth = 0, goalHeight = 0;  // twips
    int scaleX = 100, scaleY = 100;
    // Two hex digits make one byte: the first waits in nibble until the second comes.
    bool pendingNibble = false;
    char nibble = 0;
};

// Value of one hex digit, or -1 for anything else.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text of a field instruction split into its first word and first
// argument (quoted or not); switches after it are ignored.
void splitInstruction(const QString& text, QString& word, QString& argument)
{
    // For example, ` HYPERLINK "topic.htm" \o "tip"` gives the word HYPERLINK and the argument
    // topic.htm.
    const QString t = text.trimmed();
    qsizetype i = 0;
    while (i < t.size() && !t[i].isSpace()) ++i;
    word = t.left(i).toUpper();
    while (i < t.size() && t[i].isSpace()) ++i;
    if (i < t.size() && t[i] == QLatin1Char('"')) {
        const qsizetype end = t.indexOf(QLatin1Char('"'), i + 1);
        // Without a closing quote the argument runs to the end of the text.
        argument = t.mid(i + 1, end < 0 ? -1 : end - i - 1);
    } else {
        qsizetype end = i;
        while (end < t.size() && !t[end].isSpace()) ++end;
        argument = t.mid(i, end - i);
    }
    // Field codes double the backslashes of paths.
    argument.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
}

// Holds all parse state for one ReadRtf call; data_, doc_ and options_ are references, so the
// reader must not outlive them.
class Reader {
public:
    Reader(const QByteArray& data, QTextDocument& document, const TRtfReadOptions& options)
        : data_(data), doc_(document), options_(options), cursor_(&document)
    {
    }

    void run();

private:
    void controlWord(const QByteArray& word, bool hasParam, int param);
    void controlSymbol(char c);
    void character(char16_t c);
    void openGroup();
    void closeGroup();

    void flush();
    void applyParagraph();
    void endParagraph(bool pageBreak = false);
    QTextCharFormat charFormat() const;
    void insertImage(const QImage& image, int width, int height);
    void finishInstruction(Field& field);
    void finishPicture();

    // The innermost group's state. run pushes the base state first and closeGroup is only called
    // above it, so the stack is never empty while parsing.
    State& st() { return stack_.back(); }

    const QByteArray& data_;
    QTextDocument& doc_;
    const TRtfReadOptions& options_;
    QTextCursor cursor_;

    std::vector<State> stack_;
    // While above zero, everything up to the matching closing braces is ignored.
    int overflowDepth_ = 0;    // groups opened beyond kMaxDepth
    int skipChars_ = 0;        // characters still to drop after \uN

    std::vector<QString> fonts_;   // by number; empty name: unknown
    std::vector<QColor> colors_;   // index 0 is automatic
    // Font number of the table entry being read, -1 between entries; tableName_ gathers that
    // entry's name.
    int tableFont_ = -1;
    QString tableName_;
    // Components of the colour entry being read; colorSet_ tells an entry with any component from
    // an empty one, which stays automatic.
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;

    std::vector<Field> fields_;
    Picture picture_;
    // Only one \pict is read at a time; a \pict met while one is open is skipped.
    bool inPicture_ = false;
    // Decoded bytes of all pictures so far, checked against kMaxAllPictureBytes.
    qsizetype pictureBytes_ = 0;
    int pictures_ = 0;
    // Pixels of all images inserted so far, checked against kMaxAllPixels.
    qint64 pixels_ = 0;

    // Text waiting to be inserted with pendingFormat_. pendingChars_, pendingField_ and
    // pendingLink_ are the state it was built from, so character can tell cheaply whether the
    // format may have changed.
    QString pending_;
    QTextCharFormat pendingFormat_;
    CharState pendingChars_;
    int pendingField_ = -1;
    bool pendingLink_ = false;
    // Whether the current block has had its paragraph format set; each block gets it once, before
    // its first text or picture.
    bool paragraphApplied_ = false;
    // Set by \* and consumed by the next control word.
    bool starred_ = false;
    // Set by \page so the next paragraph starts on a new page.
    bool breakBefore_ = false;
};

void Reader::run()
{
    const char* p = data_.constData();
    const qsizetype n = data_.size();
    qsizetype i = 0;
    stack_.push_back(State{});
    bool started = false;

    while (i < n) {
        const char c = p[i];
        if (c == '{') {
            ++i;
            skipChars_ = 0;
            // The first brace opens the document's group, whose state is the base pushed above, so
            // no extra state is stacked.
            if (!started) {
                started = true;
                continue;  // the document's own group is the base state
            }
            openGroup();
        } else if (c == '}') {
            ++i;
            skipChars_ = 0;
            // A brace closing a group past the depth limit only lowers the count.
            if (overflowDepth_ > 0) {
                --overflowDepth_;
            } else if (stack_.size() <= 1) {
                break;  // the document's group is closed: the rest is not RTF
            } else {
                closeGroup();
            }
        } else if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char d = p[i];
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                qsizetype start = i;
                while (i < n && ((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= 'A' && p[i] <= 'Z')))
                    ++i;
                // Words are cut to 32 bytes, so longer words match nothing.
                const QByteArray word(p + start, std::min<qsizetype>(i - start, 32));
                bool hasParam = false;
                bool negative = false;
                long long value = 0;
                if (i < n && p[i] == '-' && i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '9') {
                    negative = true;
                    ++i;
                }
                int digits = 0;
                while (i < n && p[i] >= '0' && p[i] <= '9') {
                    // Only the first 10 digits count, so value fits in long long; the rest are
                    // read and dropped, and the clamp below keeps it in int range, e.g.
                    // \fs99999999999 gives 2147483647.
                    if (digits++ < 10)
                        value = value * 10 + (p[i] - '0');
                    hasParam = true;
                    ++i;
                }
                if (i < n && p[i] == ' ')
                    ++i;  // the delimiter belongs to the word
                value = std::clamp<long long>(negative ? -value : value, -2147483647LL, 2147483647LL);
                // The byte count is clamped to the bytes left, so a huge count ends the input and
                // a negative one skips nothing.
                if (word == "bin" && hasParam) {
                    // Binary data follows: not ours to read, but skipped whole.
                    i += std::clamp<qsizetype>(qsizetype(value), 0, n - i);
                    continue;
                }
                // Control words inside over-deep groups are read past but have no effect.
                if (overflowDepth_ == 0)
                    controlWord(word, hasParam, int(value));
            } else if (d == '\'') {
                // \'hh: two hex digits give one Windows-1252 byte, e.g. \'e9 is byte 233.
                ++i;
                int hi = i < n ? hexValue(p[i]) : -1;
                int lo = i + 1 < n ? hexValue(p[i + 1]) : -1;
                if (hi >= 0 && lo >= 0) {
                    i += 2;
                    if (overflowDepth_ == 0)
                        character(Win1252ToUnicode(uint8_t(hi * 16 + lo)));
                }
            } else {
                ++i;
                if (overflowDepth_ == 0)
                    controlSymbol(d);
            }
        } else {
            ++i;
            // Raw line breaks are not text in RTF; paragraphs come from \par.
            if (c == '\r' || c == '\n' || overflowDepth_ > 0)
                continue;
            character(Win1252ToUnicode(uint8_t(c)));
        }
    }
    // An unterminated document ends its open groups, so fields and
    // pictures still read are kept.
    while (stack_.size() > 1)
        closeGroup();
    // Inserts the text still pending when the input ends.
    flush();
}

void Reader::openGroup()
{
    // Groups deeper than kMaxDepth get no state of their own: they are only counted, and their
    // contents are ignored until they close.
    if (int(stack_.size()) >= kMaxDepth) {
        ++overflowDepth_;
        return;
    }
    State next = st();
    // A field's result is a group inside the field's own group: the link
    // carries on into nested groups, a new \field starts afresh.
    stack_.push_back(next);
}

void Reader::closeGroup()
{
    // Copied because pop_back below destroys the top.
    const State closing = st();
    // Only the outermost \fldinst group ends the instruction; nested groups inside it add their
    // text to the same field.
    if (closing.dest == Dest::FieldInstruction && closing.field >= 0) {
        const State& outer = stack_[stack_.size() - 2];
        if (outer.dest != Dest::FieldInstruction)
            finishInstruction(fields_[size_t(closing.field)]);
    }
    // Likewise a picture is decoded only when its outermost \pict group closes.
    if (closing.dest == Dest::Picture) {
        const State& outer = stack_[stack_.size() - 2];
        if (outer.dest != Dest::Picture)
            finishPicture();
    }
    if (closing.dest == Dest::FontTable && tableFont_ >= 0) {
        // A font entry closed without its ";".
        if (!tableName_.trimmed().isEmpty() && tableFont_ < kMaxTableEntries) {
            if (size_t(tableFont_) >= fonts_.size())
                fonts_.resize(size_t(tableFont_) + 1);
            // A name already set by a ";" is kept.
            if (fonts_[size_t(tableFont_)].isEmpty())
                fonts_[size_t(tableFont_)] = tableName_.trimmed();
        }
        tableName_.clear();
    }
    stack_.pop_back();
}

void Reader::finishInstruction(Field& field)
{
    QString word, argument;
    splitInstruction(field.instruction, word, argument);
    if (word == QLatin1String("HYPERLINK")) {
        // The hook may rewrite the target; without one the argument is the target as written.
        field.target = options_.ReadHyperlink ? options_.ReadHyperlink(argument) : argument;
    } else if (word == QLatin1String("INCLUDEPICTURE")) {
        // The result holds the picture as it was when saved: ours comes
        // from the caller.
        field.skipResult = true;
        if (options_.ImportPicture && !argument.isEmpty()) {
            const QImage image = options_.ImportPicture(argument);
            // The caller's image must still fit the pixel budget, and it is shown at its own size.
            if (!image.isNull() && qint64(image.width()) * image.height() <= kMaxAllPixels - pixels_)
                insertImage(image, image.width(), image.height());
        }
    }
}

void Reader::finishPicture()
{
    // Called on each outermost Picture group close, but only a picture that is open gets finished.
    if (!inPicture_)
        return;
    inPicture_ = false;
    // The picture is moved out and picture_ reset before decoding, so the next \pict starts empty.
    const Picture picture = std::move(picture_);
    picture_ = Picture{};
    if (picture.data.isEmpty())
        return;
    // Bounded like every picture: its header first, then a decode whose
    // work the picture's size bounds.
    const QSize size = ReadPictureHeader(picture.data).Size;
    // The header's claimed size is checked against the remaining pixel budget before any decode,
    // e.g. with 49,000,000 pixels used a 2000x1000 picture is refused.
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxAllPixels - pixels_)
        return;
    const QImage image = LoadPicture(picture.data);
    if (image.isNull())
        return;
    int width = image.width(), height = image.height();
    // The goal size needs both sides; otherwise the decoded size is used.
    if (picture.goalWidth > 0 && picture.goalHeight > 0) {
        width = picture.goalWidth / 15;  // twips at 96 pixels an inch
        height = picture.goalHeight / 15;
    }
    // Scale is in percent, clamped to 1..1000; e.g. \picwgoal2880 gives 192 pixels, and
    // \picscalex50 makes that 96.
    width = int(qint64(width) * std::clamp(picture.scaleX, 1, 1000) / 100);
    height = int(qint64(height) * std::clamp(picture.scaleY, 1, 1000) / 100);
    insertImage(image, width, height);
}

void Reader::insertImage(const QImage& image, int width, int height)
{
    // Pending text goes in first so the picture lands after it, in a block whose format is already
    // set.
    flush();
    if (!paragraphApplied_)
        applyParagraph();
    width = std::clamp(width, 1, kMaxPictureSide);
    height = std::clamp(height, 1, kMaxPictureSide);
    // The budget counts the decoded image's pixels, not its shown size.
    pixels_ += qint64(image.width()) * image.height();
    // Each picture gets a new resource name, so pictures never replace one another among the
    // document's resources.
    const QString name = QStringLiteral("kavro-rtf-picture:%1").arg(++pictures_);
    doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(width);
    format.setHeight(height);
    cursor_.insertImage(format);
}

QTextCharFormat Reader::charFormat() const
{
    const CharState& s = stack_.back().chars;
    QTextCharFormat format;
    // Unknown or unnamed font numbers fall back to DefaultFont.
    QString family = options_.DefaultFont;
    if (s.font >= 0 && size_t(s.font) < fonts_.size() && !fonts_[size_t(s.font)].isEmpty())
        family = fonts_[size_t(s.font)];
    // Half points are clamped to 2..400, that is 1 to 200 points; \fs24 gives 12.
    double size = s.halfPoints > 0 ? std::clamp(s.halfPoints, 2, 400) / 2.0 : options_.DefaultPointSize;
    format.setFontFamilies({family});
    format.setFontPointSize(size);
    format.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(s.italic);
    format.setFontUnderline(s.underline);
    format.setFontStrikeOut(s.strike);
    // Colour 0, colour numbers past the table and entries left without components keep the default
    // foreground.
    if (s.color > 0 && size_t(s.color) < colors_.size() && colors_[size_t(s.color)].isValid())
        format.setForeground(colors_[size_t(s.color)]);
    if (s.vertical != 0)
        format.setVerticalAlignment(s.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                   : QTextCharFormat::AlignSubScript);
    const State& top = stack_.back();
    // Text inside a field result takes the link font, colour and underline over its own format,
    // but only once the instruction has given a target.
    if (top.linkResult && top.field >= 0) {
        const Field& field = fields_[size_t(top.field)];
        if (!field.target.isEmpty()) {
            format.setFontFamilies({options_.LinkFont});
            format.setFontUnderline(true);
            format.setForeground(options_.LinkColor);
            format.setAnchor(true);
            format.setAnchorHref(field.target);
        }
    }
    return format;
}

void Reader::applyParagraph()
{
    const ParaState& s = st().para;
    QTextBlockFormat format;
    format.setAlignment(s.align);
    // Twips to pixels at 15 each, clamped first, so e.g. \li720 gives 48 and \li99999 gives about
    // 1333.
    auto px = [](int twips) { return std::clamp(twips, -20000, 20000) / 15.0; };
    // Margins are never negative; the first-line indent may be, for hanging indents.
    format.setLeftMargin(std::max(0.0, px(s.left)));
    format.setRightMargin(std::max(0.0, px(s.right)));
    format.setTextIndent(px(s.first));
    format.setTopMargin(std::max(0.0, px(s.before)));
    format.setBottomMargin(std::max(0.0, px(s.after)));
    if (breakBefore_)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // A page break applies to one paragraph only.
    breakBefore_ = false;
    cursor_.setBlockFormat(format);
    paragraphApplied_ = true;
}

void Reader::flush()
{
    if (pending_.isEmpty())
        return;
    if (!paragraphApplied_)
        applyParagraph();
    // Unpaired surrogates from \u would make invalid text.
    for (qsizetype k = 0; k < pending_.size(); ++k) {
        const QChar ch = pending_[k];
        if (ch.isHighSurrogate() && k + 1 < pending_.size() && pending_[k + 1].isLowSurrogate()) {
            ++k;
            continue;
        }
        if (ch.isSurrogate())
            pending_[k] = QChar::ReplacementCharacter;
    }
    cursor_.insertText(pending_, pendingFormat_);
    pending_.clear();
}

void Reader::endParagraph(bool pageBreak)
{
    flush();
    // An empty paragraph still gets its format before its block is closed.
    if (!paragraphApplied_)
        applyParagraph();
    cursor_.insertBlock();
    // The new block takes the paragraph state current when its first content arrives, not the
    // state at \par.
    paragraphApplied_ = false;
    // A \page break is remembered for the next paragraph's format.
    breakBefore_ = pageBreak;
}

void Reader::character(char16_t c)
{
    if (skipChars_ > 0) {
        --skipChars_;
        return;
    }
    State& s = st();
    switch (s.dest) {
    case Dest::Skip:
        return;
    case Dest::FontTable:
        // A ";" ends a font entry. Entries without an \f number, or numbered 4096 or more, are
        // dropped, and names stop growing at 256 characters.
        if (c == u';') {
            if (tableFont_ >= 0 && tableFont_ < kMaxTableEntries) {
                if (size_t(tableFont_) >= fonts_.size())
                    fonts_.resize(size_t(tableFont_) + 1);
                fonts_[size_t(tableFont_)] = tableName_.trimmed();
            }
            tableName_.clear();
            tableFont_ = -1;
        } else if (tableName_.size() < 256) {
            tableName_.append(QChar(c));
        }
        return;
    case Dest::ColorTable:
        // Each ";" closes one entry, so the list index matches the \cf number; after 4096 entries
        // further ones are dropped and \cf naming them falls back to the default.
        if (c == u';' && colors_.size() < size_t(kMaxTableEntries)) {
            colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
            red_ = green_ = blue_ = 0;
            colorSet_ = false;
        }
        return;
    case Dest::FieldInstruction:
        if (s.field >= 0 && fields_[size_t(s.field)].instruction.size() < kMaxFieldInstruction)
            fields_[size_t(s.field)].instruction.append(QChar(c));
        return;
    case Dest::Picture:
        if (inPicture_) {
            // Non-ASCII characters count as no hex digit, so they and other stray characters are
            // ignored; a trailing odd digit never makes a byte.
            const int v = hexValue(char(c < 128 ? c : 0));
            if (v < 0 || pictureBytes_ >= kMaxAllPictureBytes || picture_.data.size() >= kMaxPictureBytes)
                return;
            if (picture_.pendingNibble) {
                picture_.data.append(char(picture_.nibble * 16 + v));
                ++pictureBytes_;
                picture_.pendingNibble = false;
            } else {
                picture_.nibble = char(v);
                picture_.pendingNibble = true;
            }
        }
        return;
    case Dest::Text:
        break;
    }
    // Control characters other than tab do not go into the text.
    if (c < 0x20 && c != u'\t' && c != 0x2028)
        return;
    // Most characters share the format of the one before.
    if (pending_.isEmpty() || !(s.chars == pendingChars_) || s.field != pendingField_
        || s.linkResult != pendingLink_) {
        // charFormat is rebuilt only when the state differs from the batch's, and the batch is
        // flushed only when the resulting format differs, so e.g. switching to a colour entry that
        // has no components keeps one run.
        const QTextCharFormat format = charFormat();
        if (!pending_.isEmpty() && format != pendingFormat_)
            flush();
        pendingFormat_ = format;
        pendingChars_ = s.chars;
        pendingField_ = s.field;
        pendingLink_ = s.linkResult;
    }
    pending_.append(QChar(c));
}

void Reader::controlSymbol(char c)
{
    switch (c) {
    // Escaped braces and backslash are literal text.
    case '\\': case '{': case '}':
        character(char16_t(uint8_t(c)));
        break;
    case '~':
        character(0x00A0);
        break;
    case '_':
        character(0x2011);
        break;
    case '-':
        break;  // optional hyphen
    // A backslash before a line break acts as \par, but only in text.
    case '\n': case '\r':
        if (st().dest == Dest::Text)
            endParagraph();
        break;
    case '*':
        // Set by the next control word: a destination we do not know is
        // skipped whole.
        starred_ = true;
        // Returns before the reset below so the flag survives to the next control word.
        return;
    default:
        break;
    }
    // Any other symbol between \* and a word cancels it.
    starred_ = false;
}

void Reader::controlWord(const QByteArray& word, bool hasParam, int param)
{
    // \* applies to this word only, so it is read and cleared before anything else.
    const bool starred = starred_;
    starred_ = false;
    State& s = st();
    // A toggle with no parameter or a non-zero one switches on: \b and \b1 turn bold on, \b0 turns
    // it off.
    const bool on = !hasParam || param != 0;

    // Words that change where the group's text goes.
    if (word == "fonttbl") { s.dest = Dest::FontTable; return; }
    if (word == "colortbl") { s.dest = Dest::ColorTable; return; }
    if (word == "field") {
        // A field opens only in text and below kMaxFields; its index goes into this group's state,
        // so the \fldinst and \fldrslt groups inside inherit it. Otherwise the whole field group
        // is skipped.
        if (s.dest == Dest::Text && int(fields_.size()) < kMaxFields) {
            flush();
            fields_.push_back(Field{});
            s.field = int(fields_.size()) - 1;
            s.linkResult = false;
        } else {
            s.dest = Dest::Skip;
        }
        return;
    }
    if (word == "fldinst") {
        // The instruction is read only directly inside a field in text, not within its result.
        if (s.field >= 0 && s.dest == Dest::Text && !s.linkResult)
            s.dest = Dest::FieldInstruction;
        else
            s.dest = Dest::Skip;
        return;
    }
    if (word == "fldrslt") {
        // The instruction group closes before the result starts, so skipResult is already known
        // here; otherwise the result's text becomes a link through linkResult.
        if (s.field >= 0 && s.dest == Dest::Text && !fields_[size_t(s.field)].skipResult) {
            flush();
            s.linkResult = true;
        } else {
            s.dest = Dest::Skip;
        }
        return;
    }
    if (word == "pict") {
        // Pictures are read only in text and one at a time, and picture_ starts fresh.
        if (s.dest == Dest::Text && !inPicture_) {
            flush();
            s.dest = Dest::Picture;
            inPicture_ = true;
            picture_ = Picture{};
        } else {
            s.dest = Dest::Skip;
        }
        return;
    }
    if (word == "shppict")
        return;  // holds the \pict we show
    // These destinations are skipped whatever the current destination and whether or not they are
    // starred.
    static const char* const skipped[] = {
        "stylesheet", "info", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
        "footerf", "footnote", "object", "nonshppict", "listtable", "listoverridetable", "rsidtbl",
        "themedata", "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "generator",
        "filetbl", "revtbl", "pntext", "pntxta", "pntxtb", "mmathPr", "fldtype"};
    for (const char* name : skipped) {
        if (word == name) {
            s.dest = Dest::Skip;
            return;
        }
    }

    // Within non-text destinations only the words each one understands have an effect.
    switch (s.dest) {
    case Dest::Skip:
    case Dest::FieldInstruction:
        return;
    // A starred group inside the font table drops its text so it does not join the font name.
    case Dest::FontTable:
        if (word == "f" && hasParam)
            tableFont_ = param;
        else if (starred)
            s.dest = Dest::Skip;  // panose, alternative names and the like
        return;
    case Dest::ColorTable:
        // Any component given sets colorSet_, so an entry like \red0\green0\blue0; is black while
        // a bare ";" stays automatic.
        if (word == "red") { red_ = std::clamp(param, 0, 255); colorSet_ = true; }
        else if (word == "green") { green_ = std::clamp(param, 0, 255); colorSet_ = true; }
        else if (word == "blue") { blue_ = std::clamp(param, 0, 255); colorSet_ = true; }
        return;
    case Dest::Picture:
        // Scale values are clamped when used, in finishPicture, not here.
        if (word == "picwgoal") picture_.goalWidth = std::clamp(param, 0, 1000000);
        else if (word == "pichgoal") picture_.goalHeight = std::clamp(param, 0, 1000000);
        else if (word == "picscalex") picture_.scaleX = param;
        else if (word == "picscaley") picture_.scaleY = param;
        return;
    case Dest::Text:
        break;
    }
    // An unknown starred destination in text: the group and its contents are skipped.
    if (starred) {
        s.dest = Dest::Skip;
        return;
    }

    CharState& ch = s.chars;
    ParaState& pa = s.para;
    // Words that match none of the tests below are ignored.
    if (word == "par") endParagraph();
    else if (word == "page") endParagraph(true);
    else if (word == "line") character(0x2028);
    else if (word == "tab") character(u'\t');
    else if (word == "pard") pa = ParaState{};
    else if (word == "plain") ch = CharState{};
    else if (word == "b") ch.bold = on;
    else if (word == "i") ch.italic = on;
    else if (word == "ul") ch.underline = on;
    else if (word == "ulnone") ch.underline = false;
    else if (word == "strike") ch.strike = on;
    else if (word == "f") ch.font = hasParam ? param : -1;
    else if (word == "fs") ch.halfPoints = hasParam ? param : 0;
    else if (word == "cf") ch.color = hasParam ? param : 0;
    else if (word == "super") ch.vertical = 1;
    else if (word == "sub") ch.vertical = -1;
    else if (word == "nosupersub") ch.vertical = 0;
    else if (word == "ql") pa.align = Qt::AlignLeft;
    else if (word == "qc") pa.align = Qt::AlignHCenter;
    else if (word == "qr") pa.align = Qt::AlignRight;
    else if (word == "qj") pa.align = Qt::AlignJustify;
    else if (word == "li") pa.left = param;
    else if (word == "ri") pa.right = param;
    else if (word == "fi") pa.first = param;
    else if (word == "sb") pa.before = param;
    else if (word == "sa") pa.after = param;
    else if (word == "uc") s.unicodeSkip = std::clamp(param, 0, 16);
    else if (word == "u" && hasParam) {
        character(char16_t(param < 0 ? param + 65536 : param));
        // Set after the character goes in, so the skip applies only to the fallback characters
        // that follow.
        skipChars_ = s.unicodeSkip;
    }
    else if (word == "bullet") character(0x2022);
    else if (word == "emdash") character(0x2014);
    else if (word == "endash") character(0x2013);
    else if (word == "lquote") character(0x2018);
    else if (word == "rquote") character(0x2019);
    else if (word == "ldblquote") character(0x201C);
    else if (word == "rdblquote") character(0x201D);
    else if (word == "emspace" || word == "enspace") character(u' ');
}

} // namespace

bool ReadRtf(const QByteArray& data, QTextDocument& document, const TRtfReadOptions& options)
{
    // The document is cleared even when the data is refused.
    document.clear();
    // Only the prefix is checked; whatever follows is read as far as it goes.
    if (!data.startsWith("{\\rtf"))
        return false;
    Reader reader(data, document, options);
    reader.run();
    return true;
}

} // namespace kavro
