/*
 * Implements the shared test helpers: a private temporary folder that lasts as long as its object,
 * whole-file byte reads and writes, and the lookup of the shared test data folder.
 */
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kavro::test {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "kavro-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then names the new folder.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Errors land in ec and are dropped, so the destructor never throws.
    std::error_code ec;
    // Tests may leave read-only files behind; make them removable first.
    for (auto& e : fs::recursive_directory_iterator(path_, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool fileExists(const std::string& path) { return fs::exists(path); }

std::string sharedTestData()
{
    std::error_code ec;
    // A failed check counts as absent and gives the empty string rather than throwing.
    return fs::is_directory(KAVRO_SHARED_TESTDATA, ec) ? std::string(KAVRO_SHARED_TESTDATA) : std::string();
}

} // namespace kavro::test
