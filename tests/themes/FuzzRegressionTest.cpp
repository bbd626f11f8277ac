// Every package the theme fuzzer once found failing (kept gzipped in
// fuzz-regressions/), listed and chosen for a website again by the same walk
// as the fuzz target, gives what outcomes.txt there says it must: worn with
// its banner, or refused with the reason the theme windows give.
#include "tests/fuzz/ThemePackageWalk.h"
#include "tests/support/KeptInputs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kavro {
namespace {

TEST(ThemeFuzzRegressions, EveryOnceFailingPackageGivesItsOutcome)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    TIFileManager website;
    ASSERT_EQ(website.SetWorkingSFS(scratch.filePath(QStringLiteral("site.qrz"))).Status, fmsDone);
    for (const test::KeptInput& input :
         test::ReadKeptInputs(std::filesystem::path(KAVRO_SOURCE_DIR) / "tests" / "themes" / "fuzz-regressions")) {
        SCOPED_TRACE(input.Name);
        const QByteArray bytes(reinterpret_cast<const char*>(input.Bytes.data()), qsizetype(input.Bytes.size()));
        EXPECT_EQ(test::WalkThemePackage(bytes, scratch.path(), website).toStdString(), input.Outcome);
    }
}

} // namespace
} // namespace kavro
