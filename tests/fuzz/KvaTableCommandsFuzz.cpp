// Arbitrary bodies fed to kva's table-data requests (30 record contents, 31 cursor rows), as one
// of the two demo users, on a demo database with its tables in a temporary folder. Input: byte 0
// picks the request, byte 1 the user (bit 0) and byte 2 the header's node among the demo ids; the
// rest is the body. Every request must end exactly once, with its end item or an error; nothing
// may crash, no error may name kva's own tables or columns, and none may be kva's answer to a
// failure of its own (an SQL error).
#include <cstddef>
#include <cstdint>
#include <string>

#include "KvaFuzzServer.h"
#include "kivnet/wire/WireItems.h"

namespace {

constexpr uint32_t kCodes[] = {30, 31};
constexpr double kNodes[] = {400, 101, 107, 201, 301, 302, 100, 0, 5, -1, 0.5, 1e300};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kvafuzz::Server server(true);
    const std::string error = kvafuzz::RunInput(server, kCodes, kNodes, data, size);
    for (const char* name : {"rows_", "data_", "SQL", "sqlite", "syntax", "column"}) {
        if (error.find(name) != std::string::npos) abort();
    }
    // kva's answer to a failure of its own (an SQL error among them): no body may cause one.
    if (error == kivnet::CompactTextFromUtf8("Ошибка чтения данных таблицы")) abort();
    return 0;
}
