// The blocks of the page: making and placing block controls, inserting new
// blocks into the website, loading stored ones, saving the block that had
// the focus, deleting blocks with their files, and the box limit.
#include "controls/PageModel.h"

#include "base/Stream.h"
#include "controls/GridLayer.h"
#include "model/PageConstants.h"
#include "controls/PageHost.h"
#include "controls/PageMessages.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "controls/TextLimits.h"
#include "platform/picture/PictureHelpers.h"
#include "model/ValueText.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/PictureLoader.h"
#include "platform/richtext/RVFormat.h"
#include "platform/xml/XmlDocument.h"

#include <QApplication>

#include <algorithm>

namespace kavro {

namespace {

bool insertPlaced(TGridLayer* grid, TBlockWidget* block, int col, int row, int index,
                  const TBlockPlacement& place)
{
    return grid->InsertControl(block, col, row, index, place.Margin, place.Padding, place.Border);
}

// The text takes the height it needs at its width: its document plus the
// small scroll step plus 4 pixels.
void fitHeight(TITextControl* control)
{
    control->SetBlockSize(control->Width(), control->HeightForWidth(control->Width()));
}

// Every block of the grid with its column, the navigation bar's row too.
template <typename F>
void forEachBlock(TGridLayer* grid, F each)
{
    for (int col = 0; col < grid->ColCount(); ++col)
        for (int row = 0; row < grid->RowCount(); ++row) {
            const TGridLayerCell* cell = grid->GetCell(col, row);
            for (int i = 0; i < cell->Count(); ++i)
                if (auto* block = dynamic_cast<TBlockWidget*>(cell->GetControl(i)))
                    each(block, col);
        }
}

// A block made from settings that turned out wrong is taken out of the
// grid again, its files kept; where it stood, for what takes its place.
// Where a block stands, as the user sees the page: its number from the top
// of its column (index in the column's cell), and the column. Its number in
// the website means nothing to the user.
QString blockPlace(int col, int index, int layoutStyle)
{
    const char* column = layoutStyle == plsOneColumn ? pagemsg::kOfPage
        : col == 0                                   ? pagemsg::kOfMainColumn
                                                     : pagemsg::kOfSideColumn;
    return QString::number(index + 1) + QString::fromLatin1(column);
}

// A block as the user knows it: "The text in block 2 of the main column".
// Index -1 is a block about to be put below the others of its cell.
QString blockName(TGridLayer* grid, TIControlType type, int col, int row, int index, int layoutStyle)
{
    if (index < 0)
        index = grid->InRange(col, row) ? grid->GetCell(col, row)->Count() : 0;
    const char* what = type == ictHeading ? pagemsg::kHeadingOfBlock
        : type == ictText                 ? pagemsg::kTextOfBlock
                                          : pagemsg::kPictureOfBlock;
    return QString::fromLatin1(what) + blockPlace(col, index, layoutStyle);
}

// The same for a block in the grid, by where the grid holds it.
QString placeInGrid(TGridLayer* grid, TBlockWidget* control, int layoutStyle)
{
    const TCellPos pos = grid->PositionOf(control);
    const int index = grid->InRange(pos.Col, pos.Row) ? grid->GetCell(pos.Col, pos.Row)->IndexOfControl(control) : -1;
    return blockPlace(pos.Col, std::max(index, 0), layoutStyle);
}

int dropLoaded(TGridLayer* grid, TBlockWidget* control)
{
    const TCellPos pos = grid->PositionOf(control);
    if (!grid->InRange(pos.Col, pos.Row))
        return -1;
    const int at = grid->GetCell(pos.Col, pos.Row)->IndexOfControl(control);
    grid->ExtractControl(pos.Col, pos.Row, at).reset();
    return at;
}

QByteArray bytesOf(const TMemoryStream& stream)
{
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Bytes().size()));
}

} // namespace

