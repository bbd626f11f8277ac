// libFuzzer target: arbitrary bytes opened as a container through the file
// layer, listed and read whole. Built only by scripts/fuzz.sh (clang, with
// AddressSanitizer and UndefinedBehaviorSanitizer).
#include "tests/fuzz/ContainerWalk.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const std::string& ContainerPath()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/kavro-fuzz-" + std::to_string(getpid()) + ".qrz";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string& path = ContainerPath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (Size)
            std::fwrite(Data, 1, Size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    kavro::test::WalkContainer(QString::fromStdString(path));
    std::remove(path.c_str());
    return 0;
}
