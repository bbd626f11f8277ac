// The page's one undo: every change to the page the user makes (a block
// inserted, deleted, pasted or moved, a picture's crop, rotation or
// effects, a link, the title, alignment, text styles, and what was typed in
// a block once it is left) is one step of a QUndoStack. The page's stored
// files are what a step is made of: it keeps the files that step changed,
// as they were before it and after it, so undoing or redoing writes them
// back like any edit and the page is shown again from them. The steps go
// when the page is left.
#pragma once

#include "store/IFileManager.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <optional>

namespace kavro {

// The stored files of one page, by their store path.
using TPageFiles = QMap<QString, QByteArray>;
// What a step changed: each file it touched as it stands on one side of the
// step, none where the file did not exist there.
using TPageChanges = QMap<QString, std::optional<QByteArray>>;

// Steps kept for a page, and the bytes they may keep together; past either
// the oldest go first. A step keeps the files it changed twice (before and
// after), so a page's pictures inserted and deleted over and over stay
// within the budget.
inline constexpr int kPageStepsKept = 100;
inline constexpr qint64 kPageStepBytesKept = 64 * 1024 * 1024;
// A page whose stored files take more than this (or one file more than a
// quarter of it) keeps no steps: what it would have to hold is not held.
inline constexpr qint64 kPageFilesKept = 32 * 1024 * 1024;

class TPageUndo : public QObject {
    Q_OBJECT
public:
    explicit TPageUndo(QObject* owner = nullptr);
    ~TPageUndo() override;

    QUndoStack& Stack() { return stack_; }

    // The page as stored now is where the steps start; the steps of the
    // page before go.
    void Begin(TIFileManager& files, const QString& websiteID, const QString& pageID);
    // The page was left: no step is kept.
    void Clear();
    bool Active() const { return files_ != nullptr; }
    const QString& PageID() const { return pageID_; }

    // What the page's stored files changed since the last step becomes one
    // step named `name` ("Insert Picture"); false when nothing of the page
    // changed.
    bool Record(const QString& name);

    // The bytes the steps keep, for the budget.
    qint64 BytesKept() const { return bytesKept_; }

    // Shows the page again from its stored files, after an undo or a redo
    // wrote them back.
    std::function<void()> Reload;
    // Told when the files of an undo or redo could not all be written: why,
    // in the user's words. The page then shows what is stored, and the
    // steps, which no longer fit it, are gone.
    std::function<void(const QString&)> Failed;

private:
    class Step;
    bool inPage(const QString& path) const;
    bool tracked(const QString& path) const;
    TPageFiles read() const;
    void readFolder(const QString& folder, TPageFiles& into) const;
    // The stored files as they are now, from those of the last step and
    // the changes the file layer saw since.
    TPageFiles current() const;
    // Writes one side of a step back.
    void apply(const TPageChanges& changes);
    // Drops the oldest steps while the steps keep more than the budget.
    void trim();

    QUndoStack stack_;
    TIFileManager* files_ = nullptr;
    QString websiteID_;
    QString pageID_;
    TPageFiles state_;
    TChangeMark mark_;
    bool applying_ = false;
    mutable qint64 read_ = 0;
    qint64 bytesKept_ = 0;
};

// True when the two page documents hold the same page: the date a page was
// saved at and whether it was published since do not count.
bool SamePageDocument(const QByteArray& a, const QByteArray& b);

} // namespace kavro
