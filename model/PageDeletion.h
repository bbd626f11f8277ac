// Deleting a page of a website: what leads to it (the navigation bar and
// the links in other pages' texts), and the deletion itself, which turns
// those links into plain text (their words kept) and takes the page's files
// out of the website. Headless: the main window asks and shows.
#pragma once

#include "platform/richtext/RVStyle.h"

#include <QString>
#include <QStringList>

namespace kavro {

class TIFileManager;

// Any page may be deleted but the home page, the website's front door.
bool IsDeletablePage(const QString& pageID);

// What leads to a page.
struct TPageLinkers {
    bool NavBar = false;   // the navigation bar links to it
    QStringList PageIDs;   // the other pages whose texts link to it
    QStringList Titles;    // their titles, in the same order
};

// Reads every text of the website (nothing is changed). `textStyle` is the
// sheet the texts are read with, the editor's.
TPageLinkers FindLinksTo(TIFileManager& files, const QString& websiteID, const QString& pageID,
                         const TRVStyle& textStyle);

// The stored title of a page, read from a damaged document as far as it
// stands whole ("" when it has none or can't be read).
QString StoredPageTitle(TIFileManager& files, const QString& websiteID, const QString& pageID);

// The confirmation's question, naming the page and what leads to it.
QString DeletePageQuestion(const QString& title, const TPageLinkers& linkers);

struct [[nodiscard]] TPageDeletion {
    bool Ok = false;
    QString Failure;  // why, in the user's words, when not Ok
};

// Unlinks every link to the page (the texts and the navigation bar written
// in one change of the website; the pages changed are marked unpublished
// and the navigation bar changed, so a publish writes them again), then
// deletes the page's folder with everything in it, and what a generation
// left of it. A page that can't be deleted keeps its files; its links are
// then plain text already.
TPageDeletion DeletePage(TIFileManager& files, const QString& websiteID, const QString& pageID,
                         const TRVStyle& textStyle);

} // namespace kavro
