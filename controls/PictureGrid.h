// A scrolling grid of thumbnail cells over one folder of a file layer (a
// folder inside a container or a disk folder), newest first. Thumbnails are
// decoded after painting, a cell at a time, so a large folder never holds the
// window up; the owner may take over adding and drawing items.
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kavro {

class TIFileManager;
struct TIFileSearchRec;

class TICustomPictureItem {
public:
    virtual ~TICustomPictureItem() = default;
    QString FileName;
    QString Path;
    QDateTime Date;          // the entry's last write
    QByteArray Preview;      // the picture, scaled to the grid's preview bounds
    int PictureWidth = 0;    // before scaling
    int PictureHeight = 0;
    qint64 Size = 0;
    QString KeyWords;
    bool ThumbnailMade = false;
    QImage Thumbnail;
};

class TIThemePictureItem : public TICustomPictureItem {
public:
    QString PictureFileName;
    QString Name, Author, Copyright, Website, Comment;
    QDateTime CreationDate;
    // A card is listed at once and read afterwards, away from painting;
    // Refusal says why a theme that was read can't be used.
    bool Read = false;
    QString Refusal;
    quint64 ReadTicket = 0;
};

class TIPictureGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Items = std::vector<std::unique_ptr<TICustomPictureItem>>;
    // Returns true when it added (or deliberately skipped) the entry itself.
    using AddCustomItem = std::function<bool(TIPictureGrid&, const TIFileSearchRec&, Items&, int index)>;
    // Returns true when it drew the cell itself.
    using DrawCustomItem = std::function<bool(TIPictureGrid&, TICustomPictureItem&, QPainter&, const QRect&, bool selected)>;

    explicit TIPictureGrid(QWidget* owner = nullptr);
    ~TIPictureGrid() override;

    int ColCount = 5;
    int ColWidth = 60;
    int RowHeight = 60;
    int ItemSpacing = 2;
    bool MultiSelection = true;
    int MaxPreviewWidth = 0;
    int MaxPreviewHeight = 0;
    QString Prefix;
    QString Folder;  // inside a container, with its trailing separator
    TIFileManager* FileManager = nullptr;
    AddCustomItem OnAddCustomItem;
    DrawCustomItem OnDrawCustomItem;

    // "jpg;.Png" is kept as ".JPG;.PNG;".
    void SetFilters(const QString& text);
    QString Filters() const;
    bool AcceptsExtension(const QString& extension) const;

    void PopulatePictures();
    void AddPicture(const TIFileSearchRec& rec, int index);
    void RemovePicture(int index);
    void ClearPictures();
    void SortItems();

    TICustomPictureItem* GetItem(int index) const;
    int GetItemCount() const { return int(items_.size()); }
    int GetRowCount() const;
    int GetTotalHeight() const;

    int GetSelStart() const { return selStart_; }
    int GetSelEnd() const { return selEnd_; }
    void SetSelStart(int index);
    void SetSelEnd(int index);
    void ShowSelEnd();
    // The selected item's path: the stored path in a container, the working
    // folder followed by the name on disk; empty without a selection.
    QString GetFileName() const;
    // Column and row under a point of the viewport, -1 outside.
    QPoint GetColRow(QPoint point) const;
    QRect CellRect(int index) const;
    // Whether the file layer works on a container.
    bool OnContainer() const;

    // Decodes every thumbnail that is waiting, at once (tests, benchmarks).
    void MakePendingThumbnails();
    int PendingThumbnails() const { return int(pending_.size()); }

signals:
    void SelectionChanged();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void makeThumbnail(TICustomPictureItem& item);
    void scheduleThumbnails();
    void makeNextThumbnail();
    int indexAt(QPoint point) const;

    Items items_;
    QStringList filters_;
    int selStart_ = -1;
    int selEnd_ = -1;
    bool dragging_ = false;
    std::vector<TICustomPictureItem*> pending_;
    bool thumbnailsScheduled_ = false;
};

} // namespace kavro
