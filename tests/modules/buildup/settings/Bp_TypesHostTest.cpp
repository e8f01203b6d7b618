// The per-object values a model of the settings reads from a host record: the insertion date,
// the coefficient and the ban from the first path that gives a value, and the last repairs read
// row by row from a host rowset along one- and two-step paths (a directory source made for the
// second step), from a rowset that loads late and from one that never does.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "../../../rtl/tools/CountedDouble.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/NullDatamodelOperations.h"
#include "../../../support/NullRowOperations.h"
#include "../../../support/NullRowsetMetadataOperations.h"
#include "../../../support/NullRowsetOperations.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/core/params/VarKinds.h"

namespace buildup {
namespace {

using kiv::test::CountedDouble;

// One table's columns {field id, data type} and rows of values (an invalid variant for null).
struct TableData {
    double id = 0;
    std::vector<std::pair<int32_t, int32_t>> fields;
    std::vector<std::vector<QVariant>> rows;
};

class MetadataOf : public kivtest::NullRowsetMetadataOperations<CountedDouble<kiv::IDbRowsetMetadata>> {
public:
    explicit MetadataOf(const TableData& t) : table(t) {}
    const TableData& table;
    int32_t GetFieldCount() noexcept override { return static_cast<int32_t>(table.fields.size()); }
    int32_t GetFieldType(int32_t index) noexcept override { return table.fields.at(static_cast<size_t>(index)).second; }
    void IndexOfFieldID(int32_t fieldId, int32_t& index) noexcept override {
        index = -1;
        for (size_t i = 0; i < table.fields.size(); ++i)
            if (table.fields[i].first == fieldId) index = static_cast<int32_t>(i);
    }
};

class RowOf : public kivtest::NullRowOperations<CountedDouble<kiv::IDbRow>> {
public:
    explicit RowOf(std::vector<QVariant> v) : values(std::move(v)) {}
    std::vector<QVariant> values;
    template <class T>
    bool Read(int32_t index, T& value, bool& isNull) {
        const QVariant& v = values.at(static_cast<size_t>(index));
        isNull = !v.isValid();
        if (!isNull) value = v.value<T>();
        return true;
    }
    bool GetInt(int32_t i, int32_t& value, bool& isNull) noexcept override { return Read(i, value, isNull); }
    bool GetDouble(int32_t i, double& value, bool& isNull) noexcept override { return Read(i, value, isNull); }
    bool GetDateTime(int32_t i, double& value, bool& isNull) noexcept override { return Read(i, value, isNull); }
    bool GetText(int32_t i, std::string& value, bool& isNull) noexcept override {
        QString text;
        Read(i, text, isNull);
        value = text.toStdString();
        return true;
    }
};

// A rowset over a table, in state 1 until it has been asked its state loadedAfter times (never
// when negative), with the children it is given.
class RowsetOf : public kivtest::NullRowsetOperations<CountedDouble<kiv::IDbRowset>> {
public:
    RowsetOf(TableData t, int32_t uidOf) : table(std::move(t)), uid(uidOf) {}
    TableData table;
    int32_t uid;
    int32_t loadedAfter = 0;
    int32_t stateAsks = 0;
    int32_t countAsks = 0;
    int32_t refreshes = 0;
    int32_t current = 0;
    int32_t moves = 0;  // of the current row
    std::vector<kiv::ComPtr<kiv::IDbRowset>> children;

