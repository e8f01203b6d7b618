// Arbitrary table metadata contents written with 11 into a table node of the demo database, as
// the administrator: byte 0 picks the node (one that holds a table by now or not yet) and whether
// the content gets the metadata signature in front; the rest is the content. A content is taken
// or refused; nothing may crash, and a refused one leaves the node's table as it was: its
// registry rows, its rows table and its stored content with their stamp (nothing half-made).
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KvaFuzzRequest.h"
#include "agent/SqlStatement.h"

namespace {

struct Snapshot {
    int64_t fields = 0, columns = 0, stamp = 0;
    std::string content;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(kva::fuzz::Server& server, int64_t node) {
    Snapshot s;
    server.db->Locked([&](sqlite3* h) {
        kva::Statement fields(h, "SELECT count(*) FROM data_fields WHERE table_node = ?1");
        fields.Int(1, node);
        fields.Step();
        s.fields = fields.IntColumn(0);
        const std::string info = "SELECT count(*) FROM pragma_table_info('rows_" + std::to_string(node) + "')";
        kva::Statement columns(h, info.c_str());
        columns.Step();
        s.columns = columns.IntColumn(0);
        kva::Statement stamp(h, "SELECT stamp, data FROM contents WHERE node = ?1");
        stamp.Int(1, node);
        if (stamp.Step()) {
            s.stamp = stamp.IntColumn(0);
            s.content = stamp.Column(1);
        }
    });
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kva::fuzz::Server server(true);
    static int64_t nodes[2] = {};
    if (!nodes[0]) {
        const kva::Principal admin = server.tree->Who(server.logins[0]);
        std::vector<int64_t> touched;
        for (int64_t& node : nodes) {
            kva::NewNode n;
            n.type = kva::nodetype::kTable;
            n.parent = 100;
            n.name = "fuzz";
            node = server.tree->Add(admin, n, touched);
        }
    }
    if (size < 1) return 0;
    const int64_t node = nodes[data[0] & 1];
    std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 2) content.insert(0, std::string("\x96\x00", 2));
    const Snapshot before = Take(server, node);
    const kva::fuzz::Answer answer = kva::fuzz::RunOnce(server, 11, static_cast<double>(node), content, 0);
    if (answer.failed && !(Take(server, node) == before)) abort();
    return 0;
}
