// The rich-text editor widget: the model survives the trip into the Qt
// document and back, typing makes the items the model expects, styles and
// tags come back with undo, style conversion splits items, links are
// activated only in read-only mode, clipboard RVF keeps tags, and heights
// are computed for a hidden editor.
#include "platform/richtext/RichTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavro {
namespace {

const TRVStyle& textSheet()
{
    static const TRVStyle sheet = MakeRVStyleText();
    return sheet;
}

// Items compared by what the model stores.
struct Item {
    int StyleNo;
    int ParaNo;
    int Options;
    std::optional<QString> Tag;
    QString Text;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i)
{
    return os << "{" << i.StyleNo << "," << i.ParaNo << "," << i.Options << ","
              << (i.Tag ? i.Tag->toStdString() : "<none>") << ",\"" << i.Text.toStdString() << "\"}";
}

std::vector<Item> itemsOf(const TRichTextDocument& doc)
{
    std::vector<Item> out;
    for (const TRVItem& i : doc.Items)
        out.push_back({i.StyleNo, i.ParaNo, i.Options, i.Tag, i.Text});
    return out;
}

TRichTextDocument docOf(const std::vector<Item>& items)
{
    TRichTextDocument doc(&textSheet());
    for (const Item& i : items) {
        TRVItem item;
        item.StyleNo = i.StyleNo;
        item.ParaNo = i.ParaNo;
        item.Options = TRVItemOptions(i.Options);
        item.Tag = i.Tag;
        item.Text = i.Text;
        doc.Items.append(item);
    }
    return doc;
}

// Options: 8 opens a paragraph, 9 continues it, 12 opens a new line in it.
constexpr int kOpen = 8, kCont = 9, kLine = 12;

void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

void pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

void click(QWidget* viewport, const QPoint& at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

struct Editor {
    Editor()
    {
        edit.SetStyle(&textSheet());
        edit.resize(400, 200);
    }
    void load(const std::vector<Item>& items) { edit.LoadDocument(docOf(items)); }
    std::vector<Item> items() const { return itemsOf(edit.GetDocument()); }
    TRichTextEdit edit;
};

TEST(RichTextEditTest, ModelComesBackFromTheEditorUnchanged)
{
    const std::vector<std::vector<Item>> cases = {
        {},
        {{0, 0, kOpen, {}, "Hello"}},
        // See page 7: the 7 a link continuing the paragraph.
        {{0, 0, kOpen, {}, "See page "}, {4, 0, kCont, "LOC:7", "7"}},
        // Two centred paragraphs, a bold word in the second.
        {{0, 1, kOpen, {}, "One"}, {0, 1, kOpen, {}, "Two "}, {1, 1, kCont, {}, "bold"}, {0, 1, kCont, {}, " end"}},
        // An empty paragraph between two, a right-aligned one, a line break.
        {{0, 0, kOpen, {}, "a"}, {0, 0, kOpen, {}, ""}, {2, 2, kOpen, {}, "b"}, {0, 2, kLine, {}, "c"}},
        // Line breaks around an empty line, and at the end.
        {{0, 0, kOpen, {}, "x"}, {0, 0, kLine, {}, ""}, {0, 0, kLine, {}, "y"}, {0, 0, kLine, {}, ""}},
        // Neighbours that differ only by their tags stay apart.
        {{4, 0, kOpen, "EXT:a.example", "a"}, {4, 0, kCont, "EXT:b.example", "b"}, {4, 0, kCont, "", "c"}},
        // A tag of one character 0, and a tagged empty paragraph.
        {{0, 0, kOpen, "0", "zero"}, {0, 0, kOpen, "LOC:3", ""}},
    };
    for (const auto& items : cases) {
        SCOPED_TRACE(::testing::PrintToString(items));
        Editor e;
        e.load(items);
        EXPECT_EQ(e.items(), items);
        EXPECT_EQ(e.edit.ItemCount(), int(items.size()));
        EXPECT_FALSE(e.edit.Modified());
        EXPECT_FALSE(e.edit.UndoAvailable());
    }
}

TEST(RichTextEditTest, RVFOfTheEditorReadsBackAndAnEmptyEditorWritesNothing)
{
    Editor e;
    TMemoryStream empty;
    ASSERT_TRUE(e.edit.SaveRVFToStream(empty, false));
    EXPECT_EQ(empty.GetSize(), 0);

    const std::vector<Item> items = {{0, 0, kOpen, {}, "See page "}, {4, 0, kCont, "LOC:\"7\"", "7"}};
    e.load(items);
    TMemoryStream rvf;
    ASSERT_TRUE(e.edit.SaveRVFToStream(rvf, false));
    rvf.SetPosition(0);
    Editor back;
    ASSERT_TRUE(back.edit.LoadRVFFromStream(rvf));
    EXPECT_EQ(back.items(), items);

    // Typing a character and taking it away leaves an empty editor again.
    typeText(&e.edit, "a");
    e.edit.selectAll();
    pressKey(&e.edit, Qt::Key_Delete);
    TMemoryStream cleared;
    e.edit.SaveRVFToStream(cleared, false);
    EXPECT_EQ(cleared.GetSize(), 0);
}

TEST(RichTextEditTest, TypingMakesItemsInTheCurrentStyle)
{
    Editor e;
    int changes = 0;
    QObject::connect(&e.edit, &TRichTextEdit::Changed, [&] { ++changes; });
    typeText(&e.edit, "Hello");
    pressKey(&e.edit, Qt::Key_Return);
    typeText(&e.edit, "World");
    EXPECT_EQ(e.items(), (std::vector<Item>{{0, 0, kOpen, {}, "Hello"}, {0, 0, kOpen, {}, "World"}}));
    EXPECT_TRUE(e.edit.Modified());
    EXPECT_GT(changes, 0);

    // Shift+Return is not wanted when the option says so: nothing happens.
    e.edit.SetDoNotWantShiftReturns(true);
    pressKey(&e.edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(e.edit.ItemCount(), 2);
    e.edit.SetDoNotWantShiftReturns(false);
    pressKey(&e.edit, Qt::Key_Return, Qt::ShiftModifier);
    typeText(&e.edit, "!");
    EXPECT_EQ(e.items().back(), (Item{0, 0, kLine, {}, "!"}));

    // Typed right after a link, text continues the link, tag and all; a
    // current style set to 0 ends it.
    e.load({{0, 0, kOpen, {}, "See "}, {4, 0, kCont, "LOC:7", "7"}});
    e.edit.moveCursor(QTextCursor::End);
    EXPECT_EQ(e.edit.CurItemNo(), 1);
    EXPECT_EQ(e.edit.OffsetInCurItem(), 1);
    typeText(&e.edit, "0");
    EXPECT_EQ(e.items().back(), (Item{4, 0, kCont, "LOC:7", "70"}));
    e.edit.SetCurTextStyleNo(0);
    typeText(&e.edit, " more");
    EXPECT_EQ(e.items().back(), (Item{0, 0, kCont, {}, " more"}));
}

TEST(RichTextEditTest, UndoAndRedoBringBackStylesAndTags)
{
    const std::vector<Item> linked = {{0, 0, kOpen, {}, "See page "}, {4, 0, kCont, "LOC:7", "7"}};
    Editor e;

    // Deleting the link and undoing it brings its tag back.
    e.load(linked);
    e.edit.moveCursor(QTextCursor::End);
    pressKey(&e.edit, Qt::Key_Backspace);
    EXPECT_EQ(e.items(), (std::vector<Item>{{0, 0, kOpen, {}, "See page "}}));
    e.edit.undo();
    EXPECT_EQ(e.items(), linked);

    // A style applied with tag clearing, then undone and redone.
    e.edit.SetClearTagOnStyleApp(true);
    e.edit.selectAll();
    e.edit.ApplyTextStyle(1);
    const std::vector<Item> bold = {{1, 0, kOpen, {}, "See page 7"}};
    EXPECT_EQ(e.items(), bold);
    e.edit.undo();
    EXPECT_EQ(e.items(), linked);
    e.edit.redo();
    EXPECT_EQ(e.items(), bold);

    // Tagging two items in one group undoes as one step.
    e.load({{0, 0, kOpen, {}, "a"}, {1, 0, kCont, {}, "b"}});
    e.edit.BeginUndoGroup();
    e.edit.SetItemTagEd(0, QString("EXT:x"));
    e.edit.SetItemTagEd(1, QString("EXT:x"));
    e.edit.EndUndoGroup();
    EXPECT_EQ(e.edit.GetItemTag(0), QString("EXT:x"));
    EXPECT_EQ(e.edit.GetItemTag(1), QString("EXT:x"));
    e.edit.undo();
    EXPECT_EQ(e.edit.GetItemTag(0), std::nullopt);
    EXPECT_EQ(e.edit.GetItemTag(1), std::nullopt);
    EXPECT_FALSE(e.edit.UndoAvailable());
}

// Conversion 1 makes a style bold by the sheet's numbering (0 -> 1, 4 -> 5).
class BoldingEdit : public TRichTextEdit {
public:
    std::vector<std::pair<int, int>> asked;

protected:
    int ConvertStyle(int styleNo, int userCode) override
    {
        asked.emplace_back(styleNo, userCode);
        return userCode == 1 ? styleNo | 1 : styleNo;
    }
};

TEST(RichTextEditTest, StyleConversionSplitsItemsAtTheSelection)
{
    BoldingEdit edit;
    edit.SetStyle(&textSheet());
    edit.LoadDocument(docOf({{0, 0, kOpen, {}, "one two "}, {4, 0, kCont, "LOC:2", "three"}}));
    // From "two" to the middle of the link.
    edit.SetSelectionBounds(0, 4, 1, 2);
    const TRVSelection s = edit.GetSelectionBounds();
    EXPECT_EQ(std::tie(s.StartItem, s.StartOffs, s.EndItem, s.EndOffs), std::make_tuple(0, 4, 1, 2));
    edit.ApplyStyleConversion(1);
    EXPECT_EQ(edit.asked, (std::vector<std::pair<int, int>>{{0, 1}, {4, 1}}));
    EXPECT_EQ(itemsOf(edit.GetDocument()), (std::vector<Item>{{0, 0, kOpen, {}, "one "},
                                                              {1, 0, kCont, {}, "two "},
                                                              {5, 0, kCont, "LOC:2", "th"},
                                                              {4, 0, kCont, "LOC:2", "ree"}}));
    // The new style's look came from the sheet.
    QTextCursor c(edit.document());
    c.setPosition(6);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);

    // Paragraph styles go to every selected paragraph.
    edit.LoadDocument(docOf({{0, 0, kOpen, {}, "a"}, {0, 0, kOpen, {}, "b"}, {0, 0, kOpen, {}, "c"}}));
    edit.SetSelectionBounds(0, 0, 1, 1);
    edit.ApplyParaStyle(1);
    EXPECT_EQ(itemsOf(edit.GetDocument()),
              (std::vector<Item>{{0, 1, kOpen, {}, "a"}, {0, 1, kOpen, {}, "b"}, {0, 0, kOpen, {}, "c"}}));
    EXPECT_EQ(edit.document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(RichTextEditTest, LinksAreActivatedOnlyInReadOnlyMode)
{
    Editor e;
    e.load({{0, 0, kOpen, {}, "See page "}, {4, 0, kCont, "LOC:7", "77"}, {0, 0, kCont, {}, " now"}});
    e.edit.show();
    QApplication::processEvents();
    std::vector<int> jumps;
    QObject::connect(&e.edit, &TRichTextEdit::Jump, [&](int itemNo) { jumps.push_back(itemNo); });
    // The middle of the first link character, and of a plain one.
    auto charCentre = [&](int pos) {
        QTextCursor c(e.edit.document());
        c.setPosition(pos);
        const QRect before = e.edit.cursorRect(c);
        c.setPosition(pos + 1);
        const QRect after = e.edit.cursorRect(c);
        return QPoint((before.x() + after.x()) / 2, before.center().y());
    };
    const QPoint onLink = charCentre(9), onText = charCentre(2), onTail = charCentre(12);

    EXPECT_EQ(e.edit.GetItemAt(onLink), 1);
    click(e.edit.viewport(), onLink);
    EXPECT_TRUE(jumps.empty());  // editable: a click places the caret

    e.edit.setReadOnly(true);
    click(e.edit.viewport(), onText);
    click(e.edit.viewport(), onTail);
    EXPECT_TRUE(jumps.empty());
    click(e.edit.viewport(), onLink);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0], 1);
    EXPECT_EQ(e.edit.GetItemTag(1), QString("LOC:7"));
    // Beside the text on the line: no item.
    EXPECT_EQ(e.edit.GetItemAt(QPoint(390, onLink.y())), -1);
}

TEST(RichTextEditTest, ClipboardCarriesRVFWithTags)
{
    Editor e;
    e.load({{0, 0, kOpen, {}, "See "}, {4, 0, kCont, "LOC:7", "seven"}});
    e.edit.SetSelectionBounds(1, 0, 1, 5);
    e.edit.CopyDef();
    ASSERT_TRUE(e.edit.CanPasteRVF());
    e.edit.moveCursor(QTextCursor::End);
    e.edit.SetCurTextStyleNo(0);
    EXPECT_TRUE(e.edit.InsertText(" and "));
    e.edit.Paste();
    EXPECT_EQ(e.items(), (std::vector<Item>{{0, 0, kOpen, {}, "See "},
                                            {4, 0, kCont, "LOC:7", "seven"},
                                            {0, 0, kCont, {}, " and "},
                                            {4, 0, kCont, "LOC:7", "seven"}}));

    // An editor that takes no RVF (a heading's) pastes the text alone.
    Editor plain;
    plain.edit.SetAcceptRVFPaste(false);
    plain.edit.Paste();
    EXPECT_EQ(plain.items(), (std::vector<Item>{{0, 0, kOpen, {}, "seven"}}));
}

TEST(RichTextEditTest, HeightsAreComputedForAHiddenEditorAtAnyWidth)
{
    Editor e;
    e.load({{0, 0, kOpen, {}, QString("word ").repeated(200)}});
    ASSERT_FALSE(e.edit.isVisible());
    const int wide = e.edit.DocumentHeightAt(500);
    const int narrow = e.edit.DocumentHeightAt(150);
    EXPECT_GT(narrow, 2 * wide);
    EXPECT_EQ(e.edit.DocumentHeightAt(500), wide);
    // One more paragraph makes the text taller at once.
    e.edit.moveCursor(QTextCursor::End);
    pressKey(&e.edit, Qt::Key_Return);
    typeText(&e.edit, "x");
    EXPECT_GT(e.edit.DocumentHeight(), wide);
}

// Each way text comes in is held to the editor's limits before anything
// changes: typing, pasting text or RVF, dropping, a program's insert. What
// fits comes in whole, what does not leaves the text as it was and says
// which limit it would have passed.
TEST(RichTextEditTest, WhatWouldPassALimitIsRefusedBeforeAnythingChanges)
{
    // At most 15 characters, 3 lines, 6 items, 100,000 bytes of RVF.
    const TTextLimits limits{15, 3, 6, 100000};
    const std::vector<Item> ten{{0, 0, kOpen, {}, "0123456789"}};
    const std::vector<Item> full{{0, 0, kOpen, {}, "012345678901234"}};
    const std::vector<Item> threeLines{{0, 0, kOpen, {}, "a"}, {0, 0, kOpen, {}, "b"}, {0, 0, kOpen, {}, "c"}};
    TRichTextDocument linked(&textSheet());
    for (int i = 0; i < 6; ++i)
        linked.Add(QString::number(i), i % 2 ? 4 : 0, i % 2 ? std::optional<QString>("LOC:1") : std::nullopt);
    TMemoryStream linkedRVF;
    ASSERT_TRUE(linked.SaveRVFToStream(linkedRVF, false));
    const QByteArray sixItems(reinterpret_cast<const char*>(linkedRVF.Memory()), qsizetype(linkedRVF.GetSize()));
    const auto clip = [](const QString& text, const QByteArray& rvf = {}) {
        auto* data = new QMimeData;
        data->setText(text);
        if (!rvf.isEmpty())
            data->setData(kRVFClipboardFormat, rvf);
        QApplication::clipboard()->setMimeData(data);
    };
    struct Case {
        const char* What;
        std::vector<Item> Start;
        std::function<void(TRichTextEdit&)> Edit;
        std::optional<TTextExcess::TMeasure> Refused;  // none: it fits
        TTextExcess::TEdit Kind;
        qint64 Would;
    };
    const Case cases[] = {
        {"typing up to the characters' limit", ten, [](TRichTextEdit& e) { typeText(&e, "abcde"); }, {}, {}, 0},
        {"typing past it", full, [](TRichTextEdit& e) { typeText(&e, "f"); }, TTextExcess::tmCharacters,
         TTextExcess::teTyping, 16},
        {"typing over a selection", full, [](TRichTextEdit& e) {
             e.SetSelectionBounds(0, 0, 0, 5);
             typeText(&e, "abcde");
         }, {}, {}, 0},
        {"a new line past the lines' limit", threeLines, [](TRichTextEdit& e) { pressKey(&e, Qt::Key_Return); },
         TTextExcess::tmLines, TTextExcess::teTyping, 4},
        {"pasted text past the characters' limit", ten, [&](TRichTextEdit& e) {
             clip(QString(6, u'x'));
             e.Paste();
         }, TTextExcess::tmCharacters, TTextExcess::tePaste, 16},
        {"pasted text past the lines' limit", ten, [&](TRichTextEdit& e) {
             clip("a\r\nb\nc\rd");
             e.PasteText();
         }, TTextExcess::tmLines, TTextExcess::tePaste, 4},
        {"pasted RVF past the items' limit", {{0, 0, kOpen, {}, "01234"}}, [&](TRichTextEdit& e) {
             clip("012345", sixItems);
             e.Paste();
         }, TTextExcess::tmItems, TTextExcess::tePaste, 7},
        {"pasted RVF larger than the text may be stored", ten, [&](TRichTextEdit& e) {
             clip("x", sixItems + QByteArray(200000, ' '));
             e.Paste();
         }, TTextExcess::tmBytes, TTextExcess::tePaste, 0},
        {"a style given to part of the items' limit", {{0, 0, kOpen, {}, "ab"}, {1, 0, kCont, {}, "cd"},
                                                         {0, 0, kCont, {}, "ef"}, {1, 0, kCont, {}, "gh"},
                                                         {0, 0, kCont, {}, "ij"}},
         [](TRichTextEdit& e) {
             e.SetSelectionBounds(0, 0, 0, 1);
             e.ApplyTextStyle(2);
         }, TTextExcess::tmItems, TTextExcess::teStyle, 7},
        {"a program's insert", ten, [](TRichTextEdit& e) { EXPECT_FALSE(e.InsertText("abcdefghijk")); },
         TTextExcess::tmCharacters, TTextExcess::teTyping, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Editor e;
        e.load(c.Start);
        e.edit.SetLimits(limits);
        e.edit.moveCursor(QTextCursor::End);
        std::vector<TTextExcess> refused;
        QObject::connect(&e.edit, &TRichTextEdit::EditRefused, [&](const TTextExcess& x) { refused.push_back(x); });
        const QString before = e.edit.toPlainText();
        c.Edit(e.edit);
        if (!c.Refused) {
            EXPECT_TRUE(refused.empty());
            EXPECT_NE(e.edit.toPlainText(), before);
            continue;
        }
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(e.edit.toPlainText(), before);
        EXPECT_EQ(refused[0].Measure, *c.Refused);
        EXPECT_EQ(refused[0].Edit, c.Kind);
        if (c.Would > 0) {
            EXPECT_EQ(refused[0].Would, c.Would);
        }
        EXPECT_GT(refused[0].Would, refused[0].Most);
    }

    // A stored text over a limit is not taken: the editor stays empty and
    // says which limit, and takes the next one that fits.
    Editor e;
    e.edit.SetLimits(limits);
    TMemoryStream stored;
    ASSERT_TRUE(docOf({{0, 0, kOpen, {}, QString(16, u'y')}}).SaveRVFToStream(stored, false));
    stored.SetPosition(0);
    EXPECT_FALSE(e.edit.LoadRVFFromStream(stored));
    ASSERT_TRUE(e.edit.LoadRefusal());
    EXPECT_EQ(e.edit.LoadRefusal()->Measure, TTextExcess::tmCharacters);
    EXPECT_EQ(e.edit.LoadRefusal()->Would, 16);
    EXPECT_TRUE(e.edit.toPlainText().isEmpty());
    linkedRVF.SetPosition(0);
    EXPECT_TRUE(e.edit.LoadRVFFromStream(linkedRVF));
    EXPECT_FALSE(e.edit.LoadRefusal());
    EXPECT_EQ(e.edit.toPlainText(), "012345");
}

// A word far longer than a line makes the editor break lines anywhere
// (laying it out at word boundaries costs the square of its length), and
// the text stays exactly what was typed or pasted.
TEST(RichTextEditTest, AVeryLongWordBreaksAnywhereAndStaysAsItIs)
{
    const QString word(4 * kLongestUnbrokenRun, u'w');
    Editor loaded;
    loaded.load({{0, 0, kOpen, {}, "short words"}});
    EXPECT_EQ(loaded.edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    loaded.load({{0, 0, kOpen, {}, "before"}, {0, 0, kOpen, {}, word}});
    EXPECT_EQ(loaded.edit.wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(loaded.items()[1].Text, word);

    Editor pasted;
    pasted.load({{0, 0, kOpen, {}, "see "}});
    pasted.edit.moveCursor(QTextCursor::End);
    auto* data = new QMimeData;
    data->setText(word);
    QApplication::clipboard()->setMimeData(data);
    pasted.edit.Paste();
    EXPECT_EQ(pasted.edit.wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(pasted.items(), (std::vector<Item>{{0, 0, kOpen, {}, "see " + word}}));

    Editor typed;
    typed.load({{0, 0, kOpen, {}, QString(kLongestUnbrokenRun, u'w')}});
    typed.edit.moveCursor(QTextCursor::End);
    EXPECT_EQ(typed.edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    typeText(&typed.edit, "w");
    EXPECT_EQ(typed.edit.wordWrapMode(), QTextOption::WrapAnywhere);
}

TEST(RichTextEditTest, ANewSheetLookIsAppliedWithoutTouchingTheContent)
{
    TRVStyle sheet = MakeRVStyleText();
    TRichTextEdit edit;
    edit.SetStyle(&sheet);
    edit.LoadDocument(docOf({{4, 0, kOpen, "LOC:2", "link"}}));
    typeText(&edit, "x");
    ASSERT_TRUE(edit.Modified());
    sheet.TextStyles[4].Color = clRed;
    edit.Format();
    QTextCursor c(edit.document());
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(itemsOf(edit.GetDocument()), (std::vector<Item>{{4, 0, kOpen, "LOC:2", "xlink"}}));
    EXPECT_TRUE(edit.Modified());
}

} // namespace
} // namespace kavro