    int32_t GetUID() noexcept override { return uid; }
    void GetTableID(double& id) noexcept override { id = table.id; }
    int32_t GetState() noexcept override {
        ++stateAsks;
        return loadedAfter >= 0 && stateAsks > loadedAfter ? 2 : 1;
    }
    int32_t GetRowCount() noexcept override {
        ++countAsks;
        return static_cast<int32_t>(table.rows.size());
    }
    void GetMetadata(kiv::IDbRowsetMetadata** out) noexcept override {
        *out = new MetadataOf(table);
        (*out)->AddRef();
    }
    void SetCurrentRow(int32_t index, kiv::IError** error) noexcept override {
        *error = nullptr;
        current = index;
        ++moves;
    }
    bool GetRow(int32_t index, kiv::IDbRow** row, TRowInfo*) noexcept override {
        *row = nullptr;
        if (index < 0 || index >= static_cast<int32_t>(table.rows.size())) return false;
        *row = new RowOf(table.rows[static_cast<size_t>(index)]);
        (*row)->AddRef();
        return true;
    }
    bool GetCurrentRow(kiv::IDbRow** row, TRowInfo*) noexcept override {
        *row = nullptr;
        if (current < 0 || current >= static_cast<int32_t>(table.rows.size())) return false;
        *row = new RowOf(table.rows[static_cast<size_t>(current)]);
        (*row)->AddRef();
        return true;
    }
    int32_t GetChildCount() noexcept override { return static_cast<int32_t>(children.size()); }
    void GetChild(int32_t index, kiv::IDbRowset** out) noexcept override {
        *out = children.at(static_cast<size_t>(index)).Get();
        (*out)->AddRef();
    }
    void Refresh(int32_t) noexcept override { ++refreshes; }
};

// Makes the directory sources it was given, by table, and notes each ask.
class DatamodelOf : public kivtest::NullDatamodelOperations<CountedDouble<kiv::IDatamodel>> {
public:
    struct Ask {
        double table;
        int32_t referenceField, parentUid, flag;
    };
    std::map<double, kiv::ComPtr<RowsetOf>> directories;
    std::vector<Ask> asked;
    void CreateDirectoryDataSource(double table, const void* value, int32_t parentUid, int32_t flag,
                                   kiv::IDbRowset** out, kiv::IError** error) noexcept override {
        *error = nullptr;
        *out = nullptr;
        // The link field's id is the value itself, as the network library reads it.
        asked.push_back({table, static_cast<int32_t>(reinterpret_cast<uintptr_t>(value)), parentUid, flag});
        if (auto it = directories.find(table); it != directories.end()) {
            *out = it->second.Get();
            (*out)->AddRef();
        }
    }
};

bool SamePath(const kiv::TTableFieldPath& a, const kiv::TTableFieldPath& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.table_id == y.table_id && x.field_id == y.field_id;
           });
}

// The values it answers for paths, and its rowsets by table.
class HostOf : public CountedDouble<IBuildupSourceHost> {
public:
    std::vector<std::pair<kiv::TTableFieldPath, QVariant>> sources;
    std::map<double, kiv::ComPtr<RowsetOf>> rowsets;
    kiv::ComPtr<DatamodelOf> datamodel{new DatamodelOf};
    std::vector<kiv::TTableFieldPath> askedPaths;

    bool GetSource(const kiv::TTableFieldPath& path, QVariant& value) override {
        askedPaths.push_back(path);
        for (const auto& [p, v] : sources)
            if (SamePath(p, path)) {
                value = v;
                return true;
            }
        return false;
    }
    bool GetRowSet(double table, kiv::IDbRowset** rowset, kiv::IDatamodel** dm) override {
        const auto it = rowsets.find(table);
        if (it == rowsets.end()) return false;
        *rowset = it->second.Get();
        (*rowset)->AddRef();
        *dm = datamodel.Get();
        (*dm)->AddRef();
        return true;
    }
};

const kiv::TTableFieldPath kOneStep = {{800, 10}};
const kiv::TTableFieldPath kTwoSteps = {{800, 20}, {801, 21}};

void AddPaths(TBpFieldPathList& list, std::initializer_list<kiv::TTableFieldPath> paths) {
    for (const auto& p : paths) list.AddPath()->fields.path = p;
}

