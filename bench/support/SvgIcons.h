// The 1,000 generated icons of tests/fixtures/svg/icons, read once, in file-name order, for the
// icon benchmarks, found at run time through the build folder's record of its source tree.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tests/support/TestPaths.h"

namespace kivbench {

inline const std::vector<std::string>& SvgIcons() {
    static const std::vector<std::string> icons = [] {
        std::vector<std::filesystem::path> files;
        // A missing folder leaves the set empty, which SvgIconsLoaded reports.
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(kivtest::FixturesDir() + "/svg/icons", missing))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> texts;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return texts;
    }();
    return icons;
}

// false, and the run skipped with the reason, when the set is not all there.
inline bool SvgIconsLoaded(benchmark::State& state) {
    if (SvgIcons().size() == 1000) return true;
    state.SkipWithError("the 1,000 icons of tests/fixtures/svg/icons are missing");
    return false;
}

}  // namespace kivbench
