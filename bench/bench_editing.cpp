// Editing in the main window on a full page. One keystroke in a text block
// of an 80-block page, from the key to the repainted page (the window's key
// handling, the block's change and caret handlers, the grid's layout and the
// repaint), beside the same keystroke in a bare QTextEdit holding the same
// text. And the time from letting go of a picture's resize handle to the
// picture resampled from its 1024-pixel-wide original (the 5 ms timer that
// defers the resample included).
#include "bench/BenchReport.h"
#include "bench/BenchWindow.h"
#include "bench/WidgetBenchmarks.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/PanelSizer.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "editor/MainForm.h"

#include "ui_MainForm.h"
#include "store/IFileManager.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace kavro {
namespace {

const QString kParagraph = QStringLiteral(
    "Our little garden grows tomatoes, beans and far too many courgettes every summer, and the "
    "neighbours have learnt to lock their doors in August. We share what we can.");

// A website with one page of 80 blocks: headings and texts in both columns
// and one picture made from a 1024-pixel-wide original.
struct FullPage {
    QTemporaryDir dir;
    std::unique_ptr<bench::TBenchWindow> form;
    TITextControl* text = nullptr;
    TIPictureControl* picture = nullptr;

    FullPage()
    {
        const QString site = dir.filePath(QStringLiteral("Bench.qrz"));
        {
            TIFileManager files;
            bench::Must(files.SetWorkingSFS(site).Status == fmsDone, "making the website");
            bench::Must(files.CreateDir(QStringLiteral("\\Website1")).Status == fmsDone, "making its folder");
        }
        form = std::make_unique<bench::TBenchWindow>();
        form->SetActivated();  // no start road: the website is opened here
        form->resize(1000, 800);
        form->show();
        form->OpenWebsite(site);
        TPageModel& page = form->Page();
        page.CreatePage(QStringLiteral("1"), QStringLiteral("Bench"));
        form->SetLinksMode(false, false);
        QImage original(1024, 768, QImage::Format_RGB32);
        for (int y = 0; y < original.height(); ++y)
            for (int x = 0; x < original.width(); ++x)
                original.setPixel(x, y, qRgb(x / 4, y / 3, (x ^ y) & 0xFF));
        TMemoryStream stream;
        const QByteArray png = [&] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            original.save(&buffer, "PNG");
            return bytes;
        }();
        stream.Write(png.constData(), png.size());
        picture = page.InsertPictureBlock(0, 1, false, nullptr, ".png", stream, -1);
        for (int i = 0; countBlocks() < 80; ++i) {
            const int col = i % 3 == 2 ? 1 : 0;
            if (i % 4 == 0)
                page.InsertHeadingBlock(col, 1, false, QStringLiteral("Heading %1").arg(i), -1);
            else
                page.InsertTextBlock(col, 1, false, kParagraph, -1);
        }
        // A text block in the middle of the main column.
        const TGridLayerCell* main = form->GridLayer().GetCell(0, 1);
        for (int i = main->Count() / 2; i < main->Count() && !text; ++i)
            if (auto* t = dynamic_cast<TITextControl*>(main->GetControl(i)); t && t->IControlType() == ictText)
                text = t;
        QApplication::processEvents();
    }
    int countBlocks() const
    {
        return form->GridLayer().GetCell(0, 1)->Count() + form->GridLayer().GetCell(1, 1)->Count();
    }
};

void keystroke(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    // The repaint the key asked for.
    QApplication::processEvents();
}

// Counts the paint events a widget gets.
class TPaintCounter : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

std::vector<double> resampleRounds;

// A letter typed and taken back again: two keystrokes an iteration.
void typeInto(benchmark::State& state, QWidget* target)
{
    for (auto _ : state) {
        keystroke(target, Qt::Key_A, QStringLiteral("a"));
        keystroke(target, Qt::Key_Backspace, QString());
    }
    state.SetItemsProcessed(2 * state.iterations());
}

