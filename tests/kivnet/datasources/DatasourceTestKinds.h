// Kinds of data source for the tests: a table source over a rowset that only remembers rows, a root
// with a parameter rowset and a static snapshot kind. A fixture registers them and, at its end,
// checks that no datamodel outlived its test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "../../support/NullRowsetOperations.h"
#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/rowsets/ids/OwnRowList.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kiv {
// Sort entries compare field by field in the tests.
inline bool operator==(const TSortFieldInfo& a, const TSortFieldInfo& b) {
    return a.uid == b.uid && a.field_id == b.field_id && a.ascending == b.ascending;
}
}  // namespace kiv

namespace kivtest {

// A part of the datamodel, as the library's rowsets are.
class FakeRowset : public adt::InterfacedObjectPart,
                   public NullRowsetOperations<kiv::IDbRowset>,
                   public kivnet::SourceRowset {
public:
    explicit FakeRowset(kivnet::Datamodel& datamodel)
        : InterfacedObjectPart(static_cast<kiv::IDatamodel*>(&datamodel)) {}
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObjectPart)

    kiv::IDbRowset* RowsetInterface() noexcept override { return this; }
    // What waits read of a rowset: a complete one without rows of its own.
    int32_t GetState() noexcept override { return 2; }
    int32_t GetRowCount() noexcept override { return static_cast<int32_t>(rows.size()); }
    void GetDescription(std::string& description) noexcept override { description = "FakeRowset"; }
    double CurrentRowId() override { return current; }
    bool SetCurrentRowById(double id) override {
        for (double row : rows)
            if (row == id) return current = id, true;
        return false;
    }
    void GetRowIds(std::vector<double>& ids) override { ids = rows; }
    int32_t CursorId() override { return 0; }
    void InvalidateRows() override { ++invalidations; }
    void AdvanceListStamp() override { ++stamps; }
    // The listed ids leave the rows; the list is left as it is.
    void DeleteRows(kiv::IRowList* list, kiv::IError**) noexcept override {
        const kivnet::OwnRowList* own = list ? kivnet::AsOwnRowList(list) : nullptr;
        if (!own) return;
        for (double id : own->ListedRowIds()) std::erase(rows, id);
    }
    void AppendDebugText(adt::StringBuilder& text, int32_t indent) override {
        for (int32_t i = 0; i < indent; ++i) text.AppendChar('\t');
        text.Append("Rowset(rows:").AppendInt(static_cast<int32_t>(rows.size())).Append(")\r\n");
    }

    std::vector<double> rows;
    double current = 0;
    int invalidations = 0;
    int stamps = 0;
};

// Tag 100 (8 bytes) is its table id; tag 200 fails as a broken setting does.
class TestSource : public kivnet::DataSource {
public:
    TestSource(kivnet::Datamodel& datamodel, double tableId) : DataSource(datamodel) {
        SetBasedTableId(tableId);
        auto rowset = std::make_unique<FakeRowset>(datamodel);
        rowset_view = rowset.get();
        SetRowset(std::move(rowset));
    }

    int32_t GetSourceType() override { return 2; }
    std::unique_ptr<DataSource> CreateEmptyCopy() override {
        return std::make_unique<TestSource>(datamodel_, basedTableId_);
    }
    void Notify(int32_t kind, int32_t argument) override {
        notified.push_back(kind);
        DataSource::Notify(kind, argument);
    }
    void InitDataSource() override {
        ++inits;
        DataSource::InitDataSource();
    }
    void Load(uint8_t tag, adt::TaggedReader& reader) override {
        if (tag == 200) throw std::runtime_error("broken setting");
        if (tag == 100) {
            double id = 0;
            reader.ReadFixed(&id, 8);
            SetBasedTableId(id);
            return;
        }
        DataSource::Load(tag, reader);
    }
    void OnSourceChange(const kivnet::SourceChange& event) override { events.push_back(event); }

    void SetSortFields(const kivnet::SortFields& fields) { sortFields_ = fields; }
    void SetTable(double id) { SetBasedTableId(id); }
    void SetMapping(int32_t kind) { mappingKind_ = kind; }

    FakeRowset* rowset_view = nullptr;
    std::vector<int32_t> notified;
    std::vector<kivnet::SourceChange> events;
    int inits = 0;
};

