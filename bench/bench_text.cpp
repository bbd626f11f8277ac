// One keystroke in a text block of a realistic size (a dozen paragraphs of
// about 80 words, bold words and links among them) on a shown page grid:
// the key, the owner's caret handler that gives the block its height, and
// the repaint. Beside it the same keystroke in a plain QTextEdit holding the
// same text, and what saving the block costs when the focus leaves it.
#include "controls/GridLayer.h"
#include "controls/TextControl.h"
#include "platform/xml/XmlDocument.h"
#include "bench/BenchReport.h"
#include "bench/WidgetBenchmarks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kavro {
namespace {

const TRVStyle& textSheet()
{
    static const TRVStyle sheet = MakeRVStyleText();
    return sheet;
}

TRichTextDocument realisticText()
{
    TRichTextDocument doc(&textSheet());
    const QString words = QStringLiteral(
        "Our little garden grows tomatoes, beans and far too many courgettes every summer, and the "
        "neighbours have learnt to lock their doors in August. ");
    for (int p = 0; p < 12; ++p) {
        doc.AddNL(words, 0, p % 3 == 2 ? 1 : 0);
        doc.Add(QStringLiteral("Read more"), 4, QStringLiteral("LOC:%1").arg(p + 2));
        doc.Add(QStringLiteral(" about the "), 0);
        doc.Add(QStringLiteral("harvest"), 1);
        doc.Add(QStringLiteral(" and ") + words + words, 0);
    }
    return doc;
}

void keystroke(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

// Typing a letter and taking it back again keeps the text the same size;
// each iteration is two keystrokes.
void typeInto(benchmark::State& state, QWidget* target)
{
    for (auto _ : state) {
        keystroke(target, Qt::Key_A, QStringLiteral("a"));
        keystroke(target, Qt::Key_Backspace, QString());
    }
    state.SetItemsProcessed(2 * state.iterations());
}

void BM_KeystrokeInTextBlock(benchmark::State& state)
{
    QWidget top;
    auto* grid = new TGridLayer(&top);
    grid->resize(800, 1200);
    top.resize(820, 1220);
    grid->SetCellSpacing(5);
    grid->SetColCount(2);
    grid->SetRowCount(2);
    grid->GetColumn(0)->SetWidth(536);
    grid->GetColumn(1)->SetWidth(219);
    grid->MergeCells(0, 0, 1, 0);
    auto* block = new TITextControl;
    block->SetStyle(&textSheet());
    block->SetRVFOptions(kTextBlockRVFOptions);
    block->LoadDocument(realisticText());
    block->OnCaretMove = [](TITextControl* c) { c->SetBlockSize(c->width(), c->DocumentHeight() + 5); };
    int changes = 0;
    block->OnChange = [&](TITextControl*) { ++changes; };
    grid->InsertControl(block, 0, 1, -1, {12, 3, 12, 3}, {1, 0, 1, 0}, 0);
    top.show();
    QApplication::processEvents();
    block->setFocus();
    block->SetSelectionBounds(30, 20, 30, 20);  // inside a paragraph in the middle
    QApplication::processEvents();
    typeInto(state, block);
    state.counters["chars"] = double(block->document()->characterCount());
}

void BM_KeystrokeInPlainQTextEdit(benchmark::State& state)
{
    QWidget top;
    auto* edit = new QTextEdit(&top);
    edit->setGeometry(14, 9, 510, 1100);
    top.resize(820, 1220);
    QString text;
    for (const TRVItem& item : realisticText().Items)
        text += (item.SameAsPrev() || text.isEmpty() ? QString() : QStringLiteral("\n")) + item.Text;
    edit->setPlainText(text);
    top.show();
    QApplication::processEvents();
    edit->setFocus();
    QTextCursor c = edit->textCursor();
    c.setPosition(edit->document()->findBlockByNumber(5).position() + 20);
    edit->setTextCursor(c);
    QApplication::processEvents();
    typeInto(state, edit);
    state.counters["chars"] = double(edit->document()->characterCount());
}

// Leaving the block writes its property document and its rich text.
void BM_SaveTextBlock(benchmark::State& state)
{
    TITextControl block;
    block.SetStyle(&textSheet());
    block.SetRVFOptions(kTextBlockRVFOptions);
    block.SetControlID(QStringLiteral("523"));
    block.LoadDocument(realisticText());
    for (auto _ : state) {
        TXmlDocument doc;
        TMemoryStream rvf;
        block.GetPropertyData(&doc, &rvf);
        benchmark::DoNotOptimize(doc.SaveToBytes());
    }
}

BENCHMARK(BM_KeystrokeInTextBlock)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_KeystrokeInPlainQTextEdit)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_SaveTextBlock)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5);

} // namespace
} // namespace kavro

int main(int argc, char** argv)
{
    using namespace kavro::bench;
    RoundsReporter reporter;
    kavro::RunWidgetBenchmarks(argc, argv, true, &reporter);
    // Two keystrokes an iteration. The typing goal belongs to the full page
    // (bench_editing); this one block on a grid has none of its own.
    const Spread plain = reporter.Of("BM_KeystrokeInPlainQTextEdit", 2);
    Table table("one text block of a dozen paragraphs on a shown grid, median of 5 repetitions");
    table.Row("keystroke, text block", reporter.Of("BM_KeystrokeInTextBlock", 2), kUs, plain.Median);
    table.Reference("keystroke, plain QTextEdit", plain, kUs);
    table.Row("saving the block when it loses focus", reporter.Of("BM_SaveTextBlock"), kUs, 0);
    return 0;
}
