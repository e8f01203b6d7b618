// Where the build and the source tree of the running test or benchmark program are, found at run
// time: the program lives somewhere below its build folder (the one holding CMakeCache.txt), and
// that cache names the source tree. A folder compiled into the program would differ between two
// clones and keep the compiler cache from serving one clone's objects to another.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kivtest {

struct TreePaths {
    std::string build;
    std::string source;
};

inline TreePaths FindTreePaths() {
    namespace fs = std::filesystem;
    fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
    while (!fs::exists(dir / "CMakeCache.txt")) {
        if (dir == dir.root_path()) throw std::runtime_error("the test program is not inside a build folder");
        dir = dir.parent_path();
    }
    std::ifstream cache(dir / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.starts_with(key)) return {dir.string(), line.substr(key.size())};
    throw std::runtime_error("the build folder's CMakeCache.txt names no source tree: " + dir.string());
}

inline const TreePaths& Trees() {
    static const TreePaths paths = FindTreePaths();
    return paths;
}

// The build folder: programs in bin/, test programs in tests/, benchmarks in bench/.
inline const std::string& BuildDir() { return Trees().build; }
inline const std::string& SourceDir() { return Trees().source; }
inline std::string FixturesDir() { return SourceDir() + "/tests/fixtures"; }
// The program's folder: kiv, kva, the network and script libraries, the program's Modules.
inline std::string ProgramDir() { return BuildDir() + "/bin"; }

}  // namespace kivtest