class TestRoot final : public kivnet::BaseRootDataSource {
public:
    explicit TestRoot(kivnet::Datamodel& datamodel) : BaseRootDataSource(datamodel) {
        SetRowset(std::make_unique<FakeRowset>(datamodel));
    }
};

inline std::unique_ptr<kivnet::DataSource> MakeTable(kivnet::Datamodel& datamodel,
                                                     const kivnet::TableSourceArgs& args) {
    return std::make_unique<TestSource>(datamodel, args.tableId);
}
inline std::unique_ptr<kivnet::BaseRootDataSource> MakeRoot(kivnet::Datamodel& datamodel) {
    return std::make_unique<TestRoot>(datamodel);
}
inline std::unique_ptr<kivnet::DataSource> MakeStatic(kivnet::Datamodel& datamodel, kivnet::DataSource& source,
                                                      kivnet::DataSource*) {
    return std::make_unique<TestSource>(datamodel, source.BasedTableId());
}
inline bool IsPlainTable(kivnet::DataSource& source, double tableId, int32_t) {
    return source.BasedTableId() == tableId;
}

// A top datamodel in a fixture that registers the test kinds and, at the end, finds no datamodel
// left alive.
class DatamodelTest : public ::testing::Test {
protected:
    void SetUp() override {
        kivnet::DataSourceKinds& kinds = kivnet::TheDataSourceKinds();
        kinds = {};
        kinds.table = &MakeTable;
        kinds.root = &MakeRoot;
        kinds.staticSource = &MakeStatic;
        kinds.isPlainTableSource = &IsPlainTable;
    }
    void TearDown() override {
        for (kivnet::Datamodel* datamodel : made_) datamodel->Release();
        kivnet::TheDataSourceKinds() = {};
        EXPECT_TRUE(kivnet::DatamodelTree::Live().empty());
    }

    // Released at the end of the test.
    kivnet::Datamodel& Top() {
        made_.push_back(new kivnet::Datamodel(0, nullptr, "test", nullptr, 0, nullptr, nullptr));
        return *made_.back();
    }
    kivnet::Datamodel& Child(kivnet::Datamodel& parent, bool isolated = false) {
        kiv::TDatamodelCreationContext context;
        context.fullyIsolated = isolated;
        kiv::IDatamodel* child = nullptr;
        parent.CreateChildDatamodel(0, "child", &context, &child);
        made_.insert(made_.begin(), static_cast<kivnet::Datamodel*>(child));
        return *static_cast<kivnet::Datamodel*>(child);
    }
    // A table source under the parent's uid; its rowset's reference is dropped again.
    TestSource& Table(kivnet::Datamodel& datamodel, double tableId, int32_t parentUid = -1) {
        kiv::IDbRowset* rowset = nullptr;
        kiv::IError* error = nullptr;
        datamodel.CreateTableDataSource(tableId, 0, parentUid, 0, &rowset, &error);
        EXPECT_EQ(error, nullptr);
        EXPECT_NE(rowset, nullptr);
        if (rowset) rowset->Release();
        return static_cast<TestSource&>(*datamodel.DataSources().back());
    }

    std::vector<kivnet::Datamodel*> made_;
};

// The ids of a rowset handed out, in its order, read through its interface.
inline std::vector<double> OrderedIds(kiv::IDbRowset& rowset) {
    std::vector<double> ids;
    const int32_t count = rowset.GetRowCount();
    for (int32_t i = 0; i < count; ++i) {
        kiv::IDbRow* row = nullptr;
        kiv::TRowInfo info;
        if (rowset.GetRow(i, &row, &info)) ids.push_back(info.id);
        if (row) row->Release();
    }
    return ids;
}

// The message of an error, which is released.
inline std::string MessageOf(kiv::IError* error) {
    if (!error) return {};
    std::string text = error->GetMessage();
    error->Release();
    return text;
}

// Tagged elements by hand: {tag, length, data} (lengths below 241).
inline void Element(std::vector<uint8_t>& out, uint8_t tag, std::vector<uint8_t> data) {
    out.push_back(tag);
    out.push_back(static_cast<uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}
inline std::vector<uint8_t> Int32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

// A source of a description: its kind and its master's uid.
inline void Kind(std::vector<uint8_t>& out, int32_t kind, int32_t parentUid) {
    Element(out, 3, Int32(kind));
    Element(out, 2, Int32(parentUid));
}

}  // namespace kivtest
