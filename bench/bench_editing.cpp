// Editing in the main window on a full page. One keystroke in a text block
// of an 80-block page, from the key to the repainted page (the window's key
// handling, the block's change and caret handlers, the grid's layout and the
// repaint), beside the same keystroke in a bare QTextEdit holding the same
// text. And the time from letting go of a picture's resize handle to the
// picture resampled from its 1024-pixel-wide original (the 5 ms timer that
// defers the resample included).
//
// Then the longest turn of the window's event loop while a text is pasted
// into a text block of a new website's home page with Ctrl+V, until the save
// timer has written it (or the paste was refused), and while the page is
// left and opened again: a normal paste of three paragraphs beside one word
// of 256 KB, 1,000,000 short lines, and pastes at the most a block holds.
// KAVRO_BENCH_PASTE_WORD and KAVRO_BENCH_PASTE_LINES give other sizes for the
// word and the lines.
#include "bench/BenchReport.h"
#include "bench/BenchWindow.h"
#include "bench/LongestTurn.h"
#include "bench/WidgetBenchmarks.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/PanelSizer.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "controls/TextLimits.h"
#include "editor/MainForm.h"

#include "ui_MainForm.h"
#include "store/IFileManager.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace kavro {
namespace {

const QString kParagraph = QStringLiteral(
    "Our little garden grows tomatoes, beans and far too many courgettes every summer, and the "
    "neighbours have learnt to lock their doors in August. We share what we can.");

// The main window on a new website in `dir`, its page 1 made with `title`
// and shown in edit mode; with the program's data container when
// `dataContainer` (a new page then comes as the program makes it).
std::unique_ptr<bench::TBenchWindow> openNewWebsite(const QTemporaryDir& dir, const QString& title, bool dataContainer)
{
    const QString site = dir.filePath(title + QStringLiteral(".qrz"));
    {
        TIFileManager files;
        bench::Must(files.SetWorkingSFS(site).Status == fmsDone, "making the website");
        bench::Must(files.CreateDir(QStringLiteral("\\Website1")).Status == fmsDone, "making its folder");
    }
    auto form = std::make_unique<bench::TBenchWindow>();
    form->SetActivated();  // no start road: the website is opened here
    if (dataContainer) {
        form->Website().DataContainerPath = dir.filePath(QStringLiteral("Kavro.qrm"));
        form->Website().OpenDataContainer();
    }
    form->resize(1000, 800);
    form->show();
    form->OpenWebsite(site);
    form->Page().CreatePage(QStringLiteral("1"), title);
    form->Page().SetLinksMode(false, false);
    return form;
}

// A website with one page of 80 blocks: headings and texts in both columns
// and one picture made from a 1024-pixel-wide original.
struct FullPage {
    QTemporaryDir dir;
    std::unique_ptr<bench::TBenchWindow> form;
    TITextControl* text = nullptr;
    TIPictureControl* picture = nullptr;

