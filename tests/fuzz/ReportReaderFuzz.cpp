// Arbitrary bytes read as a stored report (a root with cells, bags and lines): no crash, no
// sanitizer report, no error but the report format's and the tagged reader's own. A damaged
// stream leaves the report as it was; what loads stores bytes that load back to themselves.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../rtl/core/report/ReportDoubles.h"
#include "rtl/core/CommonExceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    using namespace kiv::test;
    TTestRoot root;
    TReportControlHeader header;
    const std::vector<uint8_t> empty = StoreReportControl(root, header);
    try {
        LoadReportControl(root, {0, 5, 0}, {data, size});
    } catch (const EReportFormatError&) {
        TReportControlHeader h;
        if (StoreReportControl(root, h) != empty) std::abort();
        return 0;
    } catch (const EConvertError&) {
        return 0;
    }
    TReportControlHeader h;
    std::vector<uint8_t> stored;
    try {
        stored = StoreReportControl(root, h);
    } catch (const EConvertError&) {
        return 0;  // a loaded 8-bit text 1251 cannot map back (none: every byte is a character)
    }
    TTestRoot again;
    LoadReportControl(again, h, stored);
    if (StoreReportControl(again, h) != stored) std::abort();
    return 0;
}
