// The blocks of the page being edited, as data: each block's kind, place,
// settings and content as its stored files hold them, in the order of the
// page's two columns, with the page's number, title and layout. The page's
// stored files are written from it: a block's own files and the page
// document that lists the blocks. The controls that show the blocks report
// their edits into it; nothing here needs a widget, so the page can be
// edited, stored and read back without a window.
#pragma once

#include "model/PageDocument.h"
#include "model/StoredPageSalvage.h"
#include "model/WebsiteLayout.h"
#include "store/ReadCeilings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace kavro {

class TIFileManager;

// One block of the page.
struct TPageBlock {
    int Kind = 0;  // ictHeading, ictText or ictPicture
    QString ControlID;
    // The block's property document, as stored.
    QByteArray Settings;
    // A heading's or text block's rich text (RVF).
    QByteArray RichText;
    // A picture block's picture sized for its place, and its format
    // (".jpg", ".png"); none for a block that shows no picture yet.
    QByteArray Picture;
    QString PictureFormat;
    // The format of a picture block's original (".jpg", ".png").
    QString OriginalFormat;
    // What the block holds differs from what is stored of it.
    bool Changed = false;
    // What is stored of it could not be read: nothing replaces it.
    bool Locked = false;
};

// A file of a block the page lists that is stored and was not read (the
// file layer refused it), or settings that were read and do not parse.
struct TUnreadBlockFile {
    enum Part { ubSettings, ubText, ubPicture };
    QString ControlID;
    Part What = ubSettings;
    QString Path;
    const TReadCeiling* Ceiling = nullptr;
    // The file layer's reason; empty when it gave none.
    QString Why;
    bool Damaged = false;
};

// How a page was read, for a reader that shows it: the page's document as
// stored and what became of it, and every file of its blocks not read.
struct TPageReading {
    // In: a document that is damaged, missing, or lists what the page's
    // folder does not hold is rebuilt from the website file (see
    // StoredPageSalvage) rather than refused.
    bool Salvage = false;
    // The document is there and the file layer refused it.
    bool Refused = false;
    // Why the file layer did not give the document, when it was there.
    QString Why;
    // The document as stored (empty when it was not read).
    QByteArray Bytes;
    // Salvaged.Rewrite when the page was rebuilt; Salvaged.Data is then
    // what it shows.
    TSalvagedPage Salvaged;
    QList<TUnreadBlockFile> Unread;
};

// Writes one file of the page; false when it was not stored. A file larger
// than `ceiling` lets it be read back is not to be stored.
using TPageFileWriter =
    std::function<bool(const QString& path, const QByteArray& bytes, const TReadCeiling* ceiling)>;

class TPageContent {
public:
    static constexpr int kColumns = 2;

    QString WebsiteID;
    QString PageID;
    QString Title;
    int LayoutStyle = plsTwoColumn;

    // No page: no number, no title, no blocks (the website stays).
    void Clear();

    // The blocks of a column, from the top; none outside the columns.
    const QList<TPageBlock>& Column(int col) const;
    int BlockCount() const;

    // Where a block stands; Col -1 when the page does not hold it.
    struct TPlace {
        int Col = -1;
        int Index = -1;
        bool Found() const { return Col >= 0; }
    };
    TPlace Find(const QString& controlID) const;
    TPageBlock* Block(const QString& controlID);
    const TPageBlock* Block(const QString& controlID) const;

    // Puts the block at `index` of column `col` (-1, or past the end,
    // appends). False, nothing changed, outside the columns, without a
    // number, or for a number the page already holds.
    bool Insert(int col, int index, TPageBlock block);
    // Takes the block off the page; none when the page does not hold it.
    std::optional<TPageBlock> Remove(const QString& controlID);
    // Moves the block to `index` of column `col`, counted without it.
    bool Move(const QString& controlID, int col, int index);
    // Nothing counts as changed any more (what could not be stored was
    // given up); what the blocks hold stays.
    void ClearChanged();

    // The plain texts of the heading blocks, from the top of the main
    // column; a heading whose rich text does not read gives an empty one.
    QStringList Headings() const;
    // The page document that lists the page as it stands, saved at `when`.
    TPageDocumentData Document(const QDateTime& when) const;

    // The block's files through `write`: its settings and its rich text or
    // sized picture (named for where it stands). A locked block writes
    // nothing. True when all of it is stored; it then no longer counts as
    // changed, otherwise it stays changed and is written again next time.
    bool StoreBlock(const QString& controlID, const TPageFileWriter& write);
    // Every block still changed; true when all are stored.
    bool StoreChanged(const TPageFileWriter& write);
    bool StoreDocument(const QDateTime& when, const TPageFileWriter& write) const;

    // The page as stored: its document and the files of every block it
    // lists; a block without settings (none stored, or none in them) is
    // left out. False, with the reason, nothing held changed, when the
    // document is missing, can't be read or is not this page's, unless
    // `reading` asks for it to be salvaged and the salvage gives a page.
    // A block whose settings or text are stored and can't be read is kept
    // in its place, locked; so is a picture block whose settings do not
    // parse, while a text block's then shows empty and takes what is typed.
    // A picture that can't be read leaves its block without one.
    [[nodiscard]] bool Read(TIFileManager& files, const QString& websiteID, const QString& pageID,
                            QString& why, TPageReading* reading = nullptr);

private:
    // One block as the document lists it, its files read.
    std::optional<TPageBlock> readBlock(TIFileManager& files, const TPageBlockRef& ref, int col,
                                        QList<TUnreadBlockFile>& unread) const;

    std::array<QList<TPageBlock>, kColumns> columns_;
};

// A fresh block folder of the page holding an empty property document: its
// number, or empty with `why` (empty when no free number was left, else the
// file layer's reason).
QString ReserveBlockFolder(TIFileManager& files, const QString& websiteID, const QString& pageID, QString& why);

// Deletes the block's folder and, for a picture, its original picture. The
// file layer's reason when any of it stayed, else empty.
QString DeleteBlockFiles(TIFileManager& files, const QString& websiteID, const QString& pageID,
                         const TPageBlock& block);

} // namespace kavro