TBlockWidget* TPageModel::BlockWidget(const QString& id) const
{
    if (id.isEmpty())
        return nullptr;
    const bool navBar = id == TCurrentBlock::NavBar();
    TBlockWidget* found = nullptr;
    forEachBlock(grid_, [&](TBlockWidget* block, int) {
        if (!found && (navBar ? block->IControlType() == ictNavBar : block->ControlID() == id))
            found = block;
    });
    return found;
}

bool TPageModel::isBlockRow(int row) const
{
    return row >= 1 && row < grid_->RowCount();
}

QString TPageModel::reserveBlock(const char* kind)
{
    refuse(kind, {});
    if (!files_)
        return {};
    QString why;
    const QString id = ReserveBlockFolder(*files_, WebsiteID, PageID, why);
    if (id.isEmpty())
        refuse(kind, why);
    return id;
}

TPageContent& TPageModel::content()
{
    content_.WebsiteID = WebsiteID;
    content_.PageID = PageID;
    content_.LayoutStyle = PageLayoutStyle;
    return content_;
}

TPageFileWriter TPageModel::writer()
{
    return [this](const QString& path, const QByteArray& bytes, const TReadCeiling* ceiling) {
        TMemoryStream stream;
        stream.Write(bytes.constData(), bytes.size());
        return save(stream, path, pageWhat(), ceiling);
    };
}

TPageBlock* TPageModel::blockOf(TBlockWidget* control)
{
    const QString& id = control->ControlID();
    if (id.isEmpty())
        return nullptr;
    if (TPageBlock* block = content_.Block(id))
        return block;
    const TCellPos pos = grid_->PositionOf(control);
    if (!isBlockRow(pos.Row) || !grid_->InRange(pos.Col, pos.Row) || pos.Col >= TPageContent::kColumns)
        return nullptr;
    // After the blocks of the content that stand above it in its column.
    int index = 0;
    const TGridLayerCell* own = grid_->GetCell(pos.Col, pos.Row);
    for (int row = 1; row <= pos.Row; ++row) {
        const TGridLayerCell* cell = grid_->GetCell(pos.Col, row);
        if (row < pos.Row && cell == own)
            continue;
        for (int i = 0; i < cell->Count(); ++i) {
            const auto* block = dynamic_cast<const TBlockWidget*>(cell->GetControl(i));
            if (block == control)
                break;
            if (block && content_.Find(block->ControlID()).Found())
                ++index;
        }
    }
    TPageBlock block;
    block.Kind = int(control->IControlType());
    block.ControlID = id;
    if (!content().Insert(pos.Col, index, std::move(block)))
        return nullptr;
    return content_.Block(id);
}

TPageBlock* TPageModel::reportText(TITextControl* control)
{
    TPageBlock* block = blockOf(control);
    if (!block)
        return nullptr;
    block->Kind = int(control->IControlType());
    block->Locked = control->Locked();
    if (block->Locked)
        return block;
    TXmlDocument document;
    TMemoryStream text;
    control->GetPropertyData(&document, &text);
    block->Settings = document.SaveToBytes();
    block->RichText = bytesOf(text);
    block->Changed = true;
    return block;
}

TPageBlock* TPageModel::reportPicture(TIPictureControl* control)
{
    TPageBlock* block = blockOf(control);
    if (!block)
        return nullptr;
    block->Kind = ictPicture;
    block->Locked = control->Locked();
    if (block->Locked)
        return block;
    TXmlDocument document;
    TMemoryStream picture;
    const bool hasPicture = control->GetPropertyData(&document, &picture);
    block->Settings = document.SaveToBytes();
    // Without a picture to show, what is stored of it stays.
    block->Picture = hasPicture ? bytesOf(picture) : QByteArray();
    block->PictureFormat = QString::fromLatin1(control->PicFormat());
    block->OriginalFormat = QString::fromLatin1(control->OriginalPicFormat());
    block->Changed = true;
    return block;
}

