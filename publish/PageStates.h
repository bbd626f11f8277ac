// What the site generator keeps of a website's pages from one run to the
// next, so that a run after one page changed reads that page and not every
// page of the website: the page folders in the order the store listed them,
// and the pages that wait to be written (a readable document not marked
// published).
//
// The states trust nothing the file layer cannot vouch for: every page its
// change journal names since the last run is read again, and every page is
// listed and read again when the journal cannot tell (another website file,
// a repair, too many changes) or names the website's folder itself.
#pragma once

#include "store/ChangeJournal.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kavro {

class TIFileManager;

class TPageStates {
public:
    // The pages a run that writes only the waiting pages must look at, in
    // listing order (pages made since the last listing last, by number);
    // false when every page must be listed and read.
    bool Candidates(const TIFileManager& files, const QString& websiteID, QStringList& pages) const;

    // A run begins, over every page listed afresh (`listing`) or over the
    // candidates only; nothing is trusted until it has settled.
    void Begin(bool listing);
    // What the run found of one page, in listing order: gone (its folder is
    // no more), or there and waiting to be written or not.
    void Note(const QString& pageID, bool exists, bool waiting);
    // The run is over and everything it read is noted: the states hold
    // until the next change the file layer records.
    void Settle(const TIFileManager& files, const QString& websiteID);

private:
    bool valid_ = false;
    QString website_;
    TChangeMark mark_;
    QStringList order_;           // page numbers as last listed, new ones after
    QHash<QString, int> index_;   // position in order_
    QSet<QString> waiting_;
    QSet<QString> gone_;          // noted gone, still in order_
};

} // namespace kavro
