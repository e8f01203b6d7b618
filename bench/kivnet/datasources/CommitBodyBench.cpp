// links: kivnet_core
// The body of a commit of 10,000 edits of five fields each (an integer, a decimal, a Cyrillic text
// of 20 to 40 letters, a date, a reference) of cached rows, as a datamodel's commit builds it, and
// the twin: the same items written with a bare tagged writer from values at hand. Then the row
// states a grid asks for: GetRowModificationState of 1,000 rows over a list of 10,000 records.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/commit/CommitRequest.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/commit/Modifications.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace {

constexpr int kEdits = 10000;
// Field ids skip 5 because each id equals its field's type in Metadata, where a reference is 6.
constexpr int32_t kFields[5] = {1, 2, 3, 4, 6};

std::string Text(int i) {
    std::string t;
    // Lengths cycle through 20 to 40: i = 0 gives 20, i = 20 gives 40, i = 21 gives 20 again. The
    // letters stay within 0xC0 to 0xDF; for i = 20 they start at 0xD4 and wrap to 0xC0 at k = 12.
    const int n = 20 + i % 21;
    for (int k = 0; k < n; ++k) t += char(0xC0 + (i + k) % 32);
    return t;
}

kivnet::TableMetadata* Metadata() {
    // The layout is written as a tagged stream and parsed back by ReadStream. Element 10 opens a
    // field with its id, element 12 gives its type, and only the text field gets element 14.
    adt::MemoryTaggedWriter w;
    w.WriteInt(1, 1);
    const int32_t types[5] = {1, 2, 3, 4, 6};
    for (int f = 0; f < 5; ++f) {
        w.WriteInt(10, kFields[f]);
        w.WriteInt(12, types[f]);
        if (types[f] == 3) w.WriteInt(14, 60);
    }
    adt::MemoryBuffer bytes;
    bytes.Assign(w.Data(), w.Size());
    adt::TaggedBufferReader reader(bytes);
    auto* metadata = new kivnet::TableMetadata;
    metadata->ReadStream(reader);
    return metadata;
}

// Answers the request's questions about rows from a map in memory. Apart from FindRow, the answers
// say there is nothing to add: no keys, no label, no checksum. The cache argument is ignored
// throughout.
class Rows final : public kivnet::CommitRows {
public:
    // An unknown id makes at() throw, so every edit's row must be in the map before a request is
    // built.
    kivnet::RowRef FindRow(kivnet::RowsCache&, double rowId) override { return rows.at(rowId); }
    double KeyedOwnerId(kivnet::RowsCache&) override { return 0; }
    std::vector<int32_t> KeyFields(kivnet::RowsCache&) override { return {}; }
    std::vector<std::pair<double, int32_t>> KeyReferences(kivnet::RowsCache&) override { return {}; }
    Label WriteProtectionLabel(kivnet::Row&, int32_t, double&) override { return Label::kUnset; }
    bool BlobFileCheckSum(kivnet::Row&, int32_t, uint8_t (&)[20]) override { return false; }
    std::map<double, kivnet::RowRef> rows;
};