void BM_KeystrokeOnAFullPage(benchmark::State& state)
{
    FullPage page;
    page.text->setFocus();
    QTextCursor c = page.text->textCursor();
    c.setPosition(40);
    page.text->setTextCursor(c);
    // The block being typed in is on screen, as the user sees it.
    page.form->Form()->IScrollBox->ensureWidgetVisible(page.text);
    QApplication::processEvents();
    const QString before = page.text->toPlainText();
    TPaintCounter paints;
    page.text->viewport()->installEventFilter(&paints);
    keystroke(page.text, Qt::Key_A, QStringLiteral("a"));
    const bool typed = page.text->toPlainText().size() == before.size() + 1;
    keystroke(page.text, Qt::Key_Backspace, QString());
    page.text->viewport()->removeEventFilter(&paints);
    if (!typed || paints.Count == 0) {
        state.SkipWithError("the key does not reach a visible text block");
        return;
    }
    typeInto(state, page.text);
    state.counters["blocks"] = page.countBlocks();
}

void BM_KeystrokeInBareQTextEdit(benchmark::State& state)
{
    QWidget top;
    auto* edit = new QTextEdit(&top);
    edit->setGeometry(14, 9, 510, 100);
    top.resize(1000, 800);
    edit->setPlainText(kParagraph);
    top.show();
    QApplication::processEvents();
    edit->setFocus();
    QTextCursor c = edit->textCursor();
    c.setPosition(40);
    edit->setTextCursor(c);
    QApplication::processEvents();
    typeInto(state, edit);
}

void mouse(QWidget* handle, QEvent::Type type, int globalY, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPoint global(handle->mapToGlobal(QPoint(TPanelSizer::kWidth / 2, 0)).x(), globalY);
    QMouseEvent event(type, handle->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
}

// Each iteration drags the handle 40 pixels (up, then down again) and
// times the release until the block shows the resampled picture.
void BM_ResizeReleaseToResampledPicture(benchmark::State& state)
{
    FullPage page;
    page.picture->setFocus();
    QApplication::processEvents();
    TMainForm& form = *page.form;
    QWidget* handle = form.PanelSizer();
    if (!handle->isVisible()) {
        state.SkipWithError("the picture is not selected");
        return;
    }
    int direction = -1;
    for (auto _ : state) {
        state.PauseTiming();
        const int y = handle->mapToGlobal(QPoint(0, TPanelSizer::kHeight / 2)).y();
        mouse(handle, QEvent::MouseButtonPress, y, Qt::LeftButton, Qt::LeftButton);
        mouse(handle, QEvent::MouseMove, y + 40 * direction, Qt::NoButton, Qt::LeftButton);
        direction = -direction;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        mouse(handle, QEvent::MouseButtonRelease, y - 40 * direction, Qt::LeftButton, Qt::NoButton);
        while (form.ResamplePending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        resampleRounds.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["width"] = page.picture->Picture().width();
}

BENCHMARK(BM_KeystrokeOnAFullPage)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_KeystrokeInBareQTextEdit)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_ResizeReleaseToResampledPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

} // namespace
} // namespace kavro

int main(int argc, char** argv)
{
    using namespace kavro::bench;
    RoundsReporter reporter;
    kavro::RunWidgetBenchmarks(argc, argv, true, &reporter);
    // Two keystrokes an iteration.
    const Spread bare = reporter.Of("BM_KeystrokeInBareQTextEdit", 2);
    Table table("editing an 80-block page");
    table.Row("keystroke to repaint, text block", reporter.Of("BM_KeystrokeOnAFullPage", 2), kUs, bare.Median,
              {RatioAtMost(2.0), Below(16000)});
    table.Reference("keystroke to repaint, bare QTextEdit", bare, kUs);
    table.Row("resize released to resampled picture (1024 wide)", SpreadOf(kavro::resampleRounds), kMs, 0, {Below(50)});
    return 0;
}
