// The rich-text document: an ordered list of items, the style sheet they
// refer to, document properties, and the RVF writer and reader that store
// it (RVFWriter.cpp, RVFReader.cpp).
//
// An item is text in a text style (StyleNo 0 or more) or another kind
// (StyleNo negative, see RVFormat.h). Paragraphs are implicit: an item
// without rvioSameAsPrev opens one (rvioBR opens a new line inside the
// current one), and the items of a paragraph share its ParaNo.
#pragma once

#include "base/Stream.h"
#include "platform/richtext/RVFormat.h"
#include "platform/richtext/RVStyle.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace kavro {

// A named position before an item.
struct TRVCheckpoint {
    QString Name;
    std::optional<QString> Tag;
    bool RaiseEvent = false;
    bool Persistent = false;
    bool operator==(const TRVCheckpoint&) const = default;
};

// Properties of pictures and controls written as "name=value" lines.
struct TRVExtraProperties {
    int VShift = 0;
    bool VShiftAbs = false;
    int Width = 0;   // 0: the picture's own size
    int Height = 0;
    bool Transparent = false;
    int TransparentMode = 0;
    TColor TransparentColor = 0;
    int MinHeightOnPage = 0;
    int Spacing = 1;
    bool Resizable = false;
    bool Unremovable = false;
    bool NoHtmlSize = false;
    QString Alt;
    QString FileName;
    bool operator==(const TRVExtraProperties&) const = default;
};

enum TRVBreakStyle { rvbsLine, rvbsRectangle, rvbs3d };
enum TRVVAlign { rvvaBaseline, rvvaMiddle };

struct TRVItem {
    int StyleNo = 0;
    int ParaNo = 0;
    TRVItemOptions Options = rvioUnicode;
    std::optional<QString> Tag;  // none, or e.g. "LOC:5"
    QString Hint;
    QString Text;  // the characters of a text item
    QByteArray Name;  // the item name of any other kind
    std::optional<TRVCheckpoint> Checkpoint;

    // Break lines.
    TColor BreakColor = clNone;
    int BreakStyle = rvbsLine;
    int BreakWidth = 1;

    // Pictures and controls: the class name and the body as that class
    // stores itself.
    int VAlign = rvvaBaseline;
    QByteArray ClassName;
    QByteArray Data;
    bool InvalidPicture = false;  // the body could not be decoded
    TRVExtraProperties Extra;

    // Kinds the program never makes (hotspots, bullets, list markers,
    // tables, registered kinds): the header after the tag and the data lines
    // are kept as they were read, the last line being binary when
    // LastLineBinary.
    QByteArray HeaderTail;
    QList<QByteArray> Lines;
    bool LastLineBinary = false;

    bool IsText() const { return StyleNo >= 0; }
    // A break line or a table takes the whole width: the item after it
    // always opens a paragraph.
    bool IsFullWidth() const { return StyleNo == rvsBreak || StyleNo == rvsTable; }
    bool SameAsPrev() const { return Options & rvioSameAsPrev; }
    // The three paragraph options exclude one another.
    void SetSameAsPrev(bool on);
    void SetBR(bool on);
    void SetPageBreakBefore(bool on);

    bool operator==(const TRVItem&) const = default;
};

struct TRVLayoutInfo {
    int LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    int MinTextWidth = 0, MaxTextWidth = 0;
    bool operator==(const TRVLayoutInfo&) const = default;
};

// A selection from (StartItem, StartOffs) to (EndItem, EndOffs). Offsets
// count characters in text items; 0 is before and 1 after any other item.
struct TRVSelection {
    int StartItem = -1, StartOffs = 0, EndItem = -1, EndOffs = 0;
    bool IsEmpty() const { return StartItem < 0 || (StartItem == EndItem && StartOffs == EndOffs); }
};

class TRichTextDocument {
public:
    // The sheet is shared, as the main window shares its sheets among its
    // text controls; it must outlive the document.
    explicit TRichTextDocument(const TRVStyle* style);

    const TRVStyle& Style() const { return *style_; }
    void SetStyle(const TRVStyle* style) { style_ = style; }

    QList<TRVItem> Items;
    QStringList DocProperties;
    TRVFOptions RVFOptions = kDefaultRVFOptions;
    TRVFReaderStyleMode RVFTextStylesReadMode = rvf_sIgnore;
    TRVFReaderStyleMode RVFParaStylesReadMode = rvf_sIgnore;
    TRVFWarnings RVFWarnings = 0;  // of the last read
    // Reading stops, and fails, once the document holds more items than
    // this (0: no ceiling); the work a read does is bounded by it.
    int ItemCeiling = 0;
    TColor Color = clNone;          // background, written under rvfoSaveBack
    int BackgroundStyle = 0;
    TRVLayoutInfo Layout;           // written under rvfoSaveLayout
    TRVSelection Selection;

    void Clear();
    int ItemCount() const { return int(Items.size()); }

    // Builders: a text item opening a paragraph, continuing the last one, or
    // opening a new line in it.
    TRVItem& AddNL(const QString& text, int styleNo, int paraNo, const std::optional<QString>& tag = std::nullopt);
    TRVItem& Add(const QString& text, int styleNo, const std::optional<QString>& tag = std::nullopt);
    TRVItem& AddBR(const QString& text, int styleNo, const std::optional<QString>& tag = std::nullopt);

    // Index of the first item of the paragraph holding `index`.
    int ParagraphStart(int index) const;
    // The items of a paragraph take the ParaNo of its first item.
    void NormalizeParagraphs();

    // Writer (RVFWriter.cpp). True unless writing raised an error.
    bool SaveRVFToStream(TStream& stream, bool selectionOnly);
    bool SaveRVFToStreamEx(TStream& stream, TRVFSaveScope scope);
    bool SaveRVF(const std::string& fileName, bool selectionOnly);
    // The document as a 32-bit little-endian length and an RVF document.
    void DataWriter(TStream& stream);

    // Reader (RVFReader.cpp).
    bool LoadRVFFromStream(TStream& stream);
    bool LoadRVF(const std::string& fileName);
    bool InsertRVFFromStream(TStream& stream, int index, bool replace);
    bool AppendRVFFromStream(TStream& stream, int paraNo);
    bool DataReader(TStream& stream);

private:
    const TRVStyle* style_;
};

} // namespace kavro
