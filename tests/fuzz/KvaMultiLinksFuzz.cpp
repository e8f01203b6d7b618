// Arbitrary multiple links bodies (47) fed to kva, as one of the two demo users, on the demo
// database with its tables in a temporary folder. Input: byte 0 picks the user (bit 0) and the
// form (bit 1: the body is built of the demo table byte 1 picks, as header, detail and master,
// the kind of byte 2 and the master rows of the rest, 8 bytes each; else byte 1 picks the header
// among the demo tables and a few odd ids, the rest is the body as it stands). Every request must
// end exactly once; a reply must be a whole tagged stream of 17, then 5, 3, 2 items; no error may
// name kva's own tables or columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvaFuzzRequest.h"
#include "agent/RequestBody.h"
#include "kivnet/wire/WireItems.h"

namespace {

// The tables of the demo, found once.
const std::vector<double>& Tables(kva::fuzz::Server& server) {
    static const std::vector<double> found = [&] {
        std::vector<double> ids;
        for (int64_t id = 1; id < 5000; ++id)
            if (server.tables->Find(id)) ids.push_back(static_cast<double>(id));
        ids.insert(ids.end(), {0, -1, 0.5, 1e300});
        return ids;
    }();
    return found;
}

std::string Item(uint8_t tag, const void* data, size_t size) {
    return kivnet::EncodeItems({{tag, std::string_view(static_cast<const char*>(data), size)}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kva::fuzz::Server server(true);
    if (size < 3) return 0;
    const std::vector<double>& tables = Tables(server);
    const double table = tables[data[1] % tables.size()];
    std::string body;
    if (data[0] & 2) {
        const int32_t kind = data[2] % 3;
        body = Item(1, &kind, 4) + Item(2, &table, 8) + Item(4, &table, 8);
        for (size_t at = 3; at + 8 <= size; at += 8) body += Item(5, data + at, 8);
    } else {
        body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    }
    const kva::fuzz::Answer answer = kva::fuzz::RunOnce(server, 47, table, body, data[0], 0xFFFFFFFF);
    for (const char* name : {"rows_", "data_", "SQL", "sqlite", "syntax", "column", "constraint"}) {
        if (answer.error.find(name) != std::string::npos) abort();
    }
    if (answer.failed) return 0;
    try {
        const kva::RequestBody reply(answer.data);
        const auto& items = reply.Items();
        if (items.empty() || items.front().first != 17) abort();
        for (size_t i = 1; i < items.size(); i += 3) {
            if (i + 2 >= items.size() || items[i].first != 5 || items[i + 1].first != 3 || items[i + 2].first != 2)
                abort();
        }
    } catch (const kva::MalformedBody&) {
        abort();  // kva wrote a broken stream
    }
    return 0;
}
