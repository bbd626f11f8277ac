// Small helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavro::test {

// A fresh private folder, removed with everything in it when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);

// Folder of the known test data shipped beside the repository; empty when
// it is not there.
std::string sharedTestData();

} // namespace kavro::test
