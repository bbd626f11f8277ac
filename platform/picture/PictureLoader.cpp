/*
 * Decodes on the calling thread when the header is refused, within kQuickPixels, or there is no
 * receiver, and returns the result. Otherwise the decode runs on Qt Concurrent's pool, the call
 * returns nullopt, and `later` runs from the watcher's finished signal.
 */
#include "platform/picture/PictureLoader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace kavro {

std::optional<TDecodedPicture> DecodePictureSoon(QObject* receiver, const QByteArray& data, TPictureHeader& header,
                                                 std::function<void(const TDecodedPicture&)> later,
                                                 const TDecodeLimits& limits)
{
    header = ReadPictureHeader(data);
    // A refused header takes the quick path too, so its refusal comes back at once.
    const bool quick = header.Refusal != TPictureRefusal::None
                       || int64_t(header.Size.width()) * header.Size.height() <= picturelimit::kQuickPixels;
    if (quick || !receiver)
        return DecodePicture(data, limits);

    // The watcher lives with the receiver and goes with it; its going stops
    // the decode at the decoder's next row of blocks.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto* watcher = new QFutureWatcher<TDecodedPicture>(receiver);
    QObject::connect(watcher, &QObject::destroyed, [cancel] { cancel->store(true); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, later = std::move(later)] {
        const TDecodedPicture decoded = watcher->result();
        watcher->deleteLater();
        later(decoded);
    });
    // The copy goes into the task, so the caller's limits need not outlive the call; the task
    // points Cancel at the shared flag, which its captured pointer keeps alive.
    TDecodeLimits worker = limits;
    watcher->setFuture(QtConcurrent::run([data, worker, cancel]() mutable {
        worker.Cancel = cancel.get();
        return DecodePicture(data, worker);
    }));
    return std::nullopt;
}

} // namespace kavro
