// The grid control with real picture blocks and stand-in text blocks:
// layout at the editor's sizes (shown or not), the update bracket, AutoSize,
// focus and key events, read-only switching, scrolling, tab order, and
// blocks leaving the grid (clearing, deleting, extracting) while focused.
#include "controls/GridLayer.h"
#include "controls/PictureControl.h"

#include "ControlFixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace kavro::test;

// Runs three rounds of event processing, so that events posted while earlier ones are handled are
// delivered too before the caller checks the outcome.
void flush()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// A block that records what the grid told it.
class RecordingBlock : public QWidget, public TBlockWidget {
public:
    // The widget passes itself to its TBlockWidget base. The 40 x 30 default size is what the grid
    // lays out until it places the block, and StrongFocus lets setFocus move the focus into it,
    // which the focus tests depend on.
    explicit RecordingBlock(TIControlType type, int height = 30) : TBlockWidget(this)
    {
        SetIControlType(type);
        resize(40, height);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Only stores the value the grid pushes down, so a test can check that switching the grid's
    // read-only state reached this block.
    void SetReadOnly(bool value) override { readOnly = value; }
    bool readOnly = false;
};

// A shown top-level window holding the grid, so that focus really moves.
struct ShownGrid {
    // Qt moves the focus only inside an active window, so the grid is a child of a shown,
    // activated top-level window that is 20 larger each way. flush lets the show and activation
    // events arrive before a test sets the focus.
    ShownGrid()
    {
        grid = new TGridLayer(&top);
        grid->resize(800, 600);
        top.resize(820, 620);
        top.show();
        top.activateWindow();
        flush();
    }
    // Owns the grid as its Qt child, so the grid is destroyed together with the fixture.
    QWidget top;
    TGridLayer* grid;
};

// ASSERT_EQ inside a void helper returns only from the helper: a failed focus is reported, but the
// calling test goes on running.
void focus(QWidget* widget)
{
    widget->setFocus(Qt::OtherFocusReason);
    flush();
    ASSERT_EQ(QApplication::focusWidget(), widget);
}

TEST(GridLayerTest, LaysOutPictureAndTextBlocksAtPageSizesWhileHidden)
{
    TGridLayer grid; // never shown: Qt holds every resize event back
    // The text block goes into column 0 and the picture into column 1, both in row 1; the -1 index
    // appends to the cell.
    makePage(grid, 2);
    auto* text = TBlockWidget::Wrap(new WrappingWidget(51000)).release();
    ASSERT_TRUE(grid.InsertControl(text, 0, 1, -1, kTextMargin0, kBlockPadding, 0));
    auto* picture = new TIPictureControl;
    picture->SetPadding(3);
    ASSERT_TRUE(grid.InsertControl(picture, 1, 1, -1, kPictureMargin1, kBlockPadding, 0));
    auto stream = pictureStream(400, 200);
    // Setting the data after insertion changes the picture's height. The checks below show the
    // layout was redone at once, with no resize event reaching the hidden grid.
    picture->SetData(stream.get());

    // Row 0 holds the empty navigation-bar cell: CellSpacing high.
    EXPECT_EQ(text->Widget()->geometry(), QRect(14, 9, 510, 100));
    // 219 less the insets; the picture fills the inner width 195.
    EXPECT_EQ(picture->geometry(), QRect(1 + 536 + 5 + 7, 9, 201, 98 + 6));
    // ImageRect is in the block's own coordinates: offset by the padding 3 and 195 wide, so the
    // block is 195 + 2 * 3 = 201 wide. The 400 x 200 picture scaled to 195 wide is 97.5 high,
    // which shows as 98.
    EXPECT_EQ(picture->ImageRect(), QRect(3, 3, 195, 98));
    // The picture's new height reached the layout at once.
    EXPECT_EQ(grid.ContentHeight(), 1 + 5 + (5 + 3 + 104 + 3) + 10);
    EXPECT_EQ(grid.ContentWidth(), 762);

    // A text block added below is placed by its height for its width.
    auto* second = TBlockWidget::Wrap(new WrappingWidget(5100)).release();
    ASSERT_TRUE(grid.InsertControl(second, 0, 1, -1, kTextMargin0, kBlockPadding, 0));
    // Its top at 115 is the first block's top 9, plus that block's height 100, plus 6.
    EXPECT_EQ(second->Widget()->geometry(), QRect(14, 9 + 100 + 6, 510, 10));
}

TEST(GridLayerTest, BlockThatChangesItsSizeMovesTheBlocksBelow)
{
    // A hidden grid receives no resize events and a shown one does, so the lower block has to
    // follow the upper one in both cases.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        QWidget top;
        auto* grid = new TGridLayer(&top);
        if (shown) {
            top.show();
            flush();
        }
        auto* upper = new RecordingBlock(ictText, 30);
        auto* lower = new RecordingBlock(ictText, 30);
        grid->InsertControl(upper, 0, 0, -1);
        grid->InsertControl(lower, 0, 0, -1);
        std::vector<TBlockWidget*> resized;
        grid->OnControlResize = [&](TBlockWidget* block) { resized.push_back(block); };
        const int before = lower->y();

        // Growing the upper block from 30 to 80 must push the lower one down by the difference of
        // 50. OnControlResize must have reported the block that changed; other calls may be logged
        // as well, so the test searches the list instead of comparing it whole.
        upper->SetBlockSize(upper->width(), 80);
        EXPECT_EQ(lower->y(), before + 50);
        EXPECT_NE(std::find(resized.begin(), resized.end(), upper), resized.end());
    }
}

