// Private scratch places for one task (a theme package opened for reading,
// a template copied into a new website, a theme package being written),
// removed when the task ends. A program killed during such a task leaves
// its scratch behind; the next time the program makes one, what runs of the
// program no longer alive left is removed first.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kavro {

// A folder "kavro-<process>-XXXXXX" in the temporary folder, removed with
// the object.
class TScratchFolder {
public:
    TScratchFolder();
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// "kavro-<process>-": the start of every scratch name this process makes
// (a hidden one has a dot before it).
QString ScratchPrefix(qint64 process);

// Removes the entries of `folder` matching `pattern` (a wildcard pattern of
// scratch names, e.g. "kavro-*" or ".kavro-*.part") that belong to the
// user and were made by runs of the program no longer alive.
void RemoveLeftScratch(const QString& folder, const QString& pattern);

} // namespace kavro
