// Reading and writing a rich-text document of about 1 MB of RVF (text runs,
// links and paragraphs as text blocks hold them); the byte rate of each
// direction is the figure to watch. No goal was set for it and nothing runs
// beside it: the medians of the repetitions are printed with their spread.
#include "bench/BenchReport.h"

#include "platform/richtext/RichTextDocument.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kavro;

int64_t documentBytes = 0;

const TRVStyle& Sheet()
{
    static const TRVStyle sheet = MakeRVStyleText();
    return sheet;
}

TRichTextDocument MakeDocument()
{
    TRichTextDocument doc(&Sheet());
    doc.RVFOptions = kTextBlockRVFOptions;
    TMemoryStream probe;
    for (int i = 0; probe.GetSize() < 1000000; ++i) {
        doc.AddNL(QStringLiteral("Paragraph %1 of plain text with a few words in it, ").arg(i), 0, i % 3);
        doc.Add(QStringLiteral("bold words"), 1);
        doc.Add(QStringLiteral(" and a link to page %1").arg(i), 4, QStringLiteral("LOC:%1").arg(i));
        doc.Add(QString::fromUtf16(u" \u00E9t\u00E9 \u20AC."), 0);
        if (i % 100 == 99) {
            probe.SetSize(0);
            probe.SetPosition(0);
            doc.SaveRVFToStream(probe, false);
        }
    }
    return doc;
}

void BM_WriteRVF(benchmark::State& state)
{
    TRichTextDocument doc = MakeDocument();
    int64_t bytes = 0;
    for (auto _ : state) {
        TMemoryStream stream;
        doc.SaveRVFToStream(stream, false);
        bytes = stream.GetSize();
        documentBytes = bytes;
        benchmark::DoNotOptimize(stream.Memory());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_WriteRVF)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ReadRVF(benchmark::State& state)
{
    TRichTextDocument doc = MakeDocument();
    TMemoryStream stream;
    doc.SaveRVFToStream(stream, false);
    for (auto _ : state) {
        stream.SetPosition(0);
        TRichTextDocument back(&Sheet());
        back.LoadRVFFromStream(stream);
        benchmark::DoNotOptimize(back.Items.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.GetSize());
}
BENCHMARK(BM_ReadRVF)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    using namespace kavro::bench;
    RoundsReporter reporter;
    if (RunBenchmarks(argc, argv, reporter) != 0)
        return 1;
    auto rate = [&](const char* name) {
        std::vector<double> v;
        if (const auto it = reporter.Seconds.find(name); it != reporter.Seconds.end())
            for (double s : it->second)
                v.push_back(double(documentBytes) / 1e6 / s);
        return SpreadOf(std::move(v));
    };
    Table table("rich text of " + std::to_string(documentBytes / 1000) + " KB of RVF, median of 5 repetitions");
    table.Row("write", rate("BM_WriteRVF"), kMBps, 0);
    table.Row("read", rate("BM_ReadRVF"), kMBps, 0);
    return 0;
}
