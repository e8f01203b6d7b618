/*
 * Runs one linked cursor query for each distinct master row of the body and streams the rows as
 * tagged parts. The body is parsed and checked first, then both tables go through ReadableTable,
 * then each master's query is built, opened and drained into one TagStream. That stream, the row
 * counter and the part flags are shared by all masters, so the row bound covers the whole reply
 * and only the first part carries kResultDelivering. A cancel returns without the closing End.
 */
#include "agent/MultiLinksCommand.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/Connection.h"
#include "agent/CursorQuery.h"
#include "agent/DataTables.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/TagStream.h"
#include "kivnet/wire/MultiLinksItems.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

using namespace kivnet::multilinks;

// The builder reads only tables: a linked load has no parameters, constants or dates.
class TablesCatalog final : public QueryCatalog {
public:
    explicit TablesCatalog(RequestContext& r) : r_(r) {}
    std::optional<TableDescription> Table(int64_t node) override { return r_.Server().tables->Find(node); }
    SqlValue Constant(int32_t) override { throw MalformedBody(); }
    double Now() override { throw MalformedBody(); }

private:
    RequestContext& r_;
};

struct MultiLinksBody {
    // -1 stands for a body without the item, which ReadBody then refuses.
    int32_t kind = -1;  // 1
    std::optional<double> detailTable;
    std::optional<double> masterTable;
    std::vector<double> masters;  // 5, in body order
};

// The bound lies just below 2^53 (about 9.007e15), up to which a double holds every whole number
// exactly. Zero passes, because the client may send it past its last master row.
bool WholeId(double id) { return std::isfinite(id) && id >= 0 && std::floor(id) == id && id < 9.0e15; }

MultiLinksBody ReadBody(const std::string& bytes) {
    const RequestBody body(bytes);
    MultiLinksBody b;
    for (const auto& [tag, data] : body.Items()) {
        switch (tag) {
            case kKindTag: b.kind = RequestBody::Fixed<int32_t>(data); break;
            case kDetailTableTag: b.detailTable = RequestBody::Fixed<double>(data); break;
            case kMasterTableTag: b.masterTable = RequestBody::Fixed<double>(data); break;
            case kMasterRowTag: {
                const double id = RequestBody::Fixed<double>(data);
                // Tested before the push, so the 100th master is taken and the 101st refused;
                // zeros and repeats count too.
                if (!WholeId(id) || b.masters.size() == kMaxMultiLinksMasters) throw MalformedBody();
                b.masters.push_back(id);
                break;
            }
            default: break;  // skipped
        }
    }
    if ((b.kind != 0 && b.kind != 1) || !b.detailTable || !b.masterTable) throw MalformedBody();
    return b;
}

void MultiLinks(RequestContext& r) {
    const MultiLinksBody b = ReadBody(r.Body());
    if (r.Header().nodeId != *b.detailTable) throw MalformedBody();
    const TableDescription detail = ReadableTable(r, *b.detailTable);
    // Called for its check alone: the description it returns is not needed.
    ReadableTable(r, *b.masterTable);
    DataTables& tables = *r.Server().tables;
    TablesCatalog catalog(r);

    TagStream part;
    part.Bytes(kColumnsTag, DataTables::ColumnLayout(detail));
    uint32_t flags = kivnet::kResultDelivering;
    uint32_t rows = 0;
    std::vector<double> done;
    for (const double master : b.masters) {
        // Past the last master row (0), and a master already answered: nothing more.
        if (master == 0 || std::find(done.begin(), done.end(), master) != done.end()) continue;
        done.push_back(master);
        // A repeated master is queried once, and its rows repeat the inner items instead: a body
        // with 7, 9, 7 gives two 3 and 2 pairs for each row of 7 and one for each row of 9.
        const auto repeats = std::count(b.masters.begin(), b.masters.end(), master);
        CursorBody load;
        load.table = *b.detailTable;
        load.linkKind = b.kind == 0 ? 3 : 4;
        load.masterTable = *b.masterTable;
        load.masterRow = master;
        load.hasMasterRow = true;
        load.records = true;
        QueryInput input;
        input.table = &detail;
        // One above the bound, so that the cap does not quietly end a query at 100000 rows: row
        // 100001 must reach the visitor, which turns it into an error.
        input.rowCap = kMaxMultiLinksRows + 1;
        const BuiltQuery query = BuildCursorQuery(load, input, catalog);
        const std::unique_ptr<DataTables::Cursor> cursor = tables.OpenStatement(
            detail, query.sql, true, query.rows, [&](sqlite3_stmt* stmt) { BindQuery(stmt, query, {}, catalog); });
        cursor->SetStop([&] { return r.WaitCancelled(0); });
        const RowVisitor add = [&](double id, const std::string* record) {
            if (++rows > kMaxMultiLinksRows)
                throw TreeError("Ответ превышает " + std::to_string(kMaxMultiLinksRows) + " строк");
            // One 5 per detail row; its 3 and 2 once for every time the body named the master.
            part.Double(kMasterRowTag, master);
            for (auto i = repeats; i > 0; --i) part.Double(kDetailRowTag, id).Bytes(kRecordTag, record ? *record : "");
        };
        try {
            while (cursor->Next(kTablePartBytes, add)) {
                if (r.WaitCancelled(0)) return;
                // A part is cut only between calls of Next, so it may run past kTablePartBytes,
                // and what is left over goes out together with the next master's rows.
                if (part.Size() >= kTablePartBytes) {
                    r.Part(part.Data(), flags);
                    flags = 0;
                    part = TagStream();
                }
            }
        } catch (const DataTables::Interrupted&) {
            return;  // cancelled
        }
    }
    if (r.WaitCancelled(0)) return;
    // Sent even when no master gave a row, so that the client still gets the column layout.
    r.Part(part.Data(), flags);
    r.End();
}

void RunMultiLinks(RequestContext& r) { RunTableCommand(r, MultiLinks); }

// Long-running: a cancel is read while the rows go out.
constexpr Command kMultiLinksCommand = {kCommand, "multiple links", false, true, RunMultiLinks};

}  // namespace

const Command* FindMultiLinksCommand(uint32_t code) noexcept {
    return code == kCommand ? &kMultiLinksCommand : nullptr;
}

}  // namespace kva
