// The editor's saves that failed and are still to be made, and when the
// user is told of them.
//
// Each stored file whose last save failed is kept with what it belongs to,
// in the user's words ("the page "Home"", "the navigation bar"), and why
// the file layer says it failed. A file leaves the list when a save of it
// succeeds, or when what it belongs to is deleted or given up. The user is
// told once while the list stays filled: one message for a stretch of
// failures, and another only after everything was saved in between.
#pragma once

#include "store/IFileManager.h"

#include <QList>
#include <QString>

namespace kavro {

class TFailedSaves {
public:
    // The outcome of one save of the file at Path, part of What; true when
    // it was saved.
    bool Note(const QString& Path, const QString& What, const TIFileMessage& Result);
    // The files at Prefix and below are no longer to be saved.
    void Forget(const QString& Prefix);
    void Clear();
    bool Empty() const { return entries_.isEmpty(); }
    // Whether a file at Prefix or below is still to be saved.
    bool Holds(const QString& Prefix) const;
    // "Your changes to <what> and <what> could not be saved: <why>."
    QString Text() const;
    // True once for each stretch of failures: the user is to be told now.
    bool TakeTelling();

private:
    struct TEntry {
        QString Path;
        QString What;
        QString Why;
    };
    QList<TEntry> entries_;
    bool told_ = false;
};

} // namespace kavro
