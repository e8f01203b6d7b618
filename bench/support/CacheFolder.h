// A private folder under /tmp that stands as this process's cache folder (XDG_CACHE_HOME), where
// the network library keeps its node-content and blob copies, so that a benchmark starts with an
// empty cache and leaves no copy behind: removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kivbench {

class CacheFolder {
public:
    // name goes into the folder's name (/tmp/<name>-XXXXXX).
    explicit CacheFolder(const std::string& name) {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
        setenv("XDG_CACHE_HOME", path_.c_str(), 1);
    }
    ~CacheFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace kivbench
