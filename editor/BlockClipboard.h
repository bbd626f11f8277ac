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

} // namespace kavro
