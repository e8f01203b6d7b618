// Arbitrary bytes opened as a ".srql" file: no crash, no sanitizer report, no error but the
// exception family's own; a file that fails to read keeps the list read before.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "rtl/inspect/rq_inspector_types.h"
#include "rtl/tools/errors/Bugs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    static const std::string file = [] {
        char made[] = "/tmp/srql-fuzz-XXXXXX";
        const int fd = mkstemp(made);
        if (fd < 0) abort();
        close(fd);
        static std::string kept = made;
        std::atexit([] { unlink(kept.c_str()); });
        return std::string(made);
    }();
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
    TSSInpectingList list;
    list.Add(std::make_unique<TSSInspecting>());
    list.GetInspecting(0)->itemNo = 7;
    try {
        LoadSrqlFile(file, list);
    } catch (const Exception&) {
        if (list.Count() != 1 || list.GetInspecting(0)->itemNo != 7) abort();
    }
    return 0;
}
