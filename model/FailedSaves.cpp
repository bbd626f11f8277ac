/*
 * Keeps the failed saves as entries of path, what and why, matched by path without regard to case.
 * TakeTelling and told_ make sure the user is told once for each stretch; told_ is reset only when
 * the list empties, through a success, Forget or Clear.
 */
#include "model/FailedSaves.h"

#include <QStringList>

namespace kavro {

namespace {

bool under(const QString& path, const QString& prefix)
{
    return path.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

bool TFailedSaves::Note(const QString& Path, const QString& What, const TIFileMessage& Result)
{
    const bool saved = Result.Status == fmsDone;
    // Every entry of this path goes, not just the first; the i-- stops the loop from skipping the
    // entry that moves into the freed place.
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (entries_[i].Path.compare(Path, Qt::CaseInsensitive) == 0)
            entries_.removeAt(i--);
    // A failure is appended after its older entries are dropped. A success resets told_ only when
    // it leaves the list empty, so the next failure starts a new stretch to be told of.
    if (!saved)
        entries_.append({Path, What, Result.Text});
    else if (entries_.isEmpty())
        told_ = false;
    return saved;
}

void TFailedSaves::Forget(const QString& Prefix)
{
    entries_.removeIf([&](const TEntry& e) { return under(e.Path, Prefix); });
    if (entries_.isEmpty())
        told_ = false;
}

void TFailedSaves::Clear()
{
    entries_.clear();
    told_ = false;
}

bool TFailedSaves::Holds(const QString& Prefix) const
{
    for (const TEntry& e : entries_)
        if (under(e.Path, Prefix))
            return true;
    return false;
}

QString TFailedSaves::Text() const
{
    if (entries_.isEmpty())
        return {};
    QStringList whats;
    for (const TEntry& e : entries_)
        if (!whats.contains(e.What))
            whats.append(e.What);
    // Each what is named once, in the order it first failed: three give "A, B and C", and one
    // gives just "A".
    QString named = whats.takeLast();
    if (!whats.isEmpty())
        named = whats.join(QStringLiteral(", ")) + QStringLiteral(" and ") + named;
    // The files of one stretch fail for one reason, told once: the first.
    QString why = entries_.first().Why;
    if (why.isEmpty())
        why = QStringLiteral("the file could not be written");
    return QStringLiteral("Your changes to ") + named + QStringLiteral(" could not be saved: ") + why +
           QLatin1Char('.');
}

bool TFailedSaves::TakeTelling()
{
    if (entries_.isEmpty() || told_)
        return false;
    told_ = true;
    return true;
}

} // namespace kavro
