#include "publish/PageStates.h"

#include "model/ValueText.h"
#include "store/IFileManager.h"

#include <algorithm>
#include <optional>

namespace kavro {

namespace {

// The page a changed store path belongs to: "" for a path outside every
// page folder of the website; nullopt for a path that may hold pages (the
// website's folder or above it) or that cannot be placed.
std::optional<QString> PageOf(const QString& path, const QString& site)
{
    const QStringList names = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& name : names)
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return std::nullopt;
    if (names.size() < 2)
        return names.isEmpty() || names[0].compare(site, Qt::CaseInsensitive) == 0 ? std::nullopt
                                                                                   : std::optional<QString>(QString());
    if (names[0].compare(site, Qt::CaseInsensitive) != 0)
        return QString();
    const QString& folder = names[1];
    if (folder.size() > 1 && (folder[0] == u'P' || folder[0] == u'p') && IsBlockNumber(folder.mid(1)))
        return folder.mid(1);
    return QString();
}

bool NumberBefore(const QString& a, const QString& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

} // namespace

bool TPageStates::Candidates(const TIFileManager& files, const QString& websiteID, QStringList& pages) const
{
    pages.clear();
    QStringList changed;
    if (!valid_ || websiteID != website_ || !files.ChangedSince(mark_, changed))
        return false;
    const QString site = QStringLiteral("Website") + websiteID;
    QSet<QString> touched;
    for (const QString& path : changed) {
        const std::optional<QString> page = PageOf(path, site);
        if (!page)
            return false;
        if (!page->isEmpty())
            touched.insert(*page);
    }
    QList<int> listed;
    QStringList added;
    auto take = [&](const QString& page) {
        const auto at = index_.constFind(page);
        if (at != index_.constEnd())
            listed.append(*at);
        else
            added.append(page);
    };
    for (const QString& page : waiting_)
        take(page);
    for (const QString& page : touched)
        if (!waiting_.contains(page))
            take(page);
    std::sort(listed.begin(), listed.end());
    std::sort(added.begin(), added.end(), NumberBefore);
    for (int i : listed)
        pages.append(order_[i]);
    pages.append(added);
    return true;
}

void TPageStates::Begin(bool listing)
{
    valid_ = false;
    if (listing) {
        order_.clear();
        index_.clear();
        waiting_.clear();
        gone_.clear();
    }
}

void TPageStates::Note(const QString& pageID, bool exists, bool waiting)
{
    if (!exists) {
        waiting_.remove(pageID);
        if (index_.contains(pageID))
            gone_.insert(pageID);
        return;
    }
    gone_.remove(pageID);
    if (!index_.contains(pageID)) {
        index_.insert(pageID, int(order_.size()));
        order_.append(pageID);
    }
    if (waiting)
        waiting_.insert(pageID);
    else
        waiting_.remove(pageID);
}

void TPageStates::Settle(const TIFileManager& files, const QString& websiteID)
{
    valid_ = true;
    website_ = websiteID;
    mark_ = files.ChangeMark();
    if (gone_.isEmpty())
        return;
    // Pages that went are dropped from the listing in one sweep.
    const QStringList before = order_;
    order_.clear();
    index_.clear();
    for (const QString& page : before) {
        if (gone_.contains(page))
            continue;
        index_.insert(page, int(order_.size()));
        order_.append(page);
    }
    gone_.clear();
}

} // namespace kavro
