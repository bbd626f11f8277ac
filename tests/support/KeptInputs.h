// The inputs a fuzz target once found failing, kept in a folder of the
// tests with a file outcomes.txt that says what each must give, one line an
// input: "<file name>: <outcome>" ('#' starts a comment). An input whose
// name ends in ".gz" is read unpacked. The folder must hold at least one
// input, every input a line and every line an input: a replay of nothing
// would pass whatever the code does.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kavro::test {

struct KeptInput {
    std::string Name;
    std::vector<uint8_t> Bytes;
    std::string Outcome;
};

inline std::vector<uint8_t> ReadKeptBytes(const std::filesystem::path& File)
{
    std::vector<uint8_t> bytes;
    if (File.extension() != ".gz") {
        std::ifstream in(File, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        return bytes;
    }
    gzFile in = gzopen(File.c_str(), "rb");
    if (!in)
        return bytes;
    uint8_t chunk[65536];
    for (int got; (got = gzread(in, chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    gzclose(in);
    return bytes;
}

// The inputs of Folder in the order of their names, each with its outcome;
// a failure of the test for each thing missing.
inline std::vector<KeptInput> ReadKeptInputs(const std::filesystem::path& Folder)
{
    std::map<std::string, std::string> outcomes;
    std::ifstream list(Folder / "outcomes.txt");
    EXPECT_TRUE(list.is_open()) << Folder << " has no outcomes.txt";
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) {
            ADD_FAILURE() << "a line of outcomes.txt names no outcome: " << line;
            continue;
        }
        outcomes[line.substr(0, colon)] = line.substr(colon + 2);
    }

    std::vector<KeptInput> inputs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == "outcomes.txt")
            continue;
        const auto outcome = outcomes.find(name);
        if (outcome == outcomes.end()) {
            ADD_FAILURE() << name << " has no line in outcomes.txt";
            continue;
        }
        KeptInput input{name, ReadKeptBytes(entry.path()), outcome->second};
        EXPECT_FALSE(input.Bytes.empty()) << name << " could not be read";
        inputs.push_back(std::move(input));
        outcomes.erase(outcome);
    }
    EXPECT_FALSE(error) << Folder << ": " << error.message();
    for (const auto& [name, outcome] : outcomes)
        ADD_FAILURE() << "outcomes.txt names " << name << ", which is not there";
    EXPECT_FALSE(inputs.empty()) << Folder << " holds no input to replay";
    std::sort(inputs.begin(), inputs.end(), [](const KeptInput& a, const KeptInput& b) { return a.Name < b.Name; });
    return inputs;
}

} // namespace kavro::test
