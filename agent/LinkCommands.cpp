#include "agent/LinkCommands.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/RecordCommands.h"
#include "agent/RequestBody.h"
#include "agent/SqlStatement.h"
#include "agent/TagStream.h"

namespace kva {
namespace {

// Which links a question asks for.
enum LinkKind : int32_t { kEither = 0, kReferences = 1, kRowLinks = 2 };

struct Question {
    double table = 0;
    double row = 0;
    std::optional<int32_t> link;  // a link id: a linking table, or else a referencing field
    int32_t kind = kEither;
};

// Tag 1 (0) or 8 carries the kind; 2 and 3 the record, 4 the link id.
Question ReadQuestion(const RequestBody& body) {
    Question q;
    q.table = body.Value<double>(2).value_or(0);
    q.row = body.Value<double>(3).value_or(0);
    if (const auto link = body.Value<double>(4)) {
        if (!std::isfinite(*link) || std::floor(*link) != *link || std::fabs(*link) > 2147483647.0)
            throw MalformedBody();
        q.link = static_cast<int32_t>(*link);
    }
    if (const auto zero = body.Value<int32_t>(1); zero && *zero != 0) throw MalformedBody();
    q.kind = body.Value<int32_t>(8).value_or(kEither);
    return q;
}

using Link = std::pair<double, double>;  // table, row

// The links to the record in their order: references by referencing table, field and row, then
// row links by detail table and row; at most limit of them (0: all). Tables the caller may not
// read give nothing.
std::vector<Link> FindLinks(RequestContext& r, const Question& q, size_t limit) {
    std::vector<Link> links;
    if (q.kind != kEither && q.kind != kReferences && q.kind != kRowLinks) return links;
    DataTables& tables = *r.Server().tables;
    auto readable = [&](double table) {
        try {
            ReadableTable(r, table);
            return true;
        } catch (const TreeError&) {
            return false;
        }
    };
    auto full = [&] { return limit && links.size() >= limit; };
    // A link id that names a table asks for the links from that table's rows (its references and
    // the row links to its rows); any other link id for the references of that field alone.
    std::optional<int64_t> fromTable;
    std::optional<int32_t> field;
    if (q.link && tables.Find(*q.link))
        fromTable = *q.link;
    else
        field = q.link;
    if (q.kind != kRowLinks) {
        std::vector<std::pair<int64_t, int32_t>> fields;
        r.Server().db.Locked([&](sqlite3* h) {
            Statement s(h,
                        "SELECT table_node, id FROM data_fields WHERE type = 6 AND ref_table = ?1 AND calculation = 0 "
                        "AND client_calc = 0 ORDER BY table_node, id");
            s.Real(1, q.table);
            while (s.Step()) fields.emplace_back(s.IntColumn(0), static_cast<int32_t>(s.IntColumn(1)));
        });
        for (const auto& [node, fieldId] : fields) {
            if (full()) break;
            if (fromTable && *fromTable != node) continue;
            if (field && *field != fieldId) continue;
            if (!readable(static_cast<double>(node))) continue;
            // The names come from the registry's numbers, never from the request.
            const std::string sql = "SELECT \"ID\" FROM " + RowsTableName(node) + " WHERE " + FieldColumnName(fieldId) +
                                    " = ?1 ORDER BY \"ID\"";
            const double table = static_cast<double>(node);
            r.Server().db.Locked([&](sqlite3* h) {
                Statement s(h, sql.c_str());
                s.Real(1, q.row);
                while (!full() && s.Step()) links.emplace_back(table, s.RealColumn(0));
            });
        }
    }
    // Row links have no referencing field: a field's link id asks for references only.
    if (q.kind != kReferences && !field && !full()) {
        std::vector<Link> rowLinks;
        r.Server().db.Locked([&](sqlite3* h) {
            Statement s(h,
                        "SELECT detail_table, detail_row FROM row_links WHERE master_table = ?1 AND master_row = ?2 "
                        "ORDER BY detail_table, detail_row");
            s.Real(1, q.table);
            s.Real(2, q.row);
            while (s.Step()) rowLinks.emplace_back(s.RealColumn(0), s.RealColumn(1));
        });
        for (const Link& l : rowLinks) {
            if (full()) break;
            if (fromTable && static_cast<double>(*fromTable) != l.first) continue;
            if (tables.Find(static_cast<int64_t>(l.first)) && readable(l.first)) links.push_back(l);
        }
    }
    return links;
}

void Answer(RequestContext& r, const std::vector<Link>& links) {
    TagStream out;
    for (const Link& l : links) out.Double(6, l.first).Double(7, l.second);
    r.Part(out.Take());
    r.End();
}

// 45: every link to (2, 3), narrowed by 4 and the kind.
void FindRecordLinks(RequestContext& r) {
    if (!r.Server().tables) throw TreeError("Данные таблиц недоступны");
    Answer(r, FindLinks(r, ReadQuestion(RequestBody(r.Body())), 0));
}

// 46: the first link to the row 5 of the table 4.
void FirstLink(RequestContext& r) {
    if (!r.Server().tables) throw TreeError("Данные таблиц недоступны");
    const RequestBody body(r.Body());
    Question q;
    q.table = body.Value<double>(4).value_or(0);
    q.row = body.Value<double>(5).value_or(0);
    Answer(r, FindLinks(r, q, 1));
}

// 48: whether a link of the kind exists (one answer at most).
void HasLink(RequestContext& r) {
    if (!r.Server().tables) throw TreeError("Данные таблиц недоступны");
    Answer(r, FindLinks(r, ReadQuestion(RequestBody(r.Body())), 1));
}

template <void (*Command)(RequestContext&)>
void Run(RequestContext& r) {
    RunTableCommand(r, Command);
}

constexpr Command kLinkCommands[] = {
    {45, "record links", false, false, Run<FindRecordLinks>},
    {46, "first link", false, false, Run<FirstLink>},
    {48, "has link", false, false, Run<HasLink>},
};

}  // namespace

const Command* FindLinkCommand(uint32_t code) noexcept {
    for (const Command& c : kLinkCommands)
        if (c.code == code) return &c;
    return nullptr;
}

}  // namespace kva
