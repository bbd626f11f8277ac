// Reading the theme cards of a grid after it has listed them. Cards are
// listed at once with what the folder listing tells; their texts and banner
// previews are read afterwards, so that neither a large folder nor a hostile
// theme holds the window up: theme folders one card a turn of the event
// loop through the grid's file layer (the container it belongs to is used
// by the window too), theme packages on a thread of their own, each with a
// private copy and file layer, handing plain data back. Nothing is drawn of
// a theme to read its card: the banner image is made when a theme is worn
// or edited.
#pragma once

#include "model/ThemeSummary.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kavro {

class TIFileManager;
class TIPictureGrid;
class TIThemePictureItem;

// A card's contents, as plain data.
struct TThemeCardData {
    TThemeTexts Texts;
    QByteArray Preview;   // BMP within the preview bounds; empty without a banner
    QImage PreviewImage;  // the same, decoded
    int PictureWidth = 0, PictureHeight = 0;
    bool HasDocument = false;
    QString Refusal;      // why the theme can't be used, to follow "can't be used: "
};

// A theme folder's card: its document "…\TH<n>.xml" and banner
// "…\TH<n>.jpg" read through `files`. A document beyond the limits is
// refused; one that can't be parsed gives a card without texts.
TThemeCardData ReadFolderCard(TIFileManager& files, const QString& document, const QString& picture,
                              QSize previewBounds);
// A theme package's card, read from a private copy with a file layer of its
// own (any thread). Whatever keeps the package from being worn refuses it.
TThemeCardData ReadPackageCard(const QString& packageFile, QSize previewBounds);

class TThemeCardReader : public QObject {
    Q_OBJECT
public:
    enum class TSource { Folders, Packages };
    TThemeCardReader(TIPictureGrid& grid, TSource source);
    ~TThemeCardReader() override;

    // Reads every card of the grid not read yet; what an earlier Start left
    // unread is dropped. Call after each filling of the grid.
    void Start();
    bool Reading() const { return !outstanding_.isEmpty(); }

signals:
    // A card was read (its cell has been repainted).
    void CardRead(int index);
    void Finished();

private:
    struct Job {
        quint64 ticket;
        QString file;
        QSize bounds;
    };
    void readNextFolder();
    void apply(quint64 ticket, const TThemeCardData& data);
    int indexOf(quint64 ticket) const;
    void work();

    TIPictureGrid& grid_;
    TSource source_;
    QSet<quint64> outstanding_;
    std::deque<quint64> folderJobs_;
    bool folderScheduled_ = false;

    // The packages' thread.
    std::thread worker_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
};

} // namespace kavro