struct Fixture {
    Fixture() {
        // Comes first, before any metadata, store or row is created.
        adt::StartStaticObjects();
        metadata = Metadata();
        for (int i = 0; i < kEdits; ++i) {
            auto store = std::make_unique<kivnet::RecordStore>();
            store->Init(1000 + i, *metadata, 2);
            // Adopt takes over the reference that new created; the map's copy of it then keeps the
            // row alive after the loop.
            kivnet::RowRef row = kivnet::RowRef::Adopt(new kivnet::Row(std::move(store)));
            // The metadata has to be in place before IndexOfField can turn field ids into column
            // indexes below.
            row->SetMetadata(metadata);
            row->SetFlags(kivnet::Row::kUnchecked);
            // Row 7, for example, gets 7, 8.75, a text of 27 letters, the date 45007 and the
            // reference 8.
            row->SetInt(row->IndexOfField(1), i);
            row->SetDouble(row->IndexOfField(2), i * 1.25);
            row->SetString(row->IndexOfField(3), Text(i).c_str());
            row->SetDouble(row->IndexOfField(4), 45000.0 + i % 1000);
            row->SetDouble(row->IndexOfField(6), double(i % 10 + 1));
            rows.rows[1000 + i] = row;
            auto edit = std::make_unique<kivnet::EditModification>();
            // Table 101 and owner 900 are repeated as constants in the twin; change them in both
            // places or the two bodies stop matching.
            edit->table_id = 101;
            edit->row_id = 1000 + i;
            edit->rows_cache = cache;
            edit->owner_id = 900;
            edit->fields.assign(std::begin(kFields), std::end(kFields));
            edit->field_state = 2;
            edits.push_back(std::move(edit));
        }
    }
    kivnet::TableMetadata* metadata;
    Rows rows;
    // This initializer runs before the constructor's body, so the value is ready when the loop
    // copies it into the edits. It does not point to a RowsCache and serves only as a value to
    // pass along; Rows never looks at it.
    kivnet::RowsCache* cache = reinterpret_cast<kivnet::RowsCache*>(&rows);
    std::vector<std::unique_ptr<kivnet::EditModification>> edits;
};

Fixture& TheFixture() {
    static Fixture f;
    return f;
}

void BM_CommitBody(benchmark::State& state) {
    // Fetched before the loop, so building the 10,000 rows and edits is not timed.
    Fixture& f = TheFixture();
    for (auto _ : state) {
        kivnet::CommitOrigin origin;
        origin.agentVersion = 0x050202C4;
        origin.rows = &f.rows;
        origin.ownerNodeId = 900;
        // A new request each round, since the body accumulates in it; creating and destroying it
        // is part of the measured time. The edits themselves are reused.
        kivnet::CommitRequestPtr request(new kivnet::CommitRequest(origin, 400, -1));
        for (const auto& edit : f.edits) request->AddModification(400, *edit);
        request->PrepareBody();
        benchmark::DoNotOptimize(request->BodyBuffer().Size());
    }
}
BENCHMARK(BM_CommitBody)->Unit(benchmark::kMillisecond);

// The twin: the same items, the values taken from the rows by index without the field checks.
void BM_CommitBodyTwin(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        adt::MemoryBuffer body;
        adt::TaggedBufferWriter out(body);
        const double owner = 900, audit = 0, database = 400, table = 101;
        out.WriteTag(29, &owner, 8);
        out.WriteTag(28, &audit, 8);
        out.WriteTag(55, &database, 8);
        bool first = true;
        for (const auto& edit : f.edits) {
            // The row is found through the same map as in FindRow, so both benchmarks pay for that
            // lookup.
            kivnet::Row& row = *f.rows.rows.at(edit->row_id).Get();
            out.WriteTag(30, &owner, 8);
            out.WriteInt(31, 0);
            // All edits belong to one table, so its id is written with the first edit only.
            if (first) out.WriteTag(5, &table, 8);
            first = false;
            out.WriteInt(38, edit->change_no);
            out.WriteTag(1, &edit->row_id, 8);
            // The field values are gathered in their own writer, because they go out as one nested
            // element, 202, after the last of them is known.
            adt::MemoryTaggedWriter values;
            bool isNull = false;
            int32_t number = 0;
            double d = 0;
            std::string text;
            // Each field is element 4 with its id, then the value under an element chosen by type:
            // 11 for the integer, 12 for the decimal and the reference, 13 for the text, 14 for
            // the date. The null flag is not looked at, as the fixture fills all five fields.
            values.WriteInt(4, 1);
            row.GetInt(row.IndexOfField(1), number, isNull);
            values.WriteInt(11, number);
            values.WriteInt(4, 2);
            row.GetDouble(row.IndexOfField(2), d, isNull);
            values.WriteTag(12, &d, 8);
            values.WriteInt(4, 3);
            row.GetText(row.IndexOfField(3), text, isNull);
            values.WriteTag(13, text.data(), uint32_t(text.size()));
            values.WriteInt(4, 4);
            row.GetDouble(row.IndexOfField(4), d, isNull);
            values.WriteTag(14, &d, 8);
            values.WriteInt(4, 6);
            row.GetDouble(row.IndexOfField(6), d, isNull);
            values.WriteTag(12, &d, 8);
            out.WriteNested(202, values);
        }
        // Flushed before the size is read, so that bytes still held by the writer are counted.
        out.Flush();
        benchmark::DoNotOptimize(body.Size());
    }
}
BENCHMARK(BM_CommitBodyTwin)->Unit(benchmark::kMillisecond);

