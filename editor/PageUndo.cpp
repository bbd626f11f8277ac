#include "editor/PageUndo.h"

#include "base/Stream.h"
#include "model/PageDocument.h"
#include "model/WebsiteLayout.h"
#include "platform/xml/XmlDocument.h"
#include "store/ReadCeilings.h"

#include <QUndoCommand>

#include <iterator>
#include <vector>

namespace kavro {

namespace {

// Any kind of entry a folder of the store holds, folders included.
constexpr int32_t kAnyEntry = 0x3F;
constexpr int32_t kFolderAttr = 0x10;
// The most one file of the page may hold to be kept.
constexpr TReadCeiling kFileCeiling{kPageFilesKept / 4, "stored file"};

bool under(const QString& path, const QString& folder)
{
    return path.compare(folder, Qt::CaseInsensitive) == 0
           || (path.size() > folder.size() && path[folder.size()] == u'\\'
               && path.startsWith(folder, Qt::CaseInsensitive));
}

QString folderOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'\\'));
}

qint64 bytesOf(const TPageChanges& changes)
{
    qint64 bytes = 0;
    for (const std::optional<QByteArray>& file : changes)
        bytes += file ? file->size() : 0;
    return bytes;
}

} // namespace

bool SamePageDocument(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return true;
    TXmlDocument first;
    TXmlDocument second;
    TPageDocumentData one;
    TPageDocumentData two;
    if (!first.LoadFromBytes(a) || !second.LoadFromBytes(b) || !ReadPageDocument(first, one)
        || !ReadPageDocument(second, two))
        return false;
    return one.PageID == two.PageID && one.PageLayoutStyle == two.PageLayoutStyle && one.Title == two.Title
           && one.KeyWordString == two.KeyWordString && one.Summary == two.Summary
           && one.MainColumn == two.MainColumn && one.SideColumn == two.SideColumn
           && one.HasMainColumn == two.HasMainColumn && one.HasSideColumn == two.HasSideColumn;
}

// One change of the page: the files it changed, before and after. It was
// made when it is pushed, so its first redo writes nothing.
class TPageUndo::Step : public QUndoCommand {
public:
    Step(TPageUndo& owner, const QString& name, TPageChanges before, TPageChanges after)
        : QUndoCommand(name), owner_(owner), before_(std::move(before)), after_(std::move(after)),
          bytes_(bytesOf(before_) + bytesOf(after_))
    {
        owner_.bytesKept_ += bytes_;
    }
    ~Step() override { owner_.bytesKept_ -= bytes_; }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

    void undo() override { owner_.apply(before_); }
    void redo() override
    {
        if (done_)
            owner_.apply(after_);
        done_ = true;
    }
    qint64 Bytes() const { return bytes_; }
    // The same step, not made yet, for a stack built again.
    Step* Copy() const { return new Step(owner_, text(), before_, after_); }

private:
    TPageUndo& owner_;
    TPageChanges before_;
    TPageChanges after_;
    qint64 bytes_;
    bool done_ = false;
};

TPageUndo::TPageUndo(QObject* owner) : QObject(owner)
{
    stack_.setUndoLimit(kPageStepsKept);
}

TPageUndo::~TPageUndo()
{
    // The steps tell this object what they give back as they go; whoever
    // watched the stack may be going too.
    stack_.blockSignals(true);
    stack_.clear();
}

void TPageUndo::Begin(TIFileManager& files, const QString& websiteID, const QString& pageID)
{
    stack_.clear();
    files_ = &files;
    websiteID_ = websiteID;
    pageID_ = pageID;
    mark_ = files.ChangeMark();
    state_ = read();
    if (read_ > kPageFilesKept)
        Clear();
}

void TPageUndo::Clear()
{
    stack_.clear();
    files_ = nullptr;
    pageID_.clear();
    state_.clear();
}

bool TPageUndo::inPage(const QString& path) const
{
    return under(path, website::PageFolder(websiteID_, pageID_))
           || path.compare(website::NavBarDocumentPath(websiteID_), Qt::CaseInsensitive) == 0
           || path.compare(website::NavBarRichTextPath(websiteID_), Qt::CaseInsensitive) == 0;
}

bool TPageUndo::tracked(const QString& path) const
{
    // The preview is made from the page again whenever the page changed.
    return inPage(path) && path.compare(website::PagePreviewPath(websiteID_, pageID_), Qt::CaseInsensitive) != 0;
}

void TPageUndo::readFolder(const QString& folder, TPageFiles& into) const
{
    TIFileSearchRec rec;
    QStringList folders;
    for (int found = files_->FindFirst(folder + QStringLiteral("\\*"), kAnyEntry, rec); found == 0;
         found = files_->FindNext(rec)) {
        const QString path = folder + u'\\' + rec.Name;
        if (rec.Attr & kFolderAttr) {
            folders << path;
            continue;
        }
        if (!tracked(path) || read_ > kPageFilesKept)
            continue;
        // A file that can't be kept (too large, unreadable) leaves the page
        // without steps.
        QByteArray bytes;
        if (files_->Load(bytes, path, kFileCeiling).Status != fmsDone)
            read_ = kPageFilesKept + 1;
        read_ += bytes.size();
        into.insert(path, bytes);
    }
    files_->FindClose(rec);
    for (const QString& inner : folders)
        readFolder(inner, into);
}

TPageFiles TPageUndo::read() const
{
    TPageFiles files;
    if (!files_)
        return files;
    read_ = 0;
    for (const QString& path : {website::NavBarDocumentPath(websiteID_), website::NavBarRichTextPath(websiteID_)}) {
        QByteArray bytes;
        if (!files_->FileExists(path))
            continue;
        if (files_->Load(bytes, path, kFileCeiling).Status != fmsDone)
            read_ = kPageFilesKept + 1;
        files.insert(path, bytes);
    }
    readFolder(website::PageFolder(websiteID_, pageID_), files);
    return files;
}

