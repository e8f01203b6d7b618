// A private scratch folder that stands as this process's cache folder (XDG_CACHE_HOME), where the
// network library keeps its node-content and blob copies, so that a benchmark starts with an empty
// cache and leaves no copy behind: removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include "../../tests/support/ScratchFolders.h"

namespace kivbench {

class CacheFolder {
public:
    CacheFolder() { setenv("XDG_CACHE_HOME", folder_.Dir().c_str(), 1); }

private:
    kiv::test::ScratchFolder folder_;
};

}  // namespace kivbench