TEST(Bp_TypesHost, ValuesComeFromTheFirstPathThatGivesOne) {
    const struct {
        const char* what;
        std::vector<std::pair<kiv::TTableFieldPath, QVariant>> sources;
        double date, coeff;
        bool ban;
    } cases[] = {
        {"no path gives a value", {}, 0, 1, false},
        // A date is no boolean: the ban stays false.
        {"the one-step path", {{kOneStep, kiv::VarFromDateTime(45000.25)}}, 45000.25, 45000.25, false},
        {"a null first value passes to the two-step path",
         {{kOneStep, kiv::VarNull()}, {kTwoSteps, QVariant(44000.5)}},
         44000.5,
         44000.5,
         true},
        {"an empty first value passes on", {{kOneStep, QVariant()}, {kTwoSteps, QVariant(3)}}, 3, 3, true},
        {"a value that does not convert passes on",
         {{kOneStep, QVariant(QStringLiteral("нет даты"))}, {kTwoSteps, QVariant(QStringLiteral("2.5"))}},
         2.5,
         2.5,
         true},
        {"nothing converts", {{kOneStep, QVariant(QStringLiteral("x"))}}, 0, 1, false},
        {"zero is a value", {{kOneStep, QVariant(0)}}, 0, 0, false},
        {"a boolean", {{kTwoSteps, QVariant(true)}}, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBpParameters s;
        for (TBpFieldPathList* list : {s.InsertionDateList, s.CalcCoeffList, s.inheritedBanList})
            AddPaths(*list, {kOneStep, kTwoSteps});
        s.InsertionDate = 7;
        s.CalcCoeff = 7;
        s.inheritedBan = true;
        kiv::ComPtr<HostOf> host(new HostOf);
        host->sources = c.sources;
        s.SetHost(host.Get());
        EXPECT_EQ(s.InsertionDate, c.date);
        EXPECT_EQ(s.CalcCoeff, c.coeff);
        EXPECT_EQ(s.inheritedBan, c.ban);
    }
}

// The equipment table 800: 15 the repair kind (a reference), 16 the repair's end, 17 a reference
// to the table 820 whose field 1 holds another kind.
TableData Equipment() {
    return {800,
            {{15, 6}, {16, 4}, {17, 6}},
            {
                {QVariant(5.0), QVariant(45100.0), QVariant(1.0)},
                {QVariant(), QVariant(45200.0), QVariant(2.0)},  // no kind: skipped
                {QVariant(6.0), QVariant(), QVariant(3.0)},      // no date: skipped
                {QVariant(7.0), QVariant(45300.5), QVariant(4.0)},
            }};
}

class LastRepairs : public ::testing::Test {
protected:
    void SetUp() override {
        host->rowsets[800] = kiv::ComPtr<RowsetOf>(new RowsetOf(Equipment(), 31));
        host->datamodel->directories[820] =
            kiv::ComPtr<RowsetOf>(new RowsetOf(TableData{820, {{1, 2}}, {{QVariant(9.0)}}}, 32));
        s.waitClock.now = [this] { return now; };
        s.waitClock.sleep = [this](std::chrono::milliseconds ms) {
            pauses.push_back(static_cast<int32_t>(ms.count()));
            now += ms + std::chrono::milliseconds(1);
        };
    }
    TBpLastRepairFieldPath* AddEntry(const kiv::TTableFieldPath& kind, const kiv::TTableFieldPath& date) {
        TBpLastRepairFieldPath* e = s.LastRepairList->AddRepair();
        e->repair_kind.path = kind;
        e->repair_date.path = date;
        e->node = kind.empty() ? 0 : kind.front().table_id;
        return e;
    }
    std::string LogText() const { return kiv::test::TempLog::Read(log.LogFolder() + "Kiv.log"); }

    kiv::test::TempLog log;
    TBpParameters s;
    kiv::ComPtr<HostOf> host{new HostOf};
    std::chrono::steady_clock::time_point now{};
    std::vector<int32_t> pauses;
};

TEST_F(LastRepairs, AreReadRowByRowAlongOneAndTwoStepPaths) {
    AddEntry({{800, 15}}, {{800, 16}});
    AddEntry({{800, 17}, {820, 1}}, {{800, 16}});
    AddEntry({{800, 16}}, {{800, 16}});   // a date is no kind
    AddEntry({{800, 15}}, {});            // without a date path: not read
    AddEntry({{999, 15}}, {{800, 16}});   // a table the host has no rowset of
    s.LastRepairArray.push_back({1, 2});  // kept: SetHost does not empty the list
    s.SetHost(host.Get());

    std::vector<std::pair<double, double>> got;
    for (const TLastRepair& r : s.LastRepairArray) got.emplace_back(r.kind, r.date);
    const std::vector<std::pair<double, double>> expected = {{1, 2},     {5, 45100}, {7, 45300.5},
                                                             {9, 45100}, {9, 45200}, {9, 45300.5}};
    EXPECT_EQ(got, expected);
    // The directory source of the second step was made in the host's datamodel under the host
    // rowset, with the reference field and flag 1, and refreshed.
    ASSERT_FALSE(host->datamodel->asked.empty());
    const DatamodelOf::Ask& ask = host->datamodel->asked.front();
    EXPECT_EQ(ask.table, 820);
    EXPECT_EQ(ask.parentUid, 31);
    EXPECT_EQ(ask.flag, 1);
    EXPECT_EQ(ask.referenceField, 17);
    EXPECT_GT(host->datamodel->directories[820]->refreshes, 0);
    // Only the entry whose path follows a link moved the current row, once per row.
    EXPECT_EQ(host->rowsets[800]->moves, 4);
}

// The host's own rowset stays on its record while paths of one step are read: sources under it
// would load again for every row it passed.
TEST_F(LastRepairs, PathsOfOneStepLeaveTheCurrentRowWhereItWas) {
    host->rowsets[800]->current = 2;
    AddEntry({{800, 15}}, {{800, 16}});
    s.SetHost(host.Get());
    EXPECT_EQ(s.LastRepairArray.size(), 2u);
    EXPECT_EQ(host->rowsets[800]->moves, 0);
    EXPECT_EQ(host->rowsets[800]->current, 2);
}

TEST_F(LastRepairs, AChildRowsetOfTheStepsTableIsUsedInsteadOfANewSource) {
    host->rowsets[800]->children.push_back(
        kiv::ComPtr<kiv::IDbRowset>(new RowsetOf(TableData{820, {{1, 2}}, {{QVariant(11.0)}}}, 33)));
    AddEntry({{800, 17}, {820, 1}}, {{800, 16}});
    s.SetHost(host.Get());
    ASSERT_EQ(s.LastRepairArray.size(), 3u);
    EXPECT_EQ(s.LastRepairArray[0].kind, 11);
    EXPECT_TRUE(host->datamodel->asked.empty());
}

TEST_F(LastRepairs, ARowsetThatLoadsLateIsWaitedForWithGrowingPauses) {
    host->rowsets[800]->loadedAfter = 5;
    AddEntry({{800, 15}}, {{800, 16}});
    s.SetHost(host.Get());
    EXPECT_EQ(pauses, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_GE(host->rowsets[800]->countAsks, 5);  // the row count is asked each round
    EXPECT_EQ(s.LastRepairArray.size(), 2u);
}

TEST_F(LastRepairs, ARowsetThatNeverLoadsEndsAtTheBoundAndIsSkipped) {
    host->rowsets[800]->loadedAfter = -1;
    host->rowsets[810] = kiv::ComPtr<RowsetOf>(new RowsetOf(Equipment(), 35));
    host->rowsets[810]->table.id = 810;
    AddEntry({{800, 15}}, {{800, 16}});
    AddEntry({{810, 15}}, {{810, 16}});
    s.SetHost(host.Get());
    // Waited for 30 s on the clock, then the entry was left and the next one read.
    EXPECT_GE(now - std::chrono::steady_clock::time_point{}, TBpParameters::kHostRowsetWait);
    EXPECT_LT(now - std::chrono::steady_clock::time_point{}, TBpParameters::kHostRowsetWait + std::chrono::seconds(1));
    EXPECT_EQ(pauses.front(), 0);
    EXPECT_TRUE(std::is_sorted(pauses.begin(), pauses.end()));
    ASSERT_EQ(s.LastRepairArray.size(), 2u);
    EXPECT_EQ(s.LastRepairArray[0].kind, 5);
    EXPECT_NE(LogText().find("WARN  [BUILDUP] the host rowset of table 800 did not load within 30 s"),
              std::string::npos)
        << LogText();
}

}  // namespace
}  // namespace buildup
