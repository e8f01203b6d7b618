// Rows over metadata written as a table-metadata stream, and a data source double that answers the
// row's questions from its fields and records what the row asks it to do.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../support/HostManagers.h"
#include "../datasources/ParamTestStreams.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/BlobValueList.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/rows/RowColumnCalculators.h"
#include "kivnet/rowsets/rows/RowDataSource.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "platform/text/CodePages.h"

namespace kivtest {

// A numeric field of a row as stored: its integer or its double, or NaN without a value.
inline double StoredNumber(kivnet::Row& row, int32_t fieldId) {
    int32_t column = -1;
    row.Metadata()->IndexOfFieldID(fieldId, column);
    const kivnet::RecordStore& s = row.Store();
    // NaN compares unequal even to itself, so a test for a missing value needs std::isnan.
    if (!s.HasValue(column)) return std::nan("");
    const kivnet::ColumnEntry& c = s.columns[size_t(column)];
    // A slot is an index into the array of its own kind, so the kind has to be settled before the
    // slot is used. Kinds other than kInt are read from doubles, hence the field must be numeric.
    return kivnet::SlotKindOf(c.type) == kivnet::SlotKind::kInt ? s.ints[size_t(c.slot)] : s.doubles[size_t(c.slot)];
}

// One field of a test table.
struct FieldSpec {
    // The id and type are written for each field; the other members are left out of the stream
    // while they hold their defaults, so the metadata then keeps its own.
    int32_t id = 0;
    int32_t type = 0;
    std::string code{};
    int32_t maxLength = 0;
    // The default is -1 because 0 is a scale a test may want written.
    int32_t scale = -1;
    int32_t calcKind = 0;
    int32_t autoKind = 0;
    int32_t autoFlags = 0;
    int32_t linkField = 0;
    int32_t stampKind = 0;
    int32_t stampField = 0;
    bool clientCalculated = false;
    double referenceTable = 0;
    std::string caption{};
    std::string name{};
    std::vector<kivnet::ValuePath> paths{};
};

// The private destructor keeps tests from deleting the metadata or putting it on the stack; it
// goes when its references are released.
class TestMetadata final : public kivnet::RowsetMetadata {
public:
    // MakeMetadata() writes no table id to the stream, so the inherited member is set directly.
    void SetTableId(double id) noexcept { table_id_ = id; }

private:
    ~TestMetadata() override = default;
};

struct TableSpec {
    std::vector<FieldSpec> fields{};
    int32_t kind = 0;
    std::string keyCode{};
    double tableId = 0;
};

// The server's form of a text: Windows-1251.
inline std::string Ansi(const std::string& utf8) {
    std::string ansi(utf8.size(), '\0');
    // One byte per character never needs more room than UTF-8, so the source size is enough. A
    // negative result, for text that cannot be converted, gives an empty string.
    const int n = kiv::platform::Utf8ToSingleByteExact(1251, utf8, ansi.data(), static_cast<int>(ansi.size()));
    ansi.resize(n < 0 ? 0 : size_t(n));
    return ansi;
}

// With one reference for the caller.
inline kivnet::RowsetMetadata* MakeMetadata(const TableSpec& table) {
    Stream s;
    s.Int(1, 1);
    // Gathered before any field is written, because tag 62 stands ahead of the fields while the
    // mark of a single field, tag 63, stands among that field's items.
    bool clientCalculations = false;
    for (const FieldSpec& f : table.fields) clientCalculations |= f.clientCalculated;
    if (clientCalculations) s.Tag(62);
    if (table.kind != 0) s.Int(27, table.kind);
    if (!table.keyCode.empty()) s.Text(42, table.keyCode.c_str());
    for (const FieldSpec& f : table.fields) {
        // The id opens a field and the items after it describe that field until the next id, so it
        // has to be written first.
        s.Int(10, f.id).Int(12, f.type);
        if (!f.code.empty()) s.Text(11, f.code.c_str());
        // Caption and name are converted to the server's code page; the field code is written as
        // it is given.
        if (!f.caption.empty()) s.Text(13, Ansi(f.caption).c_str());
        if (!f.name.empty()) s.Text(19, Ansi(f.name).c_str());
        if (f.maxLength) s.Int(14, f.maxLength);
        if (f.scale != -1) s.Int(69, f.scale);
        if (f.calcKind) s.Int(40, f.calcKind);
        if (f.autoKind) s.Int(58, f.autoKind);
        if (f.autoFlags) s.Int(75, f.autoFlags);
        if (f.linkField) s.Int(72, f.linkField);
        if (f.stampKind) s.Int(67, f.stampKind);
        if (f.stampField) s.Int(68, f.stampField);
        if (f.referenceTable != 0) s.Tag(16).Double(151, f.referenceTable);
        if (f.clientCalculated) s.Tag(63).Text(3, "x");
        // The paths form a stream of their own, nested under tag 202 after the marker 41. A path
        // to field 7 with one step through table 100, field 3, and key 0 is written as 1=7, 2,
        // 151=100, 3=3, with no item 4.
        if (!f.paths.empty()) {
            Stream paths;
            for (const kivnet::ValuePath& p : f.paths) {
                paths.Int(1, p.field_id);
                for (const kivnet::ValuePathStep& step : p.path)
                    paths.Tag(2).Double(151, step.table_id).Int(3, step.field_id);
                if (p.key != 0) paths.Double(4, p.key);
            }
            s.Tag(41).Nested(202, paths);
        }
    }
    auto* metadata = new TestMetadata;
    metadata->SetTableId(table.tableId);
    Reader reader(s);
    metadata->ReadStream(*reader);
    return metadata;
}

// A row of the metadata with empty columns, id and load state as given; one reference.
inline kivnet::Row* MakeRow(kivnet::RowsetMetadata& metadata, double id, int32_t loadState = 2) {
    // The store is initialised from the metadata before the row takes it over. The row is then
    // given the same metadata, through which StoredNumber() finds columns.
    auto store = std::make_unique<kivnet::RecordStore>();
    store->Init(id, metadata, loadState);
    auto* row = new kivnet::Row(std::move(store));
    row->SetMetadata(&metadata);
    return row;
}

struct RecordedChange {
    int32_t fieldId;
    int32_t attachMode;  // 0: a key change
    // Lets a test compare the whole list of changes, order included, with one expectation.
    bool operator==(const RecordedChange&) const = default;
};

class RecordingChanges final : public kivnet::RowChangeRecorder {
public:
    void AddModifiedRow(kivnet::Row&, int32_t fieldId, int32_t attachMode) override {
        changes.push_back({fieldId, attachMode});
    }
    // Key changes go into the same list as the others, so their order relative to field changes is
    // kept; mode 0 tells them apart.
    void ChangePrimaryKey(kivnet::Row&, int32_t fieldId) override { changes.push_back({fieldId, 0}); }
    std::vector<RecordedChange> changes;
};

struct Refresh {
    int32_t kind;
    int32_t fieldId;
    bool operator==(const Refresh&) const = default;
};

class SourceDouble : public kivnet::RowDataSource {
public:
    SourceDouble() {
        // Static, since the session keeps being handed the same three managers and library values
        // may outlive a single double.
        static HostStrings strings;
        static HostWideStrings wide;
        static HostArrays arrays;
        adt::SetSessionManagers(&strings, &wide, &arrays);
    }
    // Counts without owning: Release() at zero deletes nothing, because the test holds the double
    // itself. A test can compare refs with 0 to see that the references balance, and one release
    // too many wraps around to 4294967295.
    uint32_t AddRef() noexcept override { return ++refs; }
    uint32_t Release() noexcept override { return --refs; }
    bool IsVirtualSource() override { return isVirtual; }
    bool InTransaction() override { return inTransaction; }
    // Null until the test fills blobs.
    kivnet::BlobValueList* RowBlobValues() override { return blobs.get(); }
    kivnet::RowChangeRecorder* RowChanges() override { return &recorder; }
    bool IsRowInCachedCursors(double rowId) override {
        for (double id : cursorIds)
            if (id == rowId) return true;
        return false;
    }
    double CurrentRowId() override { return currentRowId; }
    void RefreshAfterRowChange(int32_t kind, int32_t fieldId) override { refreshes.push_back({kind, fieldId}); }
    double RowTableId() override { return tableId; }
    void ChangeRowKey(double rowId, double key) override { keyChanges.push_back({rowId, key}); }
    void AdvanceRowsetChangeNumber() override { ++changeNumber; }
    void AppendDescription(adt::StringBuilder& text) override {
        text.Append(", uid: ").AppendInt(uid).Append(", tableID: ").AppendDouble(tableId);
    }
    // The calculators made on first use, by column.
    int32_t CalculateColumn(int32_t index, kivnet::Row& row) override {
        ++calculations;
        // Calculators are kept per column, and a null one is kept too, so a column without a
        // calculator is looked up once and then answers 2. Each is built from the metadata of the
        // first row that asks, so one double should serve rows of one metadata. The counter above
        // grows on every call, whether or not a calculator exists.
        auto it = calculators.find(index);
        if (it == calculators.end()) {
            auto made = kivnet::MakeColumnCalculator(*this, index, *row.Metadata());
            it = calculators.emplace(index, std::move(made)).first;
        }
        return it->second ? it->second->Calculate(index, row) : 2;
    }
    const kivnet::RowLoginValues& LoginValues() override { return login; }
    std::unique_ptr<kivnet::LinkPathResolver> CreateDirectoryRowResolver(const kivnet::ValuePath& path) override {
        // Without a factory set by the test there is no resolver, and the caller gets null.
        return makeResolver ? makeResolver(path) : nullptr;
    }
    void ReportToInspector(double value, const std::string& text) override { inspected.push_back({value, text}); }

    uint32_t refs = 0;
    bool isVirtual = false;
    // Starts true, so a test of changes outside a transaction has to clear it.
    bool inTransaction = true;
    std::unique_ptr<kivnet::BlobValueList> blobs;
    RecordingChanges recorder;
    std::vector<double> cursorIds;
    double currentRowId = 0;
    std::vector<Refresh> refreshes;
    double tableId = 0;
    int32_t uid = 5;
    std::vector<std::pair<double, double>> keyChanges;
    int32_t changeNumber = 0;
    int32_t calculations = 0;
    std::map<int32_t, std::unique_ptr<kivnet::RowColumnValueCalculator>> calculators;
    kivnet::RowLoginValues login;
    std::function<std::unique_ptr<kivnet::LinkPathResolver>(const kivnet::ValuePath&)> makeResolver;
    std::vector<std::pair<double, std::string>> inspected;
};

}  // namespace kivtest
