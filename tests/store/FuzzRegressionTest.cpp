// Every input the container fuzzer once found failing (kept gzipped in
// fuzz-regressions/), opened, listed and read whole through the file layer
// again by the same walk as the fuzz target, gives what outcomes.txt there
// says it must: opened with so many folders, files and files loaded, or
// refused with its reason.
#include "tests/fuzz/ContainerWalk.h"
#include "tests/support/KeptInputs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(FuzzRegressions, EveryOnceFailingInputGivesItsOutcome)
{
    test::TempDir dir;
    for (const test::KeptInput& input :
         test::ReadKeptInputs(std::filesystem::path(KAVRO_SOURCE_DIR) / "tests" / "store" / "fuzz-regressions")) {
        SCOPED_TRACE(input.Name);
        EXPECT_EQ(test::WalkContainerBytes(input.Bytes, dir.file("replay.qrz")).Outcome(), input.Outcome);
    }
}

} // namespace
} // namespace kavro
