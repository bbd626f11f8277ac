// What changed in a file layer's store since a moment a reader marked: the
// store paths written, created, renamed or deleted through the file layer,
// for a reader that keeps something it derived from stored documents and
// wants to read again only what changed.
//
// The journal keeps the latest changes only. A reader whose mark is older
// than what it keeps, or was taken on another store (another container, a
// repaired one), is told that nothing can be vouched for.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kavro {

// What tells a stored file's contents written since a reader looked, by
// this program or any other, across openings of the store: its size, its
// first map page and its last-write time folded into 32 bits. A file
// written anew always gets new pages and a new time. An empty print (no
// file, or a folder) matches nothing.
struct TFilePrint {
    int64_t Size = -1;
    int32_t FirstMapPageNo = -1;
    uint32_t WriteStamp = 0;
    bool Empty() const { return Size < 0; }
    bool operator==(const TFilePrint& Other) const
    {
        return !Empty() && Size == Other.Size && FirstMapPageNo == Other.FirstMapPageNo
               && WriteStamp == Other.WriteStamp;
    }
};

struct TChangeMark {
    uint64_t Store = 0;   // which store: a new one for every opening
    uint64_t Serial = 0;  // changes recorded on it before the mark
};

class TChangeJournal {
public:
    TChangeJournal();

    // A store the earlier marks know nothing of.
    void Restart();
    // A change at Path: a file, or a folder and everything in it.
    void Record(const QString& Path);

    TChangeMark Mark() const { return {store_, serial_}; }
    // The paths changed since Mark, oldest first, each rooted at "\" with
    // "\" between names and no trailing separator (the root is "\"); false
    // when they cannot be told.
    bool ChangedSince(const TChangeMark& Mark, QStringList& Paths) const;

    // Changes kept: a reader more changes behind reads everything again.
    static constexpr uint64_t Kept = 1024;

private:
    uint64_t store_ = 0;
    uint64_t serial_ = 0;
    std::vector<QString> ring_;  // change n at n % Kept
};

} // namespace kavro
