// A copied picture block on the system clipboard. The private format
// carries the index of the entry in this run's block clipboard and, beside
// it, the whole record (formats, original picture, effects), so that a
// paste still works when the index no longer names that entry (another run
// copied it, or the list changed). A plain bitmap of what the block shows
// goes with it for other programs.
#pragma once

#include "controls/PictureControl.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QMimeData;

namespace kavro {

// The private clipboard format "KavroPicture" as a MIME type.
inline constexpr char kBlockClipboardMime[] = "application/x-kavropicture";

struct TBlockClip {
    QString RunID;       // names the run whose block clipboard the index is for
    QString ItemIndex;   // decimal index into that run's block clipboard
};

// The private data of one copied block.
QByteArray EncodeBlockClip(const TBlockClip& clip, const TIPictureControlInfo& record);
// False, with nothing trusted, for data that is not such a clip.
bool DecodeBlockClip(const QByteArray& data, TBlockClip& clip, TIPictureControlInfo& record);

// True when the clipboard offers a copied block or a picture to paste as one.
bool HasBlockOrBitmap(const QMimeData* data);

// This run's copied picture blocks: one at most, as each copy empties it
// first. The run has a name of its own, so that an entry another run left
// on the system clipboard is never taken for one of this run's.
class TBlockClipboard {
public:
    TBlockClipboard();
    ~TBlockClipboard();
    // Keeps the record as the only entry; the clip that names it.
    TBlockClip Keep(std::unique_ptr<TIPictureControlInfo> record);
    // The entry the clip names, when the clip is this run's and its index
    // still names one; none otherwise.
    const TIPictureControlInfo* Find(const TBlockClip& clip) const;
    void Clear();

private:
    std::vector<std::unique_ptr<TIPictureControlInfo>> records_;
    QString runID_;
};

} // namespace kavro
