// One full layout of a page grid holding 80 blocks (text, heading and
// picture blocks at the editor's sizes), and one keystroke in a text block
// with the layout it causes. Qt's own grid layout placing the same 80
// widgets runs beside it as the reference. The text blocks are QTextEdit
// blocks that size themselves the way the editor's text blocks do
// (document height + 5 for their width).
#include "controls/GridLayer.h"
#include "controls/PictureControl.h"
#include "platform/picture/PictureCodec.h"
#include "bench/BenchReport.h"
#include "bench/WidgetBenchmarks.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

namespace kavro {
namespace {

constexpr int kBlocks = 80;
constexpr TBoundRect kTextMargin0{12, 3, 12, 3}, kTextMargin1{9, 3, 13, 3};
constexpr TBoundRect kPictureMargin0{9, 3, 9, 3}, kPictureMargin1{6, 3, 10, 3};
constexpr TBoundRect kPadding{1, 0, 1, 0};

class TextBlock : public QTextEdit, public TBlockWidget {
public:
    explicit TextBlock(const QString& text) : TBlockWidget(this)
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setPlainText(text);
        connect(this, &QTextEdit::textChanged, this,
                [this] { SetBlockSize(width(), HeightForWidth(width())); });
    }
    int HeightForWidth(int width) const override
    {
        // Setting the same width again would lay the whole text out anew.
        if (document()->textWidth() != width)
            document()->setTextWidth(width);
        return int(document()->size().height()) + 5;
    }
};

QByteArray pictureBytes()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return SaveJpeg(image, 90);
}

// The page: row 0 for the navigation bar, row 1 holding every block, 50 in
// the main column and 30 in the side column; every third a picture.
struct Page {
    Page()
    {
        grid = new TGridLayer(&top);
        grid->SetCellSpacing(5);
        grid->SetAutoSize(true);
        grid->SetColCount(2);
        grid->SetRowCount(2);
        grid->GetColumn(0)->SetWidth(536);
        grid->GetColumn(1)->SetWidth(219);
        grid->MergeCells(0, 0, 1, 0);
        const QByteArray jpeg = pictureBytes();
        const QString words = QString("A line of text in a block of the page. ").repeated(6);
        grid->BeginUpdate();
        for (int i = 0; i < kBlocks; ++i) {
            const int col = i < 50 ? 0 : 1;
            if (i % 3 == 2) {
                auto* picture = new TIPictureControl;
                picture->SetPadding(3);
                grid->InsertControl(picture, col, 1, -1, col ? kPictureMargin1 : kPictureMargin0,
                                    kPadding, 0);
                TMemoryStream stream;
                stream.WriteBuffer(jpeg.constData(), jpeg.size());
                picture->SetData(&stream);
            } else {
                auto* text = new TextBlock(words);
                grid->InsertControl(text, col, 1, -1, col ? kTextMargin1 : kTextMargin0, kPadding, 0);
                if (!typed)
                    typed = text;
            }
        }
        grid->EndUpdate();
        grid->Rearrange("page");
        top.resize(grid->size());
        top.show();
        QApplication::processEvents();
    }
    QWidget top;
    TGridLayer* grid;
    TextBlock* typed = nullptr;
};

// Arg 0: the same column widths again (a layout after a scroll or a block
// that kept its size). Arg 1: the columns one pixel wider or narrower each
// time, so every block reflows, as in the reference.
void BM_GridFullLayout(benchmark::State& state)
{
    Page page;
    const bool reflow = state.range(0) != 0;
    int i = 0;
    for (auto _ : state) {
        if (reflow) {
            const int delta = (i++ & 1);
            page.grid->GetColumn(0)->SetWidth(536 - delta);
            page.grid->GetColumn(1)->SetWidth(219 - delta);
        }
        page.grid->Rearrange("bench");
    }
    state.SetLabel(reflow ? "reflow" : "same widths");
    state.counters["blocks"] = kBlocks;
}
BENCHMARK(BM_GridFullLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5);

// A character that stays on its line, and a new paragraph that makes the
// block taller and lays the page out again.
void BM_GridKeystroke(benchmark::State& state)
{
    Page page;
    page.typed->setFocus();
    const bool newLine = state.range(0) != 0;
    const int key = newLine ? Qt::Key_Return : Qt::Key_A;
    const QString text = newLine ? QStringLiteral("\r") : QStringLiteral("a");
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(page.typed, &press);
        // Every keystroke meets the same block.
        state.PauseTiming();
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(page.typed, &back);
        state.ResumeTiming();
    }
    state.SetLabel(newLine ? "new paragraph" : "character");
}
BENCHMARK(BM_GridKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5);

// Reference: Qt's grid layout placing 80 widgets of the same kinds, one
// pixel wider or narrower each time so that it really lays them out.
void BM_QtGridLayoutReference(benchmark::State& state)
{
    QWidget top;
    auto* layout = new QGridLayout(&top);
    auto* main = new QVBoxLayout;
    auto* side = new QVBoxLayout;
    layout->addLayout(main, 0, 0);
    layout->addLayout(side, 0, 1);
    const QString words = QString("A line of text in a block of the page. ").repeated(6);
    for (int i = 0; i < kBlocks; ++i) {
        QWidget* w;
        if (i % 3 == 2) {
            w = new QWidget;
            w->setFixedHeight(400);
        } else {
            auto* edit = new QTextEdit;
            edit->setPlainText(words);
            w = edit;
        }
        (i < 50 ? main : side)->addWidget(w);
    }
    top.resize(760, 20000);
    top.show();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        top.resize(760 - (i++ & 1), 20000);
        layout->activate();
    }
}
BENCHMARK(BM_QtGridLayoutReference)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5);

} // namespace
} // namespace kavro

int main(int argc, char** argv)
{
    using namespace kavro::bench;
    RoundsReporter reporter;
    kavro::RunWidgetBenchmarks(argc, argv, false, &reporter);
    // No goal was ever set for the grid; Qt's layout of the same 80 widgets,
    // every one reflowing, is what it is measured against.
    const Spread qt = reporter.Of("BM_QtGridLayoutReference");
    Table table("page grid of 80 blocks, median of 5 repetitions");
    // Qt's layout has no counterpart of a layout that moves nothing.
    table.Row("full layout, same widths", reporter.Of("BM_GridFullLayout/0"), kUs, 0);
    table.Row("full layout, every block reflowing", reporter.Of("BM_GridFullLayout/1"), kUs, qt.Median);
    table.Reference("Qt grid layout, every widget reflowing", qt, kUs);
    table.Row("keystroke, a character", reporter.Of("BM_GridKeystroke/0"), kUs, 0);
    table.Row("keystroke, a new paragraph", reporter.Of("BM_GridKeystroke/1"), kUs, 0);
    return 0;
}
