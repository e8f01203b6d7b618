// Arbitrary bodies fed to kva's commit (32), as one of the two demo users, on a demo database with
// its tables in a temporary folder. Input: byte 0 picks the user (bit 0), byte 1 the header's node
// among the demo ids; the rest is the body. Every request must end exactly once, with its end item
// or an error; nothing may crash, no error may name kva's own tables or columns, and none may be
// kva's answer to a failure of its own (an SQL error).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "KvaFuzzRequest.h"
#include "kivnet/wire/WireItems.h"

namespace {

constexpr double kNodes[] = {400, 101, 0, 5, -1, 0.5, 1e300};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kva::fuzz::Server server(true);
    if (size < 2) return 0;
    const double node = kNodes[data[1] % std::size(kNodes)];
    const std::string error =
        kva::fuzz::RunOnce(server, 32, node, std::string(reinterpret_cast<const char*>(data) + 2, size - 2), data[0],
                           0xFFFFFFFF)
            .error;
    for (const char* name : {"rows_", "data_", "SQL", "sqlite", "syntax", "column", "constraint"}) {
        if (error.find(name) != std::string::npos) abort();
    }
    if (error == kivnet::CompactTextFromUtf8("Ошибка записи данных таблицы")) abort();
    return 0;
}