TPageFiles TPageUndo::current() const
{
    QStringList changed;
    read_ = 0;
    if (!files_->ChangedSince(mark_, changed))
        return read();
    TPageFiles now = state_;
    const QString page = website::PageFolder(websiteID_, pageID_);
    for (const QString& path : changed) {
        // A change of a folder that holds the page (the website's as a
        // whole) has it read again.
        if (under(page, path) && path.compare(page, Qt::CaseInsensitive) != 0)
            return read();
        if (!inPage(path))
            continue;
        // The change may stand for a folder: what was under it is read again.
        for (auto i = now.begin(); i != now.end();)
            i = under(i.key(), path) ? now.erase(i) : std::next(i);
        if (files_->DirExists(path)) {
            readFolder(path, now);
        } else if (files_->FileExists(path)) {
            QByteArray bytes;
            if (tracked(path) && files_->Load(bytes, path, kFileCeiling).Status == fmsDone)
                now.insert(path, bytes);
        }
    }
    // A file that did not change shares its bytes with the last state.
    for (auto i = now.begin(); i != now.end(); ++i)
        if (auto was = state_.constFind(i.key()); was != state_.cend() && was.value() == i.value())
            i.value() = was.value();
    return now;
}

bool TPageUndo::Record(const QString& name)
{
    if (!files_ || applying_)
        return false;
    TPageFiles now = current();
    if (read_ > kPageFilesKept) {
        Clear();
        return false;
    }
    mark_ = files_->ChangeMark();
    TPageChanges before;
    TPageChanges after;
    const QString document = website::PageDocumentPath(websiteID_, pageID_);
    for (auto i = now.cbegin(); i != now.cend(); ++i) {
        const auto was = state_.constFind(i.key());
        if (was != state_.cend()
            && (was.value() == i.value()
                || (i.key().compare(document, Qt::CaseInsensitive) == 0 && SamePageDocument(was.value(), i.value()))))
            continue;
        before.insert(i.key(), was != state_.cend() ? std::optional(was.value()) : std::nullopt);
        after.insert(i.key(), i.value());
    }
    for (auto i = state_.cbegin(); i != state_.cend(); ++i) {
        if (now.contains(i.key()))
            continue;
        before.insert(i.key(), i.value());
        after.insert(i.key(), std::nullopt);
    }
    state_ = std::move(now);
    if (before.isEmpty())
        return false;
    stack_.push(new Step(*this, name, std::move(before), std::move(after)));
    trim();
    return true;
}

void TPageUndo::trim()
{
    if (bytesKept_ <= kPageStepBytesKept || stack_.count() < 2)
        return;
    // QUndoStack drops its oldest steps by their number only: past the
    // budget it is built again from the newest steps that fit. A new step
    // was just pushed, so none is undone.
    std::vector<Step*> kept;
    qint64 bytes = 0;
    for (int i = stack_.count() - 1; i >= 0; --i) {
        const auto* step = static_cast<const Step*>(stack_.command(i));
        const qint64 size = step->Bytes();
        if (!kept.empty() && bytes + size > kPageStepBytesKept)
            break;
        bytes += size;
        kept.push_back(step->Copy());
    }
    stack_.clear();
    for (auto i = kept.rbegin(); i != kept.rend(); ++i)
        stack_.push(*i);
}

void TPageUndo::apply(const TPageChanges& changes)
{
    if (!files_)
        return;
    applying_ = true;
    QStringList failed;
    QStringList emptied;
    for (auto i = changes.cbegin(); i != changes.cend(); ++i) {
        if (i.value()) {
            // Save makes the block's folder again where it went.
            TMemoryStream stream;
            stream.Write(i.value()->constData(), i.value()->size());
            if (const TIFileMessage saved = files_->Save(stream, i.key()); !saved.Done())
                failed << saved.Text;
            continue;
        }
        if (const TIFileMessage gone = files_->DeleteFile(i.key()); gone.Status == fmsFailed)
            failed << gone.Text;
        if (!emptied.contains(folderOf(i.key())))
            emptied << folderOf(i.key());
    }
    // A block taken back takes its folder with it; the page's own folder
    // and the folder of its originals stay.
    const QString page = website::PageFolder(websiteID_, pageID_);
    const QString blocks = website::BlockPrefix(websiteID_, pageID_);
    for (const QString& folder : emptied) {
        if (!folder.startsWith(blocks, Qt::CaseInsensitive) || folderOf(folder).compare(page, Qt::CaseInsensitive) != 0)
            continue;
        TIFileSearchRec rec;
        const bool holds = files_->FindFirst(folder + QStringLiteral("\\*"), kAnyEntry, rec) == 0;
        files_->FindClose(rec);
        if (!holds)
            if (const TIFileMessage gone = files_->DeleteDir(folder, false); gone.Status == fmsFailed)
                failed << gone.Text;
    }
    if (Reload)
        Reload();
    state_ = current();
    mark_ = files_->ChangeMark();
    applying_ = false;
    if (failed.isEmpty())
        return;
    // The steps were made of what was stored; what is stored now is another
    // page, which the user sees and keeps. They go once the stack is done
    // with the step that failed.
    QMetaObject::invokeMethod(
        this,
        [this, why = failed.join(u'\n')] {
            if (files_)
                Begin(*files_, websiteID_, pageID_);
            if (Failed)
                Failed(why);
        },
        Qt::QueuedConnection);
}

} // namespace kavro