    FullPage()
    {
        form = openNewWebsite(dir, QStringLiteral("Bench"), false);
        TPageModel& page = form->Page();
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

// ---- pastes ----

// A website with one page as a new page comes (two headings, two texts).
struct NewPage {
    QTemporaryDir dir;
    std::unique_ptr<bench::TBenchWindow> form;
    TITextControl* text = nullptr;

    NewPage()
    {
        form = openNewWebsite(dir, QStringLiteral("Paste"), true);
        text = dynamic_cast<TITextControl*>(form->GridLayer().GetCell(0, 1)->GetControl(1));
        bench::Must(text && text->IControlType() == ictText, "finding the page's text block");
        QApplication::processEvents();
    }
};

struct PasteRound {
    bench::TTurns Paste, Leave, Reopen;
    bool Refused = false;
    qint64 Held = 0;  // characters in the block after the paste
};

std::map<std::string, std::vector<PasteRound>> pasteRounds;

PasteRound pasteOnce(const QString& clip)
{
    NewPage page;
    TITextControl* text = page.text;
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    auto* data = new QMimeData;
    data->setText(clip);
    QApplication::clipboard()->setMimeData(data);
    QApplication::processEvents();
    TPageModel& model = page.form->Page();
    PasteRound round;
    // Ctrl+V in the block, as the user pastes; over once the save timer has
    // written the block, or at once when nothing was pasted.
    round.Paste = bench::MeasureTurns(
        [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
            QApplication::sendEvent(text, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
            QApplication::sendEvent(text, &release);
        },
        [&] { return !model.TimerSavePage.isActive() && !text->Modified(); });
    round.Refused = !page.form->Said.isEmpty();
    round.Held = text->document()->characterCount() - 1;
    // Leaving writes the page's preview; the page is opened in a turn of
    // its own.
    round.Leave = bench::MeasureTurns([&] { (void)model.LeavePage(); }, [] { return true; });
    // The page's texts are laid out and painted in the turns after it is
    // loaded: those turns are measured too.
    QElapsedTimer shown;
    round.Reopen = bench::MeasureTurns(
        [&] {
            model.LoadPage(QStringLiteral("1"));
            shown.start();
        },
        [&] { return shown.isValid() && shown.elapsed() > 300; });
    return round;
}

QString sizeFromEnvironment(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return QString::number(ok && value > 0 ? value : fallback);
}

// The pastes: what each is called and its text.
std::vector<std::pair<std::string, QString>> pastes()
{
    const QString words = QStringLiteral(
        "Our little garden grows tomatoes, beans and far too many courgettes every summer, and the "
        "neighbours have learnt to lock their doors in August. We share what we can. ");
    const qint64 word = sizeFromEnvironment("KAVRO_BENCH_PASTE_WORD", 256 * 1024).toLongLong();
    const qint64 lines = sizeFromEnvironment("KAVRO_BENCH_PASTE_LINES", 1000000).toLongLong();
    auto shortLines = [](qint64 count, int width) {
        QString text;
        for (qint64 i = 0; i < count; ++i)
            text += QStringLiteral("line %1").arg(i, width, 10, QLatin1Char('0')) + u'\n';
        return text;
    };
    auto paragraph = [&](qint64 characters) {
        QString text;
        while (text.size() < characters)
            text += words;
        text.truncate(characters);
        return text;
    };
    const qint64 room = textlimit::kCharacters - 40;  // beside "Content here"
    auto kb = [](qint64 n) { return n % 1024 == 0 ? std::to_string(n / 1024) + " KB" : std::to_string(n) + " chars"; };
    return {
        {"a normal paste, three paragraphs", words + words + u'\n' + words + u'\n' + words + words + words},
        {"one word of " + kb(word), QString(word, u'w')},
        {std::to_string(lines) + " short lines", shortLines(lines, 7)},
        {"one word of the most a block holds", QString(room, u'w')},
        {"one paragraph of the most a block holds", paragraph(room)},
        {"the most lines a block holds", shortLines(textlimit::kLines - 1, 4)},
    };
}

void BM_PasteTurns(benchmark::State& state)
{
    const int rounds = 3;
    // Rounds alternate between the pastes, so that a change in the
    // machine's load falls on all of them alike.
    const auto all = pastes();
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r)
            for (const auto& [name, clip] : all)
                pasteRounds[name].push_back(pasteOnce(clip));
}

BENCHMARK(BM_KeystrokeOnAFullPage)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_KeystrokeInBareQTextEdit)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_ResizeReleaseToResampledPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_PasteTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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

    Table turns("longest turn of the window, pasting into a text block until it is saved, then opening its page "
                "again (" + LoadAverage() + ")");
    const auto of = [](const std::vector<kavro::PasteRound>& rounds, auto figure) {
        std::vector<double> values;
        for (const kavro::PasteRound& r : rounds)
            values.push_back(figure(r));
        return SpreadOf(values);
    };
    const std::string normal = kavro::pastes().front().first;
    const double normalPaste = of(kavro::pasteRounds[normal], [](const auto& r) { return r.Paste.Longest; }).Median;
    for (const auto& [name, clip] : kavro::pastes()) {
        const auto& rounds = kavro::pasteRounds[name];
        if (rounds.empty())
            continue;
        const std::string outcome = rounds.front().Refused
            ? " (refused)"
            : " (" + std::to_string(rounds.front().Held) + " chars held)";
        const Spread paste = of(rounds, [](const auto& r) { return r.Paste.Longest; });
        if (name == normal)
            turns.Reference("paste, " + name + outcome, paste, kMs);
        else
            turns.Row("paste, " + name + outcome, paste, kMs, normalPaste, {Below(100)});
        turns.Row("  processor time of that turn", of(rounds, [](const auto& r) { return r.Paste.LongestCpu; }), kMs, 0);
        turns.Row("  leaving the page", of(rounds, [](const auto& r) { return r.Leave.Longest; }), kMs, 0,
                  {Below(100)});
        turns.Row("  opening the page again", of(rounds, [](const auto& r) { return r.Reopen.Longest; }), kMs, 0,
                  {Below(100)});
        turns.Row("  processor time of that turn", of(rounds, [](const auto& r) { return r.Reopen.LongestCpu; }), kMs,
                  0);
    }
    return 0;
}
