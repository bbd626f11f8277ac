#include "publish/PageStates.h"

#include "base/Stream.h"
#include "model/ValueText.h"
#include "model/WebsiteLayout.h"
#include "store/IFileManager.h"

#include <algorithm>
#include <charconv>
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

// The kept document: a first line naming the kind and its version, the
// number of pages, then a line a page, "<page> <size> <first map page>
// <write stamp> <1 waiting, 0 not>", fields apart by one blank, each line
// ended by a line feed. Nothing else is taken for it.
const char kKeptKind[] = "Kavro page states 1";
// A website of a million pages keeps some 40 MB.
constexpr TReadCeiling kKeptCeiling{64 * readceiling::kMB, "page states"};
constexpr qsizetype kMostKeptPages = 1000000;
constexpr qsizetype kLongestPageNumber = 20;

// The next field of a line up to `end`, or nothing.
template <typename T>
bool ReadField(const char*& at, const char* end, char after, T& value)
{
    const char* stop = std::find(at, end, after);
    if (stop == end || stop == at)
        return false;
    const auto [last, error] = std::from_chars(at, stop, value);
    if (error != std::errc() || last != stop)
        return false;
    at = stop + 1;
    return true;
}

bool ParseKept(const QByteArray& bytes, QHash<QString, TPageStates::KeptPage>& kept)
{
    const char* at = bytes.constData();
    const char* const end = at + bytes.size();
    const qsizetype kind = qsizetype(sizeof kKeptKind - 1);
    if (bytes.size() < kind + 1 || std::string_view(at, size_t(kind)) != kKeptKind || at[kind] != '\n')
        return false;
    at += kind + 1;
    qsizetype count = 0;
    if (!ReadField(at, end, '\n', count) || count < 0 || count > kMostKeptPages)
        return false;
    // Each line takes ten bytes at least: a count the bytes cannot hold
    // reserves no more than they can.
    kept.reserve(std::min(count, bytes.size() / 10));
    for (qsizetype i = 0; i < count; ++i) {
        const char* space = std::find(at, end, ' ');
        if (space == end || space - at > kLongestPageNumber)
            return false;
        const QString page = QString::fromLatin1(at, space - at);
        at = space + 1;
        TPageStates::KeptPage k;
        int waiting = 0;
        if (!IsBlockNumber(page) || !ReadField(at, end, ' ', k.Print.Size) || k.Print.Size < 0
            || !ReadField(at, end, ' ', k.Print.FirstMapPageNo) || !ReadField(at, end, ' ', k.Print.WriteStamp)
            || !ReadField(at, end, '\n', waiting) || (waiting != 0 && waiting != 1) || kept.contains(page))
            return false;
        k.Waiting = waiting == 1;
        kept.insert(page, k);
    }
    return at == end;
}

} // namespace

QString TPageStates::KeptPath(const QString& websiteID)
{
    return website::Folder(websiteID) + QStringLiteral("\\GeneratorPages.dat");
}

