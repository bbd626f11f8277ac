#include "store/ChangeJournal.h"

#include <atomic>

namespace kavro {

namespace {

// Store numbers are never reused within the process, so a mark of a closed
// store never matches the store opened after it.
uint64_t NextStore()
{
    static std::atomic<uint64_t> next{0};
    return ++next;
}

QString Normalised(const QString& Path)
{
    QString path = Path;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!path.startsWith(QLatin1Char('\\')))
        path.prepend(QLatin1Char('\\'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

} // namespace

TChangeJournal::TChangeJournal()
    : store_(NextStore())
{
}

void TChangeJournal::Restart()
{
    store_ = NextStore();
    serial_ = 0;
    ring_.clear();
}

void TChangeJournal::Record(const QString& Path)
{
    if (ring_.size() < Kept)
        ring_.resize(Kept);
    ring_[serial_ % Kept] = Normalised(Path);
    ++serial_;
}

bool TChangeJournal::ChangedSince(const TChangeMark& Mark, QStringList& Paths) const
{
    Paths.clear();
    if (Mark.Store != store_ || Mark.Serial > serial_ || serial_ - Mark.Serial > Kept)
        return false;
    for (uint64_t n = Mark.Serial; n < serial_; ++n)
        Paths.append(ring_[n % Kept]);
    return true;
}

} // namespace kavro
