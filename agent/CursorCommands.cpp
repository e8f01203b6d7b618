#include "agent/CursorCommands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/TagStream.h"

namespace kva {
namespace {

// The rows one reply holds at most, whatever fetch limit the client asks for.
constexpr uint32_t kMaxCursorRows = 1000000;

constexpr char kUnsupported[] = "Условие отбора пока не поддерживается";

struct CursorAsk {
    std::vector<SortField> order;
    bool records = false;
    uint32_t limit = kMaxCursorRows;
};

// The body's items in order. Searches, links, filters and server-side tables are refused; the
// tags kva keeps without acting on them have their sizes checked.
CursorAsk ReadAsk(const RequestBody& body, const TableDescription& table, bool& unsorted) {
    CursorAsk ask;
    unsorted = false;
    for (const auto& [tag, data] : body.Items()) {
        switch (tag) {
            case 3:
                if (RequestBody::Fixed<int32_t>(data) != 0) throw TreeError(kUnsupported);
                break;
            case 5:
                if (RequestBody::Fixed<double>(data) != static_cast<double>(table.node)) throw MalformedBody();
                break;
            case 10: ask.records = true; break;
            case 12: {
                if (data.size() != 12) throw MalformedBody();
                int32_t word[3];
                std::memcpy(word, data.data(), 12);
                if (word[1] != 0 && word[1] != 1) throw MalformedBody();
                if (word[2] != 0) throw TreeError(kUnsupported);
                const FieldDescription* f = table.Field(word[0]);
                if (!f) throw MalformedBody();
                // A calculated, variant or client-calculated field has no column to order by.
                if (!f->Stored()) {
                    unsorted = true;
                    break;
                }
                ask.order.push_back({f->id, word[1] == 1});
                break;
            }
            case 19: throw TreeError(kUnsupported);
            case 23: {
                const auto limit = RequestBody::Fixed<int32_t>(data);
                if (limit < 0) throw MalformedBody();
                ask.limit = std::min(static_cast<uint32_t>(limit), kMaxCursorRows);
                break;
            }
            case 33:
            case 41: RequestBody::Fixed<double>(data); break;
            case 39:
            case 42:
            case 43:
            case 50: RequestBody::Fixed<int32_t>(data); break;
            case 4:
            case 9:
            case 14:
            case 15:
            case 22:
            case 29:
            case 31:
            case 36:
            case 45:
            case 46:
            case 47: throw TreeError(kUnsupported);
            default: break;  // 24, 32, 48 and unknown items
        }
    }
    return ask;
}

// 31: header id = the table. Rows in the order of the tag-12 fields, then by ID; with tag 10 the
// layout once and per row an empty 21, 1 and 2; without it only 1 per row. Parts of about
// 256 KiB, the first with bit 1; a cancel stops the reply between parts.
void CursorRows(RequestContext& r) {
    const TableDescription table = ReadableTable(r, r.Header().nodeId);
    bool unsorted = false;
    const CursorAsk ask = ReadAsk(RequestBody(r.Body()), table, unsorted);
    TagStream part;
    if (unsorted) part.Value(44, static_cast<uint8_t>(1));
    if (ask.records) part.Bytes(27, DataTables::ColumnLayout(table));
    uint32_t flags = kivnet::kResultDelivering;
    if (ask.limit > 0) {
        const std::unique_ptr<DataTables::Cursor> cursor =
            r.Server().tables->Open(table, ask.order, ask.records, ask.limit);
        const RowVisitor add = [&](double id, const std::string* record) {
            if (record) {
                part.Empty(21).Double(1, id).Bytes(2, *record);
            } else {
                part.Double(1, id);
            }
        };
        while (cursor->Next(kTablePartBytes - std::min(part.Size(), kTablePartBytes - 1), add)) {
            if (r.WaitCancelled(0)) return;  // the client dropped it: nothing more for this number
            if (part.Size() >= kTablePartBytes) {
                r.Part(part.Data(), flags);
                flags = 0;
                part = TagStream();
            }
        }
        if (r.WaitCancelled(0)) return;
    }
    if (!part.IsEmpty() || flags != 0) r.Part(part.Data(), flags);
    r.End();
}

void Run(RequestContext& r) { RunTableCommand(r, CursorRows); }

// Long-running: a cancel is read while the rows go out.
constexpr Command kCursorCommands[] = {
    {31, "cursor rows", false, true, Run},
};

}  // namespace

const Command* FindCursorCommand(uint32_t code) noexcept {
    for (const Command& c : kCursorCommands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

}  // namespace kva