TEST(GridLayerTest, UpdateBracketNestsAndStopsPainting)
{
    ShownGrid shown;
    TGridLayer& grid = *shown.grid;
    int paints = 0;
    // The handler asserts that a canvas exists while painting is under way, and it counts the
    // paints so the test can tell when they are held back.
    grid.OnPaint = [&](TGridLayer* sender) {
        EXPECT_EQ(sender, &grid);
        EXPECT_NE(grid.Canvas(), nullptr);
        ++paints;
    };
    grid.viewport()->update();
    flush();
    ASSERT_GT(paints, 0);

    // Two BeginUpdate calls need two EndUpdate calls. After the first EndUpdate, redraw stays off
    // and widget updates stay disabled, so neither the queued repaint nor the Rearrange produces a
    // paint.
    grid.BeginUpdate();
    grid.BeginUpdate();
    EXPECT_TRUE(grid.IsRedrawOff());
    paints = 0;
    grid.Rearrange("test");
    grid.viewport()->update();
    flush();
    grid.EndUpdate();
    EXPECT_TRUE(grid.IsRedrawOff());
    EXPECT_FALSE(grid.updatesEnabled());
    flush();
    EXPECT_EQ(paints, 0);

    // The matching second EndUpdate turns redraw and updates back on, and the held-back repaint
    // then arrives. Once painting is over, the canvas is gone again.
    grid.EndUpdate();
    EXPECT_FALSE(grid.IsRedrawOff());
    EXPECT_TRUE(grid.updatesEnabled());
    flush();
    EXPECT_GT(paints, 0);
    EXPECT_EQ(grid.Canvas(), nullptr);
}

TEST(GridLayerTest, AutoSizeTakesTheContentSizeAfterEveryLayout)
{
    TGridLayer grid;
    grid.SetAutoSize(true);
    makePage(grid, 2);
    // The heights grow and then shrink, so the grid must follow its content both ways. With the
    // grid exactly as large as its content, the vertical scroll bar has nothing to scroll and its
    // maximum is 0.
    for (int height : {40, 300, 25}) {
        grid.InsertControl(new RecordingBlock(ictText, height), 0, 1, -1);
        EXPECT_EQ(grid.ClientWidth(), grid.ContentWidth());
        EXPECT_EQ(grid.ClientHeight(), grid.ContentHeight());
        EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
    }
}

