// What can still be read of a page document that no longer parses: its
// layout, its title and each block entry that stands whole, found in the
// text itself rather than through the XML parser, which gives up at the
// first damaged byte. The caller checks the entries against the block
// folders that are really there.
#pragma once

#include "model/PageConstants.h"
#include "model/PageDocument.h"

#include <QByteArray>
#include <QList>

namespace kavro {

// A salvage reads at most this many block entries: twice what a page may
// hold, so that a page saved just before a crash still fits, while hostile
// text never makes thousands of blocks.
inline constexpr int kSalvagedBlockLimit = 2 * pagelayout::kBoxLimit;

struct TPageSalvage {
    // The blocks whose entries read whole, in the order and the column the
    // text gives them (a known kind and a block number each, possibly a
    // block that is no longer there, or one named twice). The layout is
    // the two-column one unless it was read; PageID is not filled in: the
    // page folder's number is the page's.
    TPageDocumentData Data;
    bool LayoutRead = false;
    bool TitleRead = false;
    // Entries that were begun but could not be read, and whole entries
    // beyond kSalvagedBlockLimit.
    int UnreadEntries = 0;
};

// Reads what stands whole in `text`, damaged anywhere. Linear in its
// length, whatever the bytes.
TPageSalvage SalvagePageDocument(const QByteArray& text);

} // namespace kavro