void TPageModel::reportHeadings()
{
    forEachBlock(grid_, [this](TBlockWidget* block, int) {
        if (auto* text = dynamic_cast<TITextControl*>(block);
            text && text->IControlType() == ictHeading && text->Modified())
            reportText(text);
    });
}

void TPageModel::refuse(const char* kind, const QString& why)
{
    // A reservation that found no free number wrote nothing that failed:
    // the caller says so in its own words.
    if (why.isEmpty() || why == QLatin1String(kReserveFailed))
        insertRefusal_.clear();
    else
        insertRefusal_ = QString::fromLatin1(kind) + QString::fromLatin1(pagemsg::kNotAdded) + why + u'.';
}

void TPageModel::refuseInsert(TBlockWidget* control, const char* kind)
{
    refuse(kind, lastWhy_);
    // The new block took the focus and may be selected: its handle goes
    // before the block does.
    if (dynamic_cast<TIPictureControl*>(control))
        host_->HidePictureResizer();
    DeleteBlock(control, -1, -1, -1);
}

TITextControl* TPageModel::GetNavBarControl()
{
    if (grid_->ColCount() < 2 || grid_->RowCount() < 1)
        return nullptr;
    grid_->SplitCells(0, 0);
    grid_->MergeCells(0, 0, 1, 0);
    const TGridLayerCell* cell = grid_->GetCell(0, 0);
    if (cell->Count() > 0)
        return dynamic_cast<TITextControl*>(cell->GetControl(0));
    auto* control = new TITextControl();
    if (!insertPlaced(grid_, control, 0, 0, -1, pagelayout::kNavBar)) {
        delete control;
        return nullptr;
    }
    setUpTextControl(control, false, true);
    return control;
}

void TPageModel::setUpTextControl(TITextControl* control, bool heading, bool navBar)
{
    control->SetStyle(heading ? &styleHeading_ : &styleText_);
    control->SetRVFOptions(heading ? kDefaultRVFOptions : kTextBlockRVFOptions);
    control->SetIControlType(navBar ? ictNavBar : heading ? ictHeading : ictText);
    control->SetLimits(navBar ? NavBarTextLimits() : BlockTextLimits());
    control->SetCurTextStyleNo(0);
    control->ClearUndo();
    control->SetReadOnly(linksMode_);
    // Every change also restarts the save timer, which writes the block
    // and the page a moment after the last one.
    control->OnChange = [this](TITextControl*) {
        SetPageModified(true);
        RestartSaveTimer();
    };
    connect(control, &TRichTextEdit::EditRefused, control, [this, control, navBar](const TTextExcess& excess) {
        // Named where the block stands now, which moves as blocks are added.
        const char* what = navBar                                  ? pagemsg::kTheNavBar
            : control->IControlType() == ictHeading ? pagemsg::kHeadingOfBlock
                                                    : pagemsg::kTextOfBlock;
        editRefused(control,
                    QString::fromLatin1(what) + (navBar ? QString() : placeInGrid(grid_, control, PageLayoutStyle)),
                    excess);
    });
    connect(control, &TRichTextEdit::Changed, control, [this, control] {
        if (typingRefused_ == control)
            typingRefused_.clear();
    });
    connect(control, &TRichTextEdit::PictureRefused, control, [this, control, navBar](const QString& why) {
        // A picture refused after its text was laid out took room there.
        if (!loadingPage_)
            fitHeight(control);
        pictureRefused(navBar ? QString::fromLatin1(pagemsg::kPictureInNavBar)
                              : QString::fromLatin1(pagemsg::kPictureInTextOfBlock) +
                                    placeInGrid(grid_, control, PageLayoutStyle),
                       why);
    });
    host_->BlockCreated(control);
    fitHeight(control);
}

