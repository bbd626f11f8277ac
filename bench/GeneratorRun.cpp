// The process the generator benchmark times against Hugo's: it opens the
// website file, generates the site into it (--generate) or exports it to a
// folder (--export), and ends, as a command-line build does. It is linked
// with what generation needs and no more (see bench/CMakeLists.txt), so its
// start costs what loading the generator's own libraries costs, not the
// whole of the editor's.
//
//   generator_run --generate SITE
//   generator_run --export SITE FOLDER
#include "publish/SiteGenerator.h"
#include "store/IFileManager.h"

#include <QByteArray>
#include <QString>

using namespace kavro;

namespace {

TGeneratorContext contextFor(TIFileManager& fm)
{
    TGeneratorContext context;
    context.Files = &fm;
    context.WebsiteID = QStringLiteral("1");
    context.ThemeID = QStringLiteral("1");
    return context;
}

} // namespace

int main(int argc, char** argv)
{
    const bool generate = argc == 3 && QByteArray(argv[1]) == "--generate";
    const bool exporting = argc == 4 && QByteArray(argv[1]) == "--export";
    if (!generate && !exporting)
        return 2;
    TIFileManager fm;
    if (fm.SetWorkingSFS(QString::fromLocal8Bit(argv[2])).Status != fmsDone)
        return 2;
    if (generate)
        return Generate(contextFor(fm), true).Ok ? 0 : 1;
    return TSiteGenerator(contextFor(fm)).ExportHtml(true, QString::fromLocal8Bit(argv[3])).Ok ? 0 : 1;
}
