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
//
// Between openings of the website the states are kept in a document of its
// own beside the pages, with the print of each page document as it was
// when last read (see TFilePrint). After the website is opened again, a
// page whose document no longer has that print (written since, by this
// program or another, or by an older one that knows nothing of the kept
// states) is read again, as is every page the document does not name; a
// kept document that cannot be read, or one that is not the kind this
// program writes, is no document, and every page is read. The document is
// written again when a good number of pages changed since.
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
    bool Candidates(TIFileManager& files, const QString& websiteID, QStringList& pages);

    // A run begins, over every page listed afresh (`listing`) or over the
    // candidates only; nothing is trusted until it has settled.
    void Begin(bool listing);
    // What the run found of one page, in listing order: gone (its folder is
    // no more), or there and waiting to be written or not.
    void Note(const QString& pageID, bool exists, bool waiting);
    // The run is over and everything it read is noted: the states hold
    // until the next change the file layer records. The kept document is
    // written when it lags behind.
    void Settle(TIFileManager& files, const QString& websiteID);

    // The kept document of a website.
    static QString KeptPath(const QString& websiteID);
    // Pages changed since the kept document was written that are let wait
    // for the next time it is: each is read once after the website is
    // opened again.
    static constexpr int kLagAllowed = 64;

    // A page as the kept document has it.
    struct KeptPage {
        TFilePrint Print;
        bool Waiting = false;
    };

private:
    // Trusts the kept document as far as the prints allow; false without
    // a usable one.
    bool Restore(TIFileManager& files, const QString& websiteID, QStringList& pages);
    void Keep(TIFileManager& files, const QString& websiteID);

    bool valid_ = false;
    QString website_;
    TChangeMark mark_;
    QStringList order_;           // page numbers as last listed, new ones after
    QHash<QString, int> index_;   // position in order_
    QSet<QString> waiting_;
    QSet<QString> gone_;          // noted gone, still in order_
    QSet<QString> noted_;         // noted there by the running run
    QHash<QString, TFilePrint> prints_;  // of each page's document as last read
    // What the kept document says, when it is known; the pages whose
    // states differ from it.
    bool keptKnown_ = false;
    QHash<QString, KeptPage> kept_;
    QSet<QString> lagging_;
};

} // namespace kavro
