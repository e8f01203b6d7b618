// Doubles for the local-sort tests: tables of rows whose values a test writes into the records,
// data sources and a datamodel that answer the sort's questions from fields, a wait window whose
// task records what it was told (and is cancelled after a set number of questions), and a value
// getter that answers from a table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "../RowTestSupport.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/sort/SortSources.h"

namespace kivtest {

// A value of a test row; nullopt is NULL.
using SortValue = std::optional<std::variant<int32_t, double, std::string, std::u16string>>;

// The rows of one table. Rows listed as on the server come into the cache only when their records
// are loaded.
class SortTable final : public kivnet::SortRows {
public:
    // Either constructor leaves the table holding one reference to the metadata, which the
    // destructor gives back.
    explicit SortTable(const TableSpec& spec) : metadata(MakeMetadata(spec)) {}
    // Adopts the caller's reference.
    explicit SortTable(kivnet::RowsetMetadata* own) : metadata(own) {}
    // The rows were made from the metadata, so both maps are emptied before it is released. Left
    // to the members' own destruction, the rows would go only after this body, with the metadata's
    // reference already given up.
    ~SortTable() {
        rows.clear();
        onServer.clear();
        metadata->Release();
    }
    // A copy would hold the same raw metadata pointer and release it a second time.
    SortTable(const SortTable&) = delete;
    SortTable& operator=(const SortTable&) = delete;

    // values by column; the row goes to the cache, or only to the server.
    kivnet::Row& Add(double id, const std::vector<SortValue>& values, bool cached = true) {
        kivnet::RowRef row = kivnet::RowRef::Adopt(MakeRow(*metadata, id));
        row->SetDataSource(&source);
        // Values go to columns 0, 1, 2 and so on. A shorter list leaves the remaining columns
        // untouched: with {5} in a table of two columns, column 1 gets no value and no flag.
        for (size_t c = 0; c < values.size(); ++c) Put(*row.Get(), int32_t(c), values[c]);
        // Taken before the move below, which hands the reference to the map and leaves the local
        // RowRef unfit for use; the row itself stays where it is.
        kivnet::Row& added = *row.Get();
        (cached ? rows : onServer)[id] = std::move(row);
        return added;
    }

    // A row still on the server gives an empty reference, just like an unknown id, and both count
    // as lookups.
    kivnet::RowRef GetSortRow(double rowId) override {
        ++lookups;
        auto it = rows.find(rowId);
        return it == rows.end() ? kivnet::RowRef() : it->second;
    }
    // The ids are recorded as asked, found or not. If only row 2 is on the server, a load of {1,
    // 2} adds {1, 2} to loads and moves row 2 alone; a repeated load is recorded again but moves
    // nothing.
    void LoadMissingRecords(const std::vector<double>& ids) override {
        loads.push_back(ids);
        for (double id : ids) {
            auto it = onServer.find(id);
            if (it == onServer.end()) continue;
            // The cache takes its reference before the server's entry is erased, so the row has a
            // holder throughout.
            rows[id] = it->second;
            onServer.erase(it);
        }
    }

    // Writes one cell. A NULL returns at once and changes nothing, so it does not clear a value
    // written to the same cell earlier.
    static void Put(kivnet::Row& row, int32_t column, const SortValue& value) {
        if (!value) return;
        kivnet::RecordStore& store = row.Store();
        auto& cell = store.columns[size_t(column)];
        // The slot comes from the column but the array from the type of the value, and nothing
        // here compares the two: a test must pass the type the column was declared with.
        const size_t slot = size_t(cell.slot);
        if (const auto* i = std::get_if<int32_t>(&*value)) store.ints[slot] = *i;
        if (const auto* d = std::get_if<double>(&*value)) store.doubles[slot] = *d;
        if (const auto* t = std::get_if<std::string>(&*value)) store.texts[slot] = t->c_str();
        if (const auto* w = std::get_if<std::u16string>(&*value)) store.wideTexts[slot].SetWide(w->c_str());
        // Set for whichever type was written; the or keeps the cell's other flags.
        cell.flags |= kivnet::kColumnHasValue;
    }

    kivnet::RowsetMetadata* metadata;
    SourceDouble source;
    std::map<double, kivnet::RowRef> rows;
    std::map<double, kivnet::RowRef> onServer;
    // One entry per call, in call order, so a test can tell one load of two rows from two loads of
    // one.
    std::vector<std::vector<double>> loads;
    int lookups = 0;
};

// The source and the datamodel refer to each other, so SortModel is only declared in the source
// and defined after the datamodel.
class SortDatamodelDouble;

// Holds the datamodel and the table by reference, so both must outlive it. The answers come from
// public fields that a test may change between calls.
class SortSourceDouble final : public kivnet::SortSource {
public:
    SortSourceDouble(int32_t uid, SortDatamodelDouble& model, SortTable& table)
        : uid(uid), model(model), table(table) {}

    int32_t SortUid() override { return uid; }
    kivnet::SortDatamodel& SortModel() override;
    bool IsDirectorySource() override { return directory; }
    kiv::IDbRowsetMetadata* SortMetadata() override { return table.metadata; }
    bool IsClientSortedField(int32_t fieldId) override { return clientSorted.count(fieldId) != 0; }
    kivnet::SortRows& Rows() override { return table; }
    kivnet::SortSource* MasterSource() override { return master; }
    int32_t MasterLinkFieldId() override { return linkFieldId; }