TITextControl* TPageModel::createTextControl(int col, int row, int index, bool heading)
{
    if (!isBlockRow(row) || col < 0 || col >= grid_->ColCount())
        return nullptr;
    auto* control = new TITextControl();
    const TBlockPlacement& place = col == 0 ? pagelayout::kTextMain : pagelayout::kTextSide;
    if (!insertPlaced(grid_, control, col, row, index, place)) {
        delete control;
        return nullptr;
    }
    setUpTextControl(control, heading, false);
    return control;
}

TITextControl* TPageModel::CreateHeadingControl(int col, int row, int index)
{
    return createTextControl(col, row, index, true);
}

TITextControl* TPageModel::CreateTextControl(int col, int row, int index)
{
    return createTextControl(col, row, index, false);
}

TIPictureControl* TPageModel::CreatePictureControl(int col, int row, int index)
{
    if (!isBlockRow(row) || col < 0 || col >= grid_->ColCount())
        return nullptr;
    auto* control = new TIPictureControl();
    control->SetPadding(pagelayout::kPicturePadding);
    const TBlockPlacement& place = col == 0 ? pagelayout::kPictureMain : pagelayout::kPictureSide;
    if (!insertPlaced(grid_, control, col, row, index, place)) {
        delete control;
        return nullptr;
    }
    control->SetReadOnly(linksMode_);
    host_->BlockCreated(control);
    return control;
}

TITextControl* TPageModel::insertTextBlock(int col, int row, bool takeFocus, const QString& text,
                                           int index, bool heading)
{
    if (!isBlockRow(row) || col < 0 || col >= grid_->ColCount())
        return nullptr;
    const char* kind = heading ? pagemsg::kHeadingBlock : pagemsg::kTextBlock;
    const QString id = reserveBlock(kind);
    if (id.isEmpty())
        return nullptr;
    TITextControl* control = createTextControl(col, row, index, heading);
    if (!control)
        return nullptr;
    control->SetControlID(id);
    control->SetIControlType(heading ? ictHeading : ictText);
    // The program's own short texts are always within the limits.
    (void)control->InsertText(text);
    control->ClearUndo();
    fitHeight(control);
    if (takeFocus && control->isVisible())
        control->setFocus();
    // Written now even when the text is empty: the empty document stored
    // above would leave the block out of the page.
    control->SetModified(true);
    if (!saveTextBlock(control)) {
        refuseInsert(control, kind);
        return nullptr;
    }
    RestartSaveTimer();
    return control;
}

TITextControl* TPageModel::InsertHeadingBlock(int col, int row, bool takeFocus, const QString& text,
                                              int index)
{
    return insertTextBlock(col, row, takeFocus, text, index, true);
}

TITextControl* TPageModel::InsertTextBlock(int col, int row, bool takeFocus, const QString& text,
                                           int index)
{
    return insertTextBlock(col, row, takeFocus, text, index, false);
}

bool PrepareInsertedPicture(TMemoryStream& picture, const QByteArray& extension, QString& format, QSize& size,
                            TPictureRefusal& why)
{
    const QString source = QString::fromLatin1(extension).toLower();
    format = source;
    int width = 0, height = 0;
    const bool png = source == QLatin1String(picturedoc::kPng);
    const bool made = NormalizePicture(&picture, source, format, pagelayout::kOriginalMaxWidth,
                                       png ? pagelayout::kOriginalPngLevel : pagelayout::kOriginalJpegQuality,
                                       width, height, &why);
    size = QSize(width, height);
    return made;
}

TIPictureControl* TPageModel::InsertPictureBlock(int col, int row, bool takeFocus,
                                                 const TIPictureEffectInfo* effectInfo,
                                                 const QByteArray& extension, TMemoryStream& picture,
                                                 int index)
{
    if (!isBlockRow(row) || col < 0 || col >= grid_->ColCount())
        return nullptr;
    QString format;
    QSize size;
    TPictureRefusal why;
    // A stream that holds no picture makes no block (and no folder).
    if (!PrepareInsertedPicture(picture, extension, format, size, why))
        return nullptr;
    return InsertPreparedPictureBlock(col, row, takeFocus, effectInfo, format, size, picture, index);
}