bool TPageStates::Candidates(TIFileManager& files, const QString& websiteID, QStringList& pages)
{
    pages.clear();
    QStringList changed;
    if (!valid_ || websiteID != website_ || !files.ChangedSince(mark_, changed))
        return Restore(files, websiteID, pages);
    const QString site = website::FolderName(websiteID);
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

bool TPageStates::Restore(TIFileManager& files, const QString& websiteID, QStringList& pages)
{
    const QString path = KeptPath(websiteID);
    QByteArray bytes;
    QHash<QString, KeptPage> kept;
    if (!files.FileExists(path) || files.Load(bytes, path, kKeptCeiling).Status != fmsDone || !ParseKept(bytes, kept))
        return false;
    QStringList folders, documents, listing;
    files.FindFolders(website::PagePrefix(websiteID) + QLatin1Char('*'), QString(), folders);
    for (const QString& folder : folders) {
        // Only a page number names a page folder of the site.
        const QString page = folder.mid(1);
        if (!IsBlockNumber(page))
            continue;
        listing.append(page);
        documents.append(website::PageDocumentPath(websiteID, page));
    }
    documents.append(path);
    std::vector<TFilePrint> prints;
    if (!files.Prints(documents, prints))
        return false;
    // Write times are kept to two seconds: a page written again in the two
    // seconds the kept document was written in could have its old print
    // back (same size, its old pages reused), so such a page is read, and
    // counts as one the kept document lags behind on, so that a document
    // written later vouches for it.
    const uint32_t keptStamp = prints.back().WriteStamp;
    order_ = listing;
    index_.clear();
    waiting_.clear();
    gone_.clear();
    prints_.clear();
    for (qsizetype i = 0; i < listing.size(); ++i) {
        const QString& page = listing[i];
        index_.insert(page, int(i));
        const auto k = kept.constFind(page);
        // A page whose document was written since it was kept is read.
        if (k == kept.constEnd() || !(k->Print == prints[size_t(i)])) {
            pages.append(page);
            continue;
        }
        if (k->Print.WriteStamp == keptStamp) {
            kept.remove(page);
            pages.append(page);
            continue;
        }
        prints_.insert(page, k->Print);
        if (k->Waiting) {
            waiting_.insert(page);
            pages.append(page);
        }
    }
    website_ = websiteID;
    kept_ = std::move(kept);
    keptKnown_ = true;
    lagging_.clear();
    return true;
}

void TPageStates::Begin(bool listing)
{
    valid_ = false;
    noted_.clear();
    if (listing) {
        order_.clear();
        index_.clear();
        waiting_.clear();
        gone_.clear();
        prints_.clear();
    }
}

void TPageStates::Note(const QString& pageID, bool exists, bool waiting)
{
    if (!exists) {
        waiting_.remove(pageID);
        prints_.remove(pageID);
        noted_.remove(pageID);
        if (index_.contains(pageID))
            gone_.insert(pageID);
        return;
    }
    noted_.insert(pageID);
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

void TPageStates::Settle(TIFileManager& files, const QString& websiteID)
{
    // The documents of the pages read are as this run leaves them: with a
    // publishing run's marks.
    const QStringList noted(noted_.cbegin(), noted_.cend());
    QStringList documents;
    for (const QString& page : noted)
        documents.append(website::PageDocumentPath(websiteID, page));
    std::vector<TFilePrint> prints;
    const bool printed = files.Prints(documents, prints);
    for (qsizetype i = 0; i < noted.size(); ++i) {
        if (prints[size_t(i)].Empty())
            prints_.remove(noted[i]);
        else
            prints_.insert(noted[i], prints[size_t(i)]);
    }
    noted_.clear();
    if (websiteID != website_)
        keptKnown_ = false;
    for (const QString& page : noted) {
        const auto k = kept_.constFind(page);
        const auto print = prints_.constFind(page);
        if (k != kept_.constEnd() && print != prints_.constEnd() && k->Print == *print
            && k->Waiting == waiting_.contains(page))
            lagging_.remove(page);
        else
            lagging_.insert(page);
    }
    if (!gone_.isEmpty()) {
        // Pages that went are dropped from the listing in one sweep.
        const QStringList before = order_;
        order_.clear();
        index_.clear();
        for (const QString& page : before) {
            if (gone_.contains(page)) {
                prints_.remove(page);
                if (kept_.contains(page))
                    lagging_.insert(page);
                continue;
            }
            index_.insert(page, int(order_.size()));
            order_.append(page);
        }
        gone_.clear();
    }
    website_ = websiteID;
    if (printed && (!keptKnown_ || lagging_.size() > kLagAllowed))
        Keep(files, websiteID);
    valid_ = true;
    mark_ = files.ChangeMark();
}

void TPageStates::Keep(TIFileManager& files, const QString& websiteID)
{
    QHash<QString, KeptPage> kept;
    QByteArray lines;
    for (const QString& page : order_) {
        const auto print = prints_.constFind(page);
        if (print == prints_.constEnd())
            continue;
        const KeptPage k{*print, waiting_.contains(page)};
        kept.insert(page, k);
        lines += page.toLatin1() + ' ' + QByteArray::number(qlonglong(k.Print.Size)) + ' '
            + QByteArray::number(k.Print.FirstMapPageNo) + ' ' + QByteArray::number(k.Print.WriteStamp) + ' '
            + (k.Waiting ? '1' : '0') + '\n';
    }
    const QByteArray head = QByteArray(kKeptKind) + '\n' + QByteArray::number(kept.size()) + '\n';
    TMemoryStream stream;
    stream.WriteBuffer(head.constData(), head.size());
    stream.WriteBuffer(lines.constData(), lines.size());
    // What cannot be kept is read again after the next opening.
    if (files.Save(stream, KeptPath(websiteID)).Status != fmsDone)
        return;
    kept_ = std::move(kept);
    keptKnown_ = true;
    lagging_.clear();
}

} // namespace kavro
