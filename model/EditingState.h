// What is being edited, by number: the website, the page shown and the
// theme worn, and whether the website has changes not yet published. The
// page model keeps it as it shows and saves the page; the website's editing
// reads and sets it as it opens websites and writes their state files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavro {

class TIFileManager;

struct TEditingState {
    QString WebsiteID;  // "" while no website is open
    QString PageID;     // "" while no page is open
    QString ThemeID;
    bool WebsiteModified = false;
};

// The page being edited as the website's roads drive it: its numbers and
// what the roads ask of it as they open and make websites. The page model
// is one; a test stands in for it without a window.
class TIPageEditing : public TEditingState {
public:
    virtual ~TIPageEditing() = default;
    // The page is taken off whatever could not be saved of it (the road
    // asked the user first), and nothing left pending shows or saves it
    // later.
    virtual void ClosePage() = 0;
    // A stored page of the open website shown.
    virtual void LoadPage(const QString& pageID) = 0;
    // A new page with that title, made and left; its number, "" when none
    // could be had or it could not be stored (which is told).
    virtual QString CreateSectionPage(const QString& title) = 0;
    virtual void BuildNavBar(const QStringList& titles, const QStringList& pageIDs) = 0;
    // The pages visited start again: only `pageID`, none when empty.
    virtual void StartHistory(const QString& pageID) = 0;
    // A state file or theme document stored as one of the checked saves,
    // `what` naming it to the user; true when it was stored.
    virtual bool SaveDocument(TIFileManager& files, const QString& path, const QString& what,
                              const QByteArray& bytes) = 0;
};

} // namespace kavro