TIPictureControl* TPageModel::InsertPreparedPictureBlock(int col, int row, bool takeFocus,
                                                         const TIPictureEffectInfo* effectInfo, const QString& format,
                                                         QSize size, TMemoryStream& picture, int index,
                                                         const QString& fileName)
{
    if (!isBlockRow(row) || col < 0 || col >= grid_->ColCount())
        return nullptr;
    const int width = size.width(), height = size.height();
    const QString id = reserveBlock(pagemsg::kPictureBlock);
    if (id.isEmpty())
        return nullptr;
    TIPictureControl* control = CreatePictureControl(col, row, index);
    if (!control)
        return nullptr;
    control->SetControlID(id);
    control->SetIControlType(ictPicture);
    control->SetOriginalWidth(width);
    control->SetOriginalHeight(height);
    control->SetOriginalPicFormat(format.toLatin1());
    control->SetFileName(fileName);
    if (effectInfo)
        control->EffectInfo().Assign(effectInfo);
    control->SetData(&picture);
    control->SetChanged(true);
    SetPageModified(true);
    if (takeFocus && control->isVisible())
        control->setFocus();
    // A block whose document, picture or original was not stored would
    // point at nothing: it is taken out again and the user told why.
    if (!SavePictureBlock(control) ||
        !save(picture, website::OriginalPicturePath(WebsiteID, PageID, id, format), pageWhat())) {
        refuseInsert(control, pagemsg::kPictureBlock);
        return nullptr;
    }
    RestartSaveTimer();
    return control;
}

void TPageModel::unreadBlock(TIControlType type, const QString& controlID, int col, int index, int row,
                             bool damaged)
{
    if (damaged) {
        unread_ << blockName(grid_, type, col, row, index, PageLayoutStyle) + QString::fromLatin1(pagemsg::kSettingsDamaged) +
                       QString::fromLatin1(type == ictPicture ? pagemsg::kKeptAsStored : pagemsg::kShownEmpty);
        if (!loadingPage_)
            tellUnread();
    }
    // The empty block is not marked changed: only a change the user makes
    // to it writes its files. A picture block is never written over: what
    // the user could do to it (align it, describe it) would save settings
    // that name no picture, and the stored one would be lost.
    if (type == ictPicture) {
        if (TIPictureControl* control = CreatePictureControl(col, row, index)) {
            control->SetControlID(controlID);
            control->SetIControlType(ictPicture);
            control->SetChanged(false);
            control->SetLocked(true);
            if (TPageBlock* block = blockOf(control))
                block->Locked = true;
        }
    } else if (TITextControl* control = createTextControl(col, row, index, type == ictHeading)) {
        control->SetControlID(controlID);
        control->SetModified(false);
        // Settings that were not read but are not damaged are still the
        // user's: nothing typed replaces them.
        control->SetLocked(!damaged);
        if (TPageBlock* block = blockOf(control))
            block->Locked = control->Locked();
    }
}

bool TPageModel::tellUnreadFile(const QList<TUnreadBlockFile>& unread, TUnreadBlockFile::Part part,
                                const QString& what)
{
    for (const TUnreadBlockFile& file : unread) {
        if (file.What != part)
            continue;
        if (!file.Damaged && file.Ceiling && !file.Why.isEmpty())
            unread_ << refusedPart(what, file.Path, *file.Ceiling, file.Why);
        return true;
    }
    return false;
}

bool TPageModel::settingsUnread(const TPageBlock& block, int col, const QString& what,
                                const QList<TUnreadBlockFile>& unread)
{
    const qsizetype told = unread_.size();
    if (!tellUnreadFile(unread, TUnreadBlockFile::ubSettings, what))
        return false;
    const bool damaged = std::any_of(unread.begin(), unread.end(), [](const TUnreadBlockFile& file) {
        return file.What == TUnreadBlockFile::ubSettings && file.Damaged;
    });
    unreadBlock(TIControlType(block.Kind), block.ControlID, col, -1, 1, damaged);
    // Settings the disk would not give (not damaged ones) are kept, and
    // with them the rest of the block: the block shown empty is locked.
    if (!damaged)
        keptAsStored(told);
    return true;
}

