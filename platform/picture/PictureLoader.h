// Decoding a picture without keeping the window waiting: one that its
// header refuses or shows small decodes at once; any other on a worker
// thread, its result handed back on the thread of the object that asked.
#pragma once

#include "platform/picture/PictureCodec.h"

#include <functional>
#include <optional>

class QObject;

namespace kavro {

// The decoded picture when it was decoded at once (its header refused it,
// or it has at most picturelimit::kQuickPixels); otherwise nothing, and
// `later` runs with the result on the receiver's thread once a worker has
// decoded it; never once the receiver is gone, whose decode then stops.
// `header` receives what the picture's header says either way.
[[nodiscard]] std::optional<TDecodedPicture> DecodePictureSoon(QObject* receiver, const QByteArray& data,
                                                               TPictureHeader& header,
                                                               std::function<void(const TDecodedPicture&)> later,
                                                               const TDecodeLimits& limits = {});

} // namespace kavro
