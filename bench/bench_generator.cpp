// Generating websites of 10 to 1,000 pages (a heading, three paragraphs and
// a picture each): the time per page of a full generation and of an
// incremental one after one page changed, beside Hugo building the same
// number of comparable pages from Markdown, in the same run. Each figure is
// the median of the rounds with their spread, its ratio to Hugo and its goal.
//
//   bench_generator [largest page count]
#include "bench/BenchReport.h"
#include "bench/BenchWebsite.h"

#include "base/Stream.h"
#include "model/PageDocument.h"
#include "model/ThemeLook.h"
#include "model/WebsiteLayout.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "publish/SiteGenerator.h"
#include "store/IFileManager.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace kavro;

namespace {

using bench::rvf;
using bench::save;

constexpr int kRounds = 5;

const char* const kParagraphs[3] = {
    "Our club meets every Tuesday evening in the old town hall. Members bring their own projects, and "
    "newcomers are always welcome to watch before they join.",
    "The workshop has three lathes, a band saw and a well-stocked cupboard of hand tools; the safety "
    "briefing takes ten minutes and is given at every first visit.",
    "Fees are kept low on purpose: a yearly subscription covers insurance, the room and the coffee. "
    "Ask at the door for a form, or write to us and we will send one.",
};

double msOf(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// Hugo writes no page without layouts of the site's own.
void makeHugoSite(const QString& root, int pages, const QByteArray& jpeg)
{
    auto write = [&](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(root + "/" + path).path());
        QFile f(root + "/" + path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    write("config.toml", "baseURL = \"http://example.org/\"\ntitle = \"Club\"\ndisableKinds = [\"taxonomy\", \"term\", \"RSS\", \"sitemap\"]\n");
    write("layouts/_default/baseof.html",
          "<!DOCTYPE html>\n<html><head><title>{{ .Title }}</title><link rel=\"stylesheet\" href=\"/candy.css\"></head>\n"
          "<body><img src=\"/Header.jpg\" alt=\"\"><div class=\"nav\">{{ range first 10 .Site.RegularPages }}"
          "<a href=\"{{ .RelPermalink }}\">{{ .Title }}</a> {{ end }}</div>{{ block \"main\" . }}{{ end }}</body></html>\n");
    write("layouts/_default/single.html", "{{ define \"main\" }}<div class=\"main\">{{ .Content }}</div>{{ end }}\n");
    write("layouts/_default/list.html", "{{ define \"main\" }}{{ .Content }}{{ end }}\n");
    write("layouts/index.html", "{{ define \"main\" }}<div class=\"main\">{{ .Content }}</div>{{ end }}\n");
    write("static/candy.css", "body {margin:0}\n");
    write("static/Header.jpg", jpeg);
    for (int i = 1; i <= pages; ++i) {
        QByteArray md = "---\ntitle: \"Page " + QByteArray::number(i) + "\"\n---\n\n# Page " + QByteArray::number(i) + "\n\n";
        for (const char* para : kParagraphs)
            md += QByteArray(para) + "\n\n";
        md += "![picture](/p" + QByteArray::number(i) + ".jpg)\n";
        write(i == 1 ? QStringLiteral("content/_index.md") : "content/p" + QString::number(i) + ".md", md);
        write("static/p" + QString::number(i) + ".jpg", jpeg);
    }
}

int countPages(const QString& folder)
{
    int n = 0;
    QDirIterator it(folder, {"index.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::atoi(argv[1]) : 1000;
    const QString hugo = QStandardPaths::findExecutable(QStringLiteral("hugo"));
    const QByteArray jpeg = bench::picture(300, 200);
    QStringList paragraphs;
    for (const char* para : kParagraphs)
        paragraphs << QString::fromLatin1(para);
    const TRVStyle text = MakeRVStyleText();
    const TRVStyle heading = MakeRVStyleHeading();
    using namespace kavro::bench;
    Table table(hugo.isEmpty() ? "site generation, time per page (Hugo is not installed)"
                               : "site generation beside Hugo building the same number of pages from Markdown");
    for (const int pages : {10, 100, 500, 1000}) {
        if (pages > largest)
            break;
        QTemporaryDir dir;
        TIFileManager fm;
        fm.SetWorkingSFS(dir.filePath(QStringLiteral("site.qrz")));
        save(fm, ThemeDocumentPath("1", "1"), "<?xml version = \"1.0\"?>\r\n<Theme Modified = \"n\">\r\n"
                                               "   <Banner Width = \"762\" Height = \"150\"/>\r\n</Theme>");
        save(fm, ThemeBannerPath("1", "1"), jpeg);
        save(fm, website::NavBarDocumentPath("1"),
             "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"106\" ControlID = \"\" Modified = \"n\">\r\n"
             "   <Data>NavBar.rvf</Data>\r\n</Control>");
        save(fm, website::NavBarRichTextPath("1"), rvf(text, true, [&](TRichTextDocument& d) {
                 for (int i = 1; i <= std::min(pages, 10); ++i) {
                     d.Add(QStringLiteral("Page %1").arg(i), 4, QStringLiteral("LOC:%1").arg(i));
                     d.Add(QStringLiteral("  "), 0);
                 }
             }));
        for (int i = 1; i <= pages; ++i)
            bench::writePage(fm, text, heading, i, QStringLiteral("Page %1").arg(i), paragraphs, jpeg);

        TGeneratorContext context;
        context.Files = &fm;
        context.WebsiteID = QStringLiteral("1");
        context.ThemeID = QStringLiteral("1");
        std::vector<double> full, incremental;
        for (int round = 0; round < kRounds; ++round) {
            TGenerateResult r;
            full.push_back(msOf([&] { r = Generate(context, true); }) / 1e3 / pages);
            if (!r.Ok || r.Files.size() != 2 + 2 * pages) {
                std::printf("full generation failed (%lld files)\n", static_cast<long long>(r.Files.size()));
                return 1;
            }
            bench::writePage(fm, text, heading, pages / 2 + 1, QStringLiteral("Changed"), paragraphs, jpeg);
            incremental.push_back(msOf([&] { r = Generate(context, false); }) / 1e3);
            if (!r.Ok || r.Files.size() != 4) {
                std::printf("incremental generation wrote %lld files\n", static_cast<long long>(r.Files.size()));
                return 1;
            }
        }

        std::vector<double> hugoRounds;
        int hugoPages = 0;
        if (!hugo.isEmpty()) {
            QTemporaryDir site;
            makeHugoSite(site.path(), pages, jpeg);
            for (int round = 0; round < kRounds; ++round) {
                QDir(site.filePath("public")).removeRecursively();
                hugoRounds.push_back(msOf([&] {
                    QProcess::execute(hugo, {"--quiet", "-s", site.path(), "-d", site.filePath("public")});
                }) / 1e3 / pages);
            }
            hugoPages = countPages(site.filePath("public"));
        }
        const Spread hugoPerPage = SpreadOf(hugoRounds);
        const std::string at = ", " + std::to_string(pages) + " pages";
        table.Row("full generation per page" + at, SpreadOf(full), kMs, hugoPerPage.Median, {RatioAtMost(1.0)});
        table.Reference("Hugo per page" + at + " (" + std::to_string(hugoPages) + " written)", hugoPerPage,
                        kMs);
        if (pages == 1000)
            table.Row("incremental, one page changed" + at, SpreadOf(incremental), kMs, 0, {Below(50)});
        else
            table.Row("incremental, one page changed" + at, SpreadOf(incremental), kMs, 0);
    }
    return 0;
}