void TPageModel::showColumn(int col, const QList<TUnreadBlockFile>& unread)
{
    while (grid_->RowCount() < 2)
        grid_->InsertRow(grid_->RowCount());
    // A copy: showing a block updates its entry.
    const QList<TPageBlock> blocks = content_.Column(col);
    for (const TPageBlock& block : blocks) {
        QList<TUnreadBlockFile> its;
        for (const TUnreadBlockFile& file : unread)
            if (file.ControlID == block.ControlID)
                its.append(file);
        if (block.Kind == ictPicture)
            showPictureBlock(block, col, its);
        else
            showTextBlock(block, col, its);
    }
}

void TPageModel::showTextBlock(const TPageBlock& block, int col, const QList<TUnreadBlockFile>& unread)
{
    const auto type = TIControlType(block.Kind);
    const QString what = blockName(grid_, type, col, 1, -1, PageLayoutStyle);
    if (settingsUnread(block, col, what, unread))
        return;
    TXmlDocument document;
    (void)document.LoadFromBytes(block.Settings);
    TMemoryStream text;
    text.Write(block.RichText.constData(), block.RichText.size());
    text.SetPosition(0);
    // A text that is stored but not read (the disk would not read it, or it
    // is larger than is read) is not written over: the block shown empty is
    // locked.
    const qsizetype told = unread_.size();
    const bool unreadText = tellUnreadFile(unread, TUnreadBlockFile::ubText, what);
    TITextControl* control = createTextControl(col, 1, -1, type == ictHeading);
    if (!control)
        return;
    control->SetControlID(block.ControlID);
    try {
        control->SetPropertyData(&document, &text);
    } catch (const std::exception&) {
        unreadBlock(type, block.ControlID, col, dropLoaded(grid_, control), 1, true);
        return;
    }
    if (control->LoadRefusal())
        textRefused(control, what);
    else if (unreadText)
        keptAsStored(told);
    control->SetLocked(unreadText || control->LoadRefusal());
    if (TPageBlock* shown = content_.Block(block.ControlID))
        shown->Locked = control->Locked();
    fitHeight(control);
}

void TPageModel::keptAsStored(qsizetype told)
{
    if (unread_.size() > told)
        unread_[told] += QString::fromLatin1(pagemsg::kKeptAsStored);
}

void TPageModel::textRefused(TITextControl* control, const QString& name)
{
    unread_ << LoadRefusalText(name, *control->LoadRefusal());
    if (!loadingPage_)
        tellUnread();
}

void TPageModel::editRefused(TITextControl* control, const QString& name, const TTextExcess& excess)
{
    QApplication::beep();
    if (excess.Edit == TTextExcess::teTyping) {
        if (typingRefused_ == control)
            return;
        typingRefused_ = control;
    }
    showMessage(EditRefusalText(name, excess));
}

