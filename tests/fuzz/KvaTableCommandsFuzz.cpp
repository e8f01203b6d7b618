// Arbitrary bodies fed to kva's table-data requests (30 record contents, 31 cursor rows (traced
// too, with item 47), 34 direct value reads) and to the statement query 542, as one of the two demo users, on a demo database with its tables in a temporary
// folder. Input: byte 0 picks the request, byte 1 the user (bit 0) and byte 2 the header's node
// among the demo ids; the rest is the body. Every request must end exactly once, with its end item
// or an error; nothing may crash, no error may name kva's own tables or columns, and none may be
// kva's answer to a failure of its own (an SQL error).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "KvaFuzzRequest.h"
#include "agent/RequestBody.h"
#include "kivnet/wire/WireItems.h"

namespace {

constexpr uint32_t kCodes[] = {30, 31, 34, 542};
constexpr double kNodes[] = {400, 101, 107, 201, 301, 302, 100, 0, 5, -1, 0.5, 1e300};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kva::fuzz::Server server(true);
    if (size < 3) return 0;
    const uint32_t code = kCodes[data[0] % std::size(kCodes)];
    const double node = kNodes[data[2] % std::size(kNodes)];
    const kva::fuzz::Answer answer =
        kva::fuzz::RunOnce(server, code, node, std::string(reinterpret_cast<const char*>(data) + 3, size - 3), data[1]);
    const std::string& error = answer.error;
    // A statement list holds records only, each with its 8-byte item number first.
    if (code == 542 && !answer.failed) {
        for (const auto& [tag, record] : kva::ItemViews(answer.data)) {
            if (tag != 8 || record.size() < 10 || record[0] != 1 || record[1] != 8) abort();
        }
    }
    for (const char* name : {"rows_", "data_", "SQL", "sqlite", "syntax", "column"}) {
        if (error.find(name) != std::string::npos) abort();
    }
    // kva's answer to a failure of its own (an SQL error among them): no body may cause one.
    if (error == kivnet::CompactTextFromUtf8("Ошибка чтения данных таблицы")) abort();
    return 0;
}
