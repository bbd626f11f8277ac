// The sub-folders of one disk folder, to walk into and back out of. Above
// every folder sits a place of our own, the top: the desktop, the home folder
// and the mounted volumes. Names sort as people count ("2" before "10").
#pragma once

#include <QListWidget>

namespace kavro {

class TFolderListView : public QListWidget {
    Q_OBJECT
public:
    explicit TFolderListView(QWidget* owner = nullptr);

    // Shows the top.
    void Initialize();
    // A path that is empty or no existing folder shows the top.
    void SetFolder(const QString& path);
    // The folder above; from a volume's root or the desktop, the top; the
    // top stays.
    void MoveFolderUp();
    // The folder's path with a trailing separator (empty at the top), or,
    // without asPath, the name it is shown by.
    QString GetPath(bool asPath) const;
    bool AtTop() const { return current_.isEmpty(); }
    // The full path of an entry.
    QString EntryPath(int row) const;
    // Rows are this many pixels high, so the view shows them all.
    int RowPixels() const;

signals:
    void FolderChange();

private:
    void fill(const QStringList& paths, const QStringList& captions);
    QString current_;
};

} // namespace kavro
