/*
 * Lists either the sub-folders of the current folder or, when current_ is empty, the top: the
 * desktop, the home folder and the volume roots. SetFolder builds matching lists of paths and
 * captions. fill then replaces the items, keeping each full path under Qt::UserRole, and
 * FolderChange is emitted. A click on a row passes that row's stored path back to SetFolder, which
 * walks down; MoveFolderUp walks back. Whenever current_ is set it ends with a separator.
 */
#include "controls/FolderListView.h"

#include <QCollator>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <numeric>

namespace kavro {

namespace {

// Stored paths end with '/', so the same folder given with or without one counts as a duplicate.
QString withSeparator(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

} // namespace

TFolderListView::TFolderListView(QWidget* owner) : QListWidget(owner)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    // EntryPath gives an empty string for a row that does not exist, which shows the top.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        SetFolder(EntryPath(row(item)));
    });
}

void TFolderListView::Initialize()
{
    SetFolder(QString());
}

QString TFolderListView::EntryPath(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry ? entry->data(Qt::UserRole).toString() : QString();
}

int TFolderListView::RowPixels() const
{
    // fill uses this same height for each item and for the height of the whole view.
    return fontMetrics().height() + 6;
}

void TFolderListView::fill(const QStringList& paths, const QStringList& captions)
{
    clear();
    QFileIconProvider icons;
    for (int i = 0; i < paths.size(); ++i) {
        auto* entry = new QListWidgetItem(icons.icon(QFileIconProvider::Folder), captions[i], this);
        entry->setData(Qt::UserRole, paths[i]);
        entry->setSizeHint(QSize(0, RowPixels()));
    }
    // Example: a font height of 14 gives rows of 20, so 5 entries make the view 104 pixels high.
    // An empty list still leaves the view one row high.
    setFixedHeight(std::max(RowPixels(), RowPixels() * count() + 4));
    if (count() > 0) {
        setCurrentRow(0);
        scrollToItem(item(0));
    }
}

void TFolderListView::SetFolder(const QString& path)
{
    const QFileInfo info(path);
    QStringList paths, captions;
    // An empty path and a path that is not an existing directory both fall back to the top.
    if (path.isEmpty() || !info.isDir()) {
        current_.clear();
        auto addPlace = [&](const QString& place, const QString& caption) {
            // A place that is empty, is not a directory or is already listed is skipped, so only
            // the first caption is kept for a shared path.
            if (!place.isEmpty() && QFileInfo(place).isDir() && !paths.contains(withSeparator(place))) {
                paths << withSeparator(place);
                captions << caption;
            }
        };
        addPlace(desktopFolder(), tr("Desktop"));
        addPlace(QDir::homePath(), tr("Home"));
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
            if (volume.isValid() && volume.isReady())
                addPlace(volume.rootPath(), volume.displayName());
    } else {
        current_ = withSeparator(info.absoluteFilePath());
        // Hidden and system folders are listed; '.' and '..' are not.
        const QFileInfoList children = QDir(current_).entryInfoList(
            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // The C locale has no collation of its own: numbers would sort as
        // text there.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        QCollator collator(locale);
        // Numeric mode compares runs of digits as numbers, and case is ignored.
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QFileInfo> kept;
        for (const QFileInfo& child : children)
            // Archives that show as folders are not folders to look in.
            if (!child.fileName().toLower().endsWith(QStringLiteral(".zip")))
                kept.push_back(child);
        std::sort(kept.begin(), kept.end(),
                  [&](const QFileInfo& a, const QFileInfo& b) { return collator.compare(a.fileName(), b.fileName()) < 0; });
        for (const QFileInfo& child : kept) {
            paths << withSeparator(child.absoluteFilePath());
            captions << child.fileName();
        }
    }
    fill(paths, captions);
    // The signal is emitted after every SetFolder, even when the folder shown has not changed.
    emit FolderChange();
}

void TFolderListView::MoveFolderUp()
{
    if (current_.isEmpty())
        return;
    // cleanPath drops the trailing separator, so the path can be compared with the desktop path
    // and tested with isRoot.
    const QString here = QDir::cleanPath(current_);
    QDir up(here);
    // Example: '/home/a/docs/' moves to '/home/a', which SetFolder stores as '/home/a/'.
    if (here == QDir::cleanPath(desktopFolder()) || QDir(here).isRoot() || !up.cdUp())
        SetFolder(QString());
    else
        SetFolder(up.absolutePath());
}

QString TFolderListView::GetPath(bool asPath) const
{
    if (asPath)
        return current_;
    if (current_.isEmpty())
        return tr("Desktop");
    const QString name = QFileInfo(QDir::cleanPath(current_)).fileName();
    // A root such as '/' has no file name, so its full path is returned instead.
    return name.isEmpty() ? current_ : name;
}

} // namespace kavro
