// Every input the container fuzzer once found failing (kept gzipped in
// fuzz-regressions/), opened, listed and read whole through the file layer
// again, by the same walk as the fuzz target: none may crash or hang.
#include "tests/fuzz/ContainerWalk.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kavro {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> gunzip(const fs::path& file)
{
    std::vector<uint8_t> bytes;
    gzFile in = gzopen(file.c_str(), "rb");
    if (!in)
        return bytes;
    uint8_t chunk[65536];
    for (int got; (got = gzread(in, chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    gzclose(in);
    return bytes;
}

TEST(FuzzRegressions, EveryOnceFailingInputOpensListsAndLoadsSafely)
{
    const fs::path folder = fs::path(KAVRO_SOURCE_DIR) / "tests" / "store" / "fuzz-regressions";
    test::TempDir dir;
    bool any = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<uint8_t> bytes = gunzip(entry.path());
        ASSERT_FALSE(bytes.empty());
        test::WalkContainerBytes(bytes, dir.file("replay.qrz"));
        any = true;
    }
    EXPECT_TRUE(any);
}

} // namespace
} // namespace kavro