TEST(GridLayerTest, ReadOnlySwitchReachesTextAndPictureBlocks)
{
    TGridLayer grid;
    auto* heading = new RecordingBlock(ictHeading);
    auto* text = new RecordingBlock(ictText);
    auto* picture = new TIPictureControl;
    for (TBlockWidget* block : std::initializer_list<TBlockWidget*>{heading, text, picture})
        grid.InsertControl(block, 0, 0, -1);
    for (const bool value : {true, false}) {
        // The text block is given a yellow palette before each switch, which shows that the switch
        // itself sets Base and Window back to white, in both directions.
        text->setPalette(QPalette(Qt::yellow));
        grid.SetReadOnly(value);
        EXPECT_EQ(grid.ReadOnly(), value);
        EXPECT_EQ(heading->readOnly, value);
        EXPECT_EQ(text->readOnly, value);
        EXPECT_EQ(picture->ReadOnly(), value);
        // White in both modes.
        EXPECT_EQ(text->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(text->palette().color(QPalette::Window), QColor(Qt::white));
        // The switch leaves no update bracket open.
        EXPECT_EQ(grid.UpdateCount(), 0);
    }
}

TEST(GridLayerTest, FocusMovesTheCurrentCellAndFiresEnterAndExit)
{
    ShownGrid shown;
    TGridLayer& grid = *shown.grid;
    makePage(grid, 2);
    auto* a = new RecordingBlock(ictText);
    auto* b = new RecordingBlock(ictText);
    auto* c = new RecordingBlock(ictText);
    grid.InsertControl(a, 0, 1, -1);
    // Block b gets the margin {2, 2, 2, 2} and an empty padding, so the enter log shows the bound
    // of the block entered: 2 for b and 0 for the others.
    grid.InsertControl(b, 0, 1, -1, {2, 2, 2, 2}, {});
    grid.InsertControl(c, 1, 1, -1);

    std::vector<std::string> log;
    grid.OnColRowChange = [&](TGridLayer*, int col, int row) {
        // Fired before the current cell changes.
        log.push_back("change " + std::to_string(col) + "," + std::to_string(row) + " from " +
                      std::to_string(grid.CurrentCol()));
    };
    grid.OnControlEnter = [&](TGridLayer*, TBlockWidget* block, TControlBound* bound) {
        log.push_back(std::string("enter ") + (block == a ? "a" : block == b ? "b" : "c") +
                      " margin " + std::to_string(bound ? bound->Margin().Left : -1));
    };
    grid.OnControlExit = [&](TGridLayer*, TBlockWidget* block, TControlBound* bound) {
        log.push_back(std::string("exit ") + (block == a ? "a" : block == b ? "b" : "c") +
                      (bound ? "" : " unbound"));
    };

    focus(a);
    focus(b);
    focus(c);
    // Focusing a changes the current cell from none (-1) to 0,1. Moving to b in the same cell
    // fires no cell change, only an exit and an enter. Moving to c in column 1 exits b, changes
    // the cell from column 0, and then enters c.
    const std::vector<std::string> expected{
        "change 0,1 from -1", "enter a margin 0", "exit a", "enter b margin 2",
        "exit b",             "change 1,1 from 0", "enter c margin 0"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(grid.ActiveControl(), c);
    EXPECT_EQ(grid.ActiveBlock(), c);
    EXPECT_EQ(grid.CurrentCol(), 1);
    EXPECT_EQ(grid.CurrentRow(), 1);
}

// A menu or a dialog takes the window's activation and gives it back: the
// focus coming back to the same block neither exits nor enters it, but a
// block given the focus meanwhile (a new block a menu command made) is
// entered when the window comes back, the one before it left.
TEST(GridLayerTest, FocusComingBackWithTheWindowEntersOnlyAnotherBlock)
{
    ShownGrid shown;
    TGridLayer& grid = *shown.grid;
    makePage(grid, 2);
    auto* a = new RecordingBlock(ictText);
    auto* b = new RecordingBlock(ictText);
    grid.InsertControl(a, 0, 1, -1);
    grid.InsertControl(b, 1, 1, -1);
    focus(a);
    std::vector<std::string> log;
    grid.OnControlEnter = [&](TGridLayer*, TBlockWidget* block, TControlBound*) {
        log.push_back(std::string("enter ") + (block == a ? "a" : "b"));
    };
    grid.OnControlExit = [&](TGridLayer*, TBlockWidget* block, TControlBound*) {
        log.push_back(std::string("exit ") + (block == a ? "a" : "b"));
    };
    // Sends the focus event straight to the widget without moving the real focus, so the grid sees
    // exactly the reason a popup or a window switch would give.
    const auto send = [](QWidget* to, QEvent::Type type, Qt::FocusReason reason) {
        QFocusEvent event(type, reason);
        QCoreApplication::sendEvent(to, &event);
    };
    // Out of the same block and back in, once for a popup and once for window activation: neither
    // may log an exit or an enter.
    for (const Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        send(a, QEvent::FocusOut, reason);
        send(a, QEvent::FocusIn, reason);
    }
    EXPECT_TRUE(log.empty());

    // The focus leaves a and comes back to b with the window-activation reason. The grid exits a,
    // enters b, and makes b's column 1 current.
    send(a, QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    send(b, QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(log, (std::vector<std::string>{"exit a", "enter b"}));
    EXPECT_EQ(grid.ActiveBlock(), b);
    EXPECT_EQ(grid.CurrentCol(), 1);
}

TEST(GridLayerTest, FocusedBlockLeavingTheGridSendsNoExitAndIsNotActive)
{
    // These are the ways a focused block can leave the grid. Each one must drop the block as the
    // active control without calling OnControlExit.
    enum class How { ClearAndFree, DeleteRow, DeleteColumn, Extract, FreedByOwner };
    for (const How how :
         {How::ClearAndFree, How::DeleteRow, How::DeleteColumn, How::Extract, How::FreedByOwner}) {
        SCOPED_TRACE(int(how));
        ShownGrid shown;
        TGridLayer& grid = *shown.grid;
        makePage(grid, 2);
        auto* other = new RecordingBlock(ictText);
        auto* block = new RecordingBlock(ictText);
        grid.InsertControl(other, 1, 1, -1);
        grid.InsertControl(block, 0, 1, -1);
        focus(block);
        ASSERT_EQ(grid.ActiveControl(), block);
        int exits = 0;
        grid.OnControlExit = [&](TGridLayer*, TBlockWidget*, TControlBound*) { ++exits; };

        switch (how) {
        case How::ClearAndFree: grid.ClearAndFree(); break;
        // Row 1 holds both blocks, so deleting it removes the focused one; deleting column 0
        // removes only block.
        case How::DeleteRow: grid.DeleteRow(1); break;
        case How::DeleteColumn: grid.DeleteColumn(0); break;
        case How::Extract: {
            // ExtractControl hands the block back to the caller. The unique_ptr frees it at the
            // end of this case, after the checks that it has no parent widget and no grid left.
            std::unique_ptr<TBlockItem> taken = grid.ExtractControl(0, 1, 0);
            ASSERT_EQ(taken.get(), block);
            EXPECT_EQ(block->parentWidget(), nullptr);
            EXPECT_EQ(block->Grid(), nullptr);
            break;
        }
        // Deleted from outside the grid, the block's destruction alone has to clear the grid's
        // active control.
        case How::FreedByOwner: delete block; break;
        }
        // Lets any deferred focus events arrive before the checks that none of them produced an
        // exit.
        flush();
        EXPECT_EQ(exits, 0);
        EXPECT_EQ(grid.ActiveControl(), nullptr);
    }
}

TEST(GridLayerTest, ClearAndFreeStartsAgainWithOneCell)
{
    TGridLayer grid;
    makePage(grid, 3);
    grid.InsertControl(new RecordingBlock(ictText), 0, 1, -1);
    // A current cell is set first, so the test shows that ClearAndFree resets it to -1, -1.
    grid.SetCurrentCell(0, 1);
    // The grid is back to a single empty cell, with no content size, no scroll range and no child
    // widgets left in the viewport.
    grid.ClearAndFree();
    EXPECT_EQ(grid.ColCount(), 1);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.GetCell(0, 0)->Count(), 0);
    EXPECT_EQ(grid.CurrentCol(), -1);
    EXPECT_EQ(grid.CurrentRow(), -1);
    EXPECT_EQ(grid.ContentHeight(), 0);
    EXPECT_EQ(grid.ContentWidth(), 0);
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(grid.viewport()->findChildren<QWidget*>().isEmpty());
}

TEST(GridLayerTest, KeysAreForwardedAndHandlersCanChangeOrSwallowThem)
{
    ShownGrid shown;
    TGridLayer& grid = *shown.grid;
    auto* edit = new QLineEdit;
    // Wrap hands back ownership, which is released to the grid on insertion; block keeps the
    // wrapper's pointer so the senders can be compared.
    auto owned = TBlockWidget::Wrap(edit);
    TBlockWidget* block = owned.get();
    grid.InsertControl(owned.release(), 0, 0, -1);
    focus(edit);
    std::vector<TBlockWidget*> senders;
    // OnControlKeyDown may rewrite the key, and setting X to 0 swallows it; OnControlKeyPress may
    // rewrite the character, turning b into c. Typing a, x and b therefore leaves "ac", and all
    // three keys, the swallowed one included, reach OnControlKeyDown with the block as their
    // sender.
    grid.OnControlKeyDown = [&](TBlockWidget* sender, int& key, Qt::KeyboardModifiers) {
        senders.push_back(sender);
        if (key == Qt::Key_X)
            key = 0;
    };
    grid.OnControlKeyPress = [&](TBlockWidget*, QChar& key) {
        if (key == u'b')
            key = u'c';
    };
    for (const auto& [key, text] :
         std::vector<std::pair<int, QString>>{{Qt::Key_A, "a"}, {Qt::Key_X, "x"}, {Qt::Key_B, "b"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &press);
    }
    EXPECT_EQ(edit->text(), "ac");
    EXPECT_EQ(senders, std::vector<TBlockWidget*>(3, block));
}

TEST(GridLayerTest, ScrollingMovesBlocksAndFiresEventsOnlyForRealMoves)
{
    TGridLayer grid;
    // A grid 100 high holding a block 400 high gives the vertical scroll bar a range.
    grid.resize(300, 100);
    auto* block = new RecordingBlock(ictText, 400);
    grid.InsertControl(block, 0, 0, -1);
    ASSERT_GT(grid.verticalScrollBar()->maximum(), 0);
    const int top = block->y();
    std::vector<int> seen;
    grid.OnScrollVert = [&](TGridLayer* g) { seen.push_back(g->GetVertScrollPos()); };
    int horz = 0;
    grid.OnScrollHorz = [&](TGridLayer*) { ++horz; };

    grid.SetVertScrollPos(30);
    EXPECT_EQ(block->y(), top - 30);
    // Setting the same vertical position again, and the horizontal one to where it already is,
    // moves nothing and fires no event: only the first move to 30 is seen.
    grid.SetVertScrollPos(30);
    grid.SetHorzScrollPos(grid.GetHorzScrollPos());
    EXPECT_EQ(seen, std::vector<int>{30});
    EXPECT_EQ(horz, 0);

    // A scroll bar action: the handler sees the position before the move.
    grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // triggerAction fires OnScrollVert once more while the position is still 30, and only then
    // moves; the block follows the new position.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], 30);
    EXPECT_GT(grid.GetVertScrollPos(), 30);
    EXPECT_EQ(block->y(), top - grid.GetVertScrollPos());
}

TEST(GridLayerTest, TabOrderFollowsThePlaceInTheGrid)
{
    TGridLayer grid;
    makePage(grid, 2);
    auto* first = new RecordingBlock(ictText);
    auto* last = new RecordingBlock(ictText);
    auto* side = new RecordingBlock(ictText);
    grid.InsertControl(side, 1, 1, -1);
    grid.InsertControl(first, 0, 1, -1);
    grid.InsertControl(last, 0, 1, -1);
    auto* middle = new RecordingBlock(ictText);
    // middle goes in at index 1 of column 0's cell, between first and last. side was inserted
    // first, but in column 1. Tab order goes by column and then by place in the cell, not by the
    // order of insertion: first 0, middle 1, last 2, side 3, and the focus chain follows the same
    // order.
    grid.InsertControl(middle, 0, 1, 1);

    const std::vector<RecordingBlock*> order{first, middle, last, side};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i]->TabOrder(), int(i));
        if (i + 1 < order.size()) {
            EXPECT_EQ(order[i]->nextInFocusChain(), order[i + 1]);
        }
    }
}

} // namespace
} // namespace kavro