// 10,000 records (edits, appends and deletes of 2,500 rows) in the datamodel's list.
void FillStates(kivnet::ModificationList& list) {
    for (int i = 0; i < 10000; ++i) {
        std::unique_ptr<kivnet::DirectModification> record;
        // 2,500 is divisible by 4, so the four records of a row are all of one kind: row 3 gets
        // records 3, 2503, 5003 and 7503, all deletes. In total there are 2,500 appends, 2,500
        // deletes and 5,000 edits.
        if (i % 4 == 0) {
            record = std::make_unique<kivnet::DirectAppendModification>();
        } else if (i % 4 == 3) {
            record = std::make_unique<kivnet::DirectDeleteModification>();
        } else {
            record = std::make_unique<kivnet::DirectEditModification>();
        }
        record->table_id = 101;
        record->row_id = i % 2500;
        list.Append(std::move(record), true);
    }
}

// The state of 1,000 of those rows, through the datamodel (the list's index).
void BM_RowModificationStates(benchmark::State& state) {
    // Called here as well, because this benchmark does not go through the fixture and may be run
    // alone.
    adt::StartStaticObjects();
    auto* datamodel = new kivnet::Datamodel(0, nullptr, "bench", nullptr, 0, nullptr, nullptr);
    FillStates(datamodel->Modifications());
    for (auto _ : state) {
        int64_t sum = 0;
        // An even r asks for a multiple of 5, such as row 5 for r = 2; an odd r gives an id ending
        // in .5, which no record has, so both hits and misses are measured.
        for (int r = 0; r < 1000; ++r) sum += datamodel->GetRowModificationState(101, r * 2.5);
        benchmark::DoNotOptimize(sum);
    }
    datamodel->Release();
}
BENCHMARK(BM_RowModificationStates)->Unit(benchmark::kMillisecond);

// The same states by the walk of the whole list from its newest record, as without the index.
void BM_RowModificationStatesByWalk(benchmark::State& state) {
    kivnet::ModificationList list;
    FillStates(list);
    auto walk = [&](double tableId, double rowId) {
        int32_t found = 0;
        // The test comes before the decrement, so the body sees Count() - 1 down to 0 and an empty
        // list is never entered.
        for (size_t i = list.Count(); i-- > 0;) {
            const kivnet::Modification& m = *list.At(i);
            if (m.table_id != tableId || m.row_id != rowId || m.kind > kivnet::kDirectDeleteModification) continue;
            // An append or a delete settles the state at once. For row 20 the newest record is
            // 7520, so the walk ends after 2,480 records.
            if (m.kind == kivnet::kAppendModification || m.kind == kivnet::kDirectAppendModification) return 1;
            if (m.kind == kivnet::kDeleteModification || m.kind == kivnet::kDirectDeleteModification) return 2;
            // An edit does not end the walk, since an older append or delete would still decide. A
            // row with edits only, such as row 5, costs a walk of all 10,000 records, as does an
            // id that is not in the list.
            found = 3;
        }
        return found;
    };
    for (auto _ : state) {
        int64_t sum = 0;
        // The ids asked for are the same as in the indexed benchmark, so the two times differ only
        // by how the state is found.
        for (int r = 0; r < 1000; ++r) sum += walk(101, r * 2.5);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RowModificationStatesByWalk)->Unit(benchmark::kMillisecond);

}  // namespace
