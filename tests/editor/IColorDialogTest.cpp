// The named-colour picker: its table, preselection and the choice read back.
#include "editor/dialogs/IColorDialog.h"

#include "ui_IColorDialog.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace kavro {
namespace {

TEST(IColorDialog, TableHoldsTheNamedColoursInTheirOrderAndPlaces)
{
    TIColorDialog dialog;
    // The table holds 140 colours, and the name and hex lists have one entry per swatch.
    ASSERT_EQ(dialog.ColorHexList().size(), 140);
    ASSERT_EQ(dialog.ColorNameList().size(), 140);
    struct Entry {
        int n;
        const char* name;
        const char* hex;
    } entries[] = {
        {1, "Maroon", "800000"},         {16, "Fuchsia", "FF00FF"}, {17, "Magenta", "FF00FF"},
        {37, "Avender", "E6E6FA"},       {86, "Yellow", "FFFF00"},  {87, "Llight yellow", "FFFFE0"},
        {110, "Blanche dalmond", "FFEBCD"}, {119, "Llight salmon", "FFA07A"},
        {140, "white", "FFFFFF"},
    };
    // Entries are numbered from 1 as the swatches are, while the lists are indexed from 0, hence n
    // - 1.
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.n);
        EXPECT_EQ(dialog.ColorNameList().at(e.n - 1), QLatin1String(e.name));
        EXPECT_EQ(dialog.ColorHexList().at(e.n - 1), QLatin1String(e.hex));
        QFrame* swatch = dialog.Swatch(e.n);
        ASSERT_TRUE(swatch);
        // Swatches fill 14 columns row by row: entry 16 is index 15, which is column 1, row 1, so
        // its top left is 51, 8 + 32 = 40.
        const int col = (e.n - 1) % 14, row = (e.n - 1) / 14;
        // The left edges step by 43 except once by 44, from 266 to 310; each swatch is 38 by 28
        // and rows are 32 apart.
        const int lefts[] = {8, 51, 94, 137, 180, 223, 266, 310, 353, 396, 439, 482, 525, 568};
        EXPECT_EQ(swatch->geometry(), QRect(lefts[col], 8 + 32 * row, 38, 28));
    }
    // The hex text is read as red, green, blue, and the value has red in the low byte: "800000"
    // gives 0x00000080.
    EXPECT_EQ(TIColorDialog::ColorFromHex(QStringLiteral("800000")), 0x00000080u);
}

TEST(IColorDialog, PreselectionFindsTheFirstMatchAndKeepsOtherColours)
{
    struct Case {
        const char* what;
        TColor given;
        const char* name;
        TColor returned;
    } cases[] = {
        {"fuchsia, never magenta", 0x00FF00FF, "Fuchsia", 0x00FF00FF},
        {"white is the last swatch", 0x00FFFFFF, "white", 0x00FFFFFF},
        {"maroon", 0x00000080, "Maroon", 0x00000080},
        {"a colour outside the table stays", 0x00123456, "", 0x00123456},
        {"a system colour stays", 0x8000000F, "", 0x8000000F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIColorDialog dialog;
        // The colour is looked up in the table; the label shows the first swatch with that value,
        // or stays empty when none matches, and the colour is returned unchanged either way, so
        // Fuchsia and Magenta, both FF00FF, give Fuchsia, entry 16.
        dialog.SetSelectedColor(c.given);
        EXPECT_EQ(dialog.Form()->TntLabelSelected->text(), QLatin1String(c.name));
        EXPECT_EQ(dialog.GetSelectedColor(), c.returned);
    }
    TIColorDialog dialog;
    dialog.SetSelectedColor(0x00FF00FF);
    // The selection frame sits 2 pixels up and left of the chosen swatch, so it surrounds it.
    EXPECT_EQ(dialog.SelectionFrame()->pos(), dialog.Swatch(16)->pos() - QPoint(2, 2));
}

TEST(IColorDialog, DoubleClickChoosesAndCancelKeepsTheResultCancelled)
{
    TIColorDialog dialog;
    dialog.SetSelectedColor(0x00000080);
    // exec() blocks in its own event loop, so the double click is queued on a zero timer to run
    // once that loop has started.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseDClick(dialog.Swatch(86), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // Entry 86 is FFFF00, which with red in the low byte becomes 0x0000FFFF.
    EXPECT_EQ(dialog.GetSelectedColor(), 0x0000FFFFu);  // yellow
    EXPECT_EQ(dialog.Form()->TntLabelSelected->text(), QStringLiteral("Yellow"));

    TIColorDialog other;
    // The same zero-timer step presses Cancel once the second dialog is running.
    QTimer::singleShot(0, &other, [&] { other.Form()->TntButtonCancel->click(); });
    EXPECT_EQ(other.exec(), QDialog::Rejected);
}

} // namespace
} // namespace kavro
