// What a publishing run generated, on its way to the server: the files in
// the order the run wrote them, and what the pages were made from, so that
// they are marked published only once the server holds them.
//
// The files never pass through the website file. They are kept in memory up
// to a budget; past it, each further file is added to the end of one private
// file of the object's own on disk (made only then, only its user may read
// it, removed with the object), so a site of any size takes no more memory
// than the budget. One file, not one a generated file: making and removing
// a thousand files costs far more than writing their bytes.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTemporaryFile;

namespace kavro {

class TGeneratedSite {
public:
    // What the files may take in memory, in bytes, before they go to disk.
    static constexpr qsizetype kMemoryBudget = 64 * 1024 * 1024;

    explicit TGeneratedSite(qsizetype memoryBudget = kMemoryBudget);
    ~TGeneratedSite();
    TGeneratedSite(const TGeneratedSite&) = delete;
    TGeneratedSite& operator=(const TGeneratedSite&) = delete;

    // Files added from now on go to disk once those in memory take more.
    void SetMemoryBudget(qsizetype bytes) { budget_ = bytes; }

    // Adds a file: `relative` is a name ("index.html") or a page folder,
    // "\" and a name ("7\4711.jpg"). A file of a name added before takes
    // its place. False, `why` saying why in the user's words, when it could
    // not be kept (the disk refused it).
    [[nodiscard]] bool Add(const QString& relative, QByteArray bytes, QString* why = nullptr);
    // The file's bytes; false, `why` saying why, when they cannot be had.
    [[nodiscard]] bool Read(const QString& relative, QByteArray& bytes, QString* why = nullptr) const;
    // The files in the order added, and the page folders they need, each
    // once, in the order first needed.
    const QStringList& Files() const { return order_; }
    const QStringList& Folders() const { return folders_; }
    // The file's path in the site, for messages: "7/4711.jpg".
    static QString PathOf(const QString& relative);
    // The file on disk the files past the budget are kept in; "" while
    // there is none.
    QString SpillFile() const;
    // What the files take in memory and on disk.
    qsizetype BytesInMemory() const { return inMemory_; }
    qint64 BytesOnDisk() const { return onDisk_; }

    // A page the run made, and the print of its document as the run read it
    // (see DocumentPrint): the page is marked published after the upload
    // only while its document still has that print.
    struct Page {
        QString PageID;
        QByteArray Print;
    };
    void AddPage(const QString& pageID, const QByteArray& print) { pages_.append({pageID, print}); }
    const QList<Page>& Pages() const { return pages_; }
    static QByteArray DocumentPrint(const QByteArray& document);

    // Set by a run that generated the whole site as the website holds it:
    // only then does the publish record what it sent in the website. The
    // theme whose change mark the record clears.
    bool Complete = false;
    // What the run left out, each with why (see TGenerateResult::LeftOut):
    // the end message names it, so a publish never reads as whole when a
    // page went without a block.
    QStringList LeftOut;
    QString ThemeID;

    // Empty again, as before the first file.
    void Clear();

private:
    struct File {
        std::optional<QByteArray> Bytes;  // none: on disk, at Offset
        qint64 Offset = 0;
        qint64 Size = 0;
    };
    qsizetype budget_;
    QStringList order_;
    QStringList folders_;
    QHash<QString, File> files_;
    qsizetype inMemory_ = 0;
    qint64 onDisk_ = 0;
    QList<Page> pages_;
    std::unique_ptr<QTemporaryFile> spill_;
    qint64 spillEnd_ = 0;
};

} // namespace kavro