void TPageModel::showPictureBlock(const TPageBlock& block, int col, const QList<TUnreadBlockFile>& unread)
{
    const QString what = blockName(grid_, ictPicture, col, 1, -1, PageLayoutStyle);
    if (settingsUnread(block, col, what, unread))
        return;
    // A picture that was not read leaves the block without one.
    (void)tellUnreadFile(unread, TUnreadBlockFile::ubPicture, what);
    TXmlDocument document;
    (void)document.LoadFromBytes(block.Settings);
    TIPictureControl* control = CreatePictureControl(col, 1, -1);
    if (!control)
        return;
    control->SetControlID(block.ControlID);
    try {
        control->SetPropertyData(&document, nullptr);
    } catch (const std::exception&) {
        unreadBlock(ictPicture, block.ControlID, col, dropLoaded(grid_, control), 1, true);
        return;
    }
    if (TPageBlock* shown = content_.Block(block.ControlID)) {
        shown->PictureFormat = QString::fromLatin1(control->PicFormat());
        shown->OriginalFormat = QString::fromLatin1(control->OriginalPicFormat());
    }
    // The stored picture is rendered already: shown as it is. A large one
    // is decoded on a worker thread and shown once it is; the page does not
    // wait for it.
    if (block.Picture.isEmpty())
        return;
    TPictureHeader header;
    const std::optional<TDecodedPicture> decoded =
        DecodePictureSoon(control, block.Picture, header, [this, control](const TDecodedPicture& late) {
            showStoredPicture(control, late);
        });
    if (decoded)
        showStoredPicture(control, *decoded);
}

void TPageModel::showStoredPicture(TIPictureControl* control, const TDecodedPicture& decoded)
{
    if (decoded.Picture.isNull())
        pictureRefused(QString::fromLatin1(pagemsg::kPictureOfBlock) + placeInGrid(grid_, control, PageLayoutStyle),
                       PictureRefusalWords(decoded.Refusal));
    else
        control->SetData(decoded.Picture.convertToFormat(QImage::Format_RGB888));
}

bool TPageModel::saveTextBlock(TITextControl* control)
{
    if (!control || !control->Modified() || !reportText(control))
        return true;
    // The control stays changed while its block is not wholly stored, and
    // is saved again; what could not be shown is kept as it is stored.
    const bool stored = content().StoreBlock(control->ControlID(), writer());
    if (stored)
        control->SetModified(false);
    return stored;
}

void TPageModel::SaveHeadingBlock(TITextControl* control)
{
    saveTextBlock(control);
}

void TPageModel::SaveTextBlock(TITextControl* control)
{
    saveTextBlock(control);
}

bool TPageModel::SavePictureBlock(TIPictureControl* control)
{
    if (!control || !control->Changed() || !reportPicture(control))
        return true;
    // The control stays changed while its block is not wholly stored.
    const bool stored = content().StoreBlock(control->ControlID(), writer());
    if (stored)
        control->SetChanged(false);
    return stored;
}

void TPageModel::SaveActiveBlock()
{
    TBlockWidget* active = CurrentBlock();
    if (!active)
        return;
    if (auto* text = dynamic_cast<TITextControl*>(active)) {
        text->Deselect();
        text->viewport()->update();
        saveActiveText(text);
    } else if (auto* picture = dynamic_cast<TIPictureControl*>(active)) {
        if (picture->IControlType() == ictPicture) {
            host_->HidePictureResizer();
            SavePictureBlock(picture);
        }
    }
    // What failed to save before is tried again with every commit.
    retryBlocks(active);
    if (!PageID.isEmpty() && failed_.Holds(website::PageDocumentPath(WebsiteID, PageID)))
        SavePage();
}

void TPageModel::StoreEdits()
{
    retryBlocks(nullptr);
    SavePage();
}

void TPageModel::retryBlocks(TBlockWidget* skip)
{
    forEachBlock(grid_, [&](TBlockWidget* block, int) {
        if (block == skip)
            return;
        if (auto* text = dynamic_cast<TITextControl*>(block); text && text->Modified())
            saveActiveText(text);
        else if (auto* picture = dynamic_cast<TIPictureControl*>(block);
                 picture && picture->Changed() && picture->IControlType() == ictPicture)
            SavePictureBlock(picture);
    });
}

void TPageModel::DiscardUnsaved()
{
    forEachBlock(grid_, [](TBlockWidget* block, int) {
        if (auto* text = dynamic_cast<TITextControl*>(block))
            text->SetModified(false);
        else if (auto* picture = dynamic_cast<TIPictureControl*>(block))
            picture->SetChanged(false);
    });
    content_.ClearChanged();
    pageModified_ = false;
    PreviewCurrent = true;
    for (const QString& files : pageFiles())
        failed_.Forget(files);
}