    int32_t uid;
    SortDatamodelDouble& model;
    SortTable& table;
    bool directory = false;
    std::set<int32_t> clientSorted;
    // Null means no master; a test that sets one normally sets linkFieldId with it.
    kivnet::SortSource* master = nullptr;
    int32_t linkFieldId = 0;
};

// A task of the wait window: what it was told, in order.
class TaskDouble final : public kiv::ITaskWindow {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    // Counts from 0 and does not delete at 0, because the task is a member of its window. A test
    // can therefore read refs after the last release.
    uint32_t AddRef() noexcept override { return ++refs; }
    uint32_t Release() noexcept override { return --refs; }
    void Activate(bool cancelable, bool continuable) noexcept override {
        // The two flags are written as digits, cancelable first: "Activate 10" is cancelable but
        // not continuable.
        calls.push_back(std::string("Activate ") + (cancelable ? "1" : "0") + (continuable ? "1" : "0"));
    }
    void SetCaption(const char* text) noexcept override { calls.push_back(std::string("Caption ") + text); }
    void SetInstruction(const char* text) noexcept override { calls.push_back(std::string("Instruction ") + text); }
    void SetText(const char* text) noexcept override { calls.push_back(std::string("Text ") + text); }
    void SetProgressRange(int32_t min, int32_t max) noexcept override {
        calls.push_back("Range " + std::to_string(min) + " " + std::to_string(max));
    }
    // Kept apart from calls, so the order of positions relative to the other calls is not
    // recorded.
    void SetProgressPos(int32_t pos) noexcept override { positions.push_back(pos); }
    kiv::HRESULT Finish(kiv::IError*) noexcept override {
        calls.push_back("Finish");
        return kiv::S_OK;
    }
    // Cancelled from the question after cancelAfter questions on (-1: never).
    int32_t IsCancelled() noexcept override { return cancelAfter >= 0 && ++questions > cancelAfter ? -1 : 0; }

    uint32_t refs = 0;
    std::vector<std::string> calls;
    std::vector<int32_t> positions;
    int cancelAfter = -1;
    // Counted only while cancelAfter is not negative, since the test stops before the increment
    // otherwise. With cancelAfter 2, questions 1 and 2 answer 0 and the third answers -1.
    int questions = 0;
};

class NotifyWindowDouble final : public kiv::INotifyWindow {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    // The count is fixed because the window belongs to the test or its datamodel, and references
    // do not decide its life.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void Show(kiv::IWaitState*, const char*) noexcept override {}
    // Hands out the same task every time, with a reference for the caller. What several tasks are
    // told therefore gathers in one list, and tasksMade tells how many were asked for.
    void CreateTask(kiv::ITaskWindow** out) noexcept override {
        ++tasksMade;
        task.AddRef();
        *out = &task;
    }
    void WaitCursorEnter() noexcept override {}
    void WaitCursorLeave() noexcept override {}

    TaskDouble task;
    int tasksMade = 0;
};

class SortDatamodelDouble final : public kivnet::SortDatamodel {
public:
    // An unknown uid gives null, while failFind makes the lookup throw even for a known one.
    kivnet::SortSource* FindSortSource(int32_t uid) override {
        if (failFind) throw adt::Exception("источник не найден");
        auto it = sources.find(uid);
        return it == sources.end() ? nullptr : it->second.get();
    }
    double OwnerNodeId() override { return ownerNode; }
    kiv::INotifyWindow* SortNotifyWindow() override { return withWindow ? &window : nullptr; }

    SortSourceDouble& AddSource(int32_t uid, SortTable& table) {
        auto& s = sources[uid];
        // Adding a uid again destroys its earlier source, so references to that one end here.
        s = std::make_unique<SortSourceDouble>(uid, *this, table);
        return *s;
    }

    std::map<int32_t, std::unique_ptr<SortSourceDouble>> sources;
    NotifyWindowDouble window;
    bool withWindow = true;
    bool failFind = false;
    double ownerNode = 77;
};

// Converting the model to its base needs the complete class, which is known only from here on.
inline kivnet::SortDatamodel& SortSourceDouble::SortModel() { return model; }

// The host's value getter over a table: values by row id and item kind.
class ValueGetterDouble final : public kiv::ISortValueGetter {
public:
    struct Value {
        double number = 0;
        std::u16string text{};
        bool isNull = false;
    };

    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    bool IsLengthFirst(int32_t kind) noexcept override {
        ++lengthQuestions;
        return lengthFirstKinds.count(kind) != 0;
    }
    // A pair missing from the table is NULL, and then number and text stay as the caller passed
    // them. Three calls for row 5 raise valueCalls by 3 but leave a single 5 in asked.
    void GetValue(double rowId, int32_t kind, double& number, std::u16string& text, bool& isNull) noexcept override {
        ++valueCalls;
        asked.insert(rowId);
        auto it = values.find({rowId, kind});
        if (it == values.end()) {
            isNull = true;
            return;
        }
        number = it->second.number;
        text = it->second.text;
        isNull = it->second.isNull;
    }
    void Prepare() noexcept override { ++preparations; }

    std::map<std::pair<double, int32_t>, Value> values;
    std::set<int32_t> lengthFirstKinds;
    std::set<double> asked;
    int valueCalls = 0;
    int lengthQuestions = 0;
    int preparations = 0;
};

// Keeps the entries in the order given.
inline kivnet::CachedCursor::SortFields Fields(std::initializer_list<kiv::TSortFieldInfo> entries) {
    kivnet::CachedCursor::SortFields fields;
    for (const kiv::TSortFieldInfo& e : entries) fields.Add(e);
    return fields;
}

inline kivnet::CachedCursor::GetterSort Items(std::initializer_list<kivnet::CachedCursor::GetterSort::Item> items) {
    kivnet::CachedCursor::GetterSort sort;
    sort.items = items;
    sort.word = 0xABCD;
    return sort;
}

}  // namespace kivtest
