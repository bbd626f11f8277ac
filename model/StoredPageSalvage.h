// A page whose document is damaged, or lists blocks that are not there,
// rebuilt from what the document still names and the block folders that
// are really in the website file. The editor shows and rewrites such a page
// from it; export and publish make the page from it without writing
// anything back.
#pragma once

#include "model/PageDocument.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavro {

class TIFileManager;

struct TSalvagedPage {
    TPageDocumentData Data;
    // What is shown differs from what the document lists: it is written
    // anew when the page is opened.
    bool Rewrite = false;
    bool TitleRead = true;
    bool LayoutRead = true;
    QStringList InPlace;  // blocks where the document puts them
    QStringList Moved;    // blocks found by their folders alone, put at the end
    int LeftOff = 0;      // blocks beyond what a salvaged page shows
};

// A heading, a text block or a picture block.
bool IsBlockKind(int kind);

// Whether a document that parsed lists what the page folder can't hold as
// it stands: a kind or number that is no block's, a block named twice or
// one whose folder is gone, a column missing.
bool PageNeedsSalvage(TIFileManager& files, const QString& websiteID, const QString& pageID,
                      const TPageDocumentData& data);

// The page from its document (`whole` when it parsed, else its bytes) and
// its block folders; false when that gives nothing to show.
bool SalvageStoredPage(TIFileManager& files, const QString& websiteID, const QString& pageID,
                       const QByteArray& bytes, const TPageDocumentData* whole, TSalvagedPage& salvaged);

} // namespace kavro