void TPageModel::saveActiveText(TITextControl* text)
{
    switch (text->IControlType()) {
    case ictHeading:
        SaveHeadingBlock(text);
        break;
    case ictText:
        SaveTextBlock(text);
        break;
    case ictNavBar:
        SaveNavBar(text);
        break;
    default:
        break;
    }
}

void TPageModel::DeleteBlock(TBlockWidget* control, int col, int index, int row)
{
    if (!control)
        return;
    std::unique_ptr<TBlockItem> owned;
    if (control->Grid() == grid_) {
        // Out of its cell before it is freed: the place the caller names
        // when it holds the block, else wherever the block is.
        if (grid_->InRange(col, row) && index >= 0 && index < grid_->GetCell(col, row)->Count() &&
            grid_->GetCell(col, row)->GetControl(index) == control) {
            owned = grid_->ExtractControl(col, row, index);
        } else {
            const TCellPos pos = grid_->PositionOf(control);
            if (grid_->InRange(pos.Col, pos.Row)) {
                const int at = grid_->GetCell(pos.Col, pos.Row)->IndexOfControl(control);
                owned = grid_->ExtractControl(pos.Col, pos.Row, at);
            }
        }
        if (!owned)
            return;
    } else {
        owned.reset(control);
    }
    const QString id = control->ControlID();
    TPageBlock block = content_.Remove(id).value_or(TPageBlock{});
    current_.Removed(id);
    if (files_ && !id.isEmpty()) {
        block.ControlID = id;
        if (const auto* picture = dynamic_cast<const TIPictureControl*>(control)) {
            block.Kind = ictPicture;
            block.OriginalFormat = QString::fromLatin1(picture->OriginalPicFormat());
        }
        const QString why = DeleteBlockFiles(*files_, WebsiteID, PageID, block);
        failed_.Forget(website::BlockFolder(WebsiteID, PageID, id) + u'\\');
        if (block.Kind == ictPicture)
            failed_.Forget(website::OriginalPicturePath(WebsiteID, PageID, id, block.OriginalFormat));
        // The block is off the page whatever happened: what of it is left in
        // the website file is named by no page and never shown again.
        if (!why.isEmpty())
            showMessage(QString::fromLatin1(pagemsg::kBlockFilesKept) + why + QLatin1Char('.'));
    }
    owned.reset();
}

bool TPageModel::CheckBoxLimit()
{
    int count = 0;
    if (grid_->RowCount() > 1)
        for (int col = 0; col < grid_->ColCount(); ++col)
            count += grid_->GetCell(col, 1)->Count();
    if (count >= pagelayout::kBoxLimit) {
        if (messages_)
            messages_->ShowMessageWindow(QString::fromLatin1(pagemsg::kPageFullCaption),
                                         QString::fromLatin1(pagemsg::kPageFullText));
        return false;
    }
    for (const int warning : pagelayout::kBoxWarnings)
        if (count == warning && messages_)
            messages_->ShowMessageWindow(QString::fromLatin1(pagemsg::kAlmostFullCaption),
                                         QString::fromLatin1(pagemsg::kAlmostFullText));
    return true;
}

void TPageModel::FocusLastBlock()
{
    if (grid_->RowCount() < 2)
        return;
    const TGridLayerCell* cell = grid_->GetCell(0, grid_->RowCount() - 1);
    if (cell->Count() == 0)
        return;
    auto* block = dynamic_cast<TBlockWidget*>(cell->GetControl(cell->Count() - 1));
    if (!block)
        return;
    block->Widget()->setFocus();
    if (auto* text = dynamic_cast<TITextControl*>(block))
        text->ensureCursorVisible();
    else if (auto* picture = dynamic_cast<TIPictureControl*>(block))
        host_->SelectPictureBlock(picture);
}

} // namespace kavro
