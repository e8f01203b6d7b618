// The "datamodel" stand-in over kva's demo "Кадры": a search it builds on the staff ("Сотрудники",
// 60 rows, 2 DEPT → the departments, empty on every fifteenth row) loaded into the session's
// search conditions and run by the table reader, and the tables of the demo's data nodes (the
// search "Поиск сотрудников" and the query "Сотрудники разряда" over the staff, the calculated
// table "Фонд оплаты" with its result table) with the node types the tree's records give.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "../../kiv/KvaSession.h"
#include "../core/params/ParamsDoubles.h"
#include "../gui/support/KvaTree.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/standins/Datamodel.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace kiv {
namespace {

constexpr int32_t kDeptField = 2;
constexpr double kProjects = 100;  // a folder below which "admin" makes nodes

// The rows of a datamodel's source of table whose search is the node given, with their values
// of field.
std::map<double, double> SearchSourceRows(IKivoraSession* session, double table, double searchNode,
                                          int32_t field = kDeptField) {
    const ComPtr<IDatamodel> datamodel = test::OpenTableDatamodel(*session, "поиск", table, searchNode);
    if (!datamodel) return {};
    ComPtr<IDbRowset> rowset;
    datamodel->GetRowset(2, rowset.Put());
    std::map<double, double> rows;
    for (int32_t i = 0; rowset && i < rowset->GetRowCount(); ++i) {
        ComPtr<IDbRow> row;
        if (!rowset->GetRow(i, row.Put(), nullptr)) continue;
        double id = 0, department = 0;
        bool isNull = true;
        row->GetID(id);
        row->GetDouble(row->IndexOfField(field), department, isNull);
        rows[id] = isNull ? 0 : department;
    }
    ComPtr<IError> error;
    datamodel->SetActive(false, error.Put());
    return rows;
}

class DatamodelAtKva : public test::KvaSuite {
protected:
    void SetUp() override {
        client = std::make_unique<kva::test::TreeClient>(*kva_, "admin");
        tree = ComPtr<test::TKvaTree>(new test::TKvaTree(*client));
        kernel->session = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(kernel->session);
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
        staff = kva_->DemoValue("cursor-staff");
    }
    void TearDown() override {
        if (kernel->session) kernel->session->Close();
    }
    // The ids of the rows the reader reads, with their departments (0 for none).
    static std::map<double, double> Rows(IDbTableReader* reader, int32_t field = kDeptField) {
        std::map<double, double> rows;
        const int32_t key = reader->IndexOfField(-1), dept = reader->IndexOfField(field);
        ComPtr<IError> error;
        while (reader->Next(error.Put())) {
            double id = 0, department = 0;
            bool isNull = true;
            reader->GetDouble(key, id, isNull);
            reader->GetDouble(dept, department, isNull);
            rows[id] = isNull ? 0 : department;
        }
        CheckError(error);
        return rows;
    }
    ComPtr<IDbTableReader> Reader() {
        ComPtr<IDbTableReader> reader;
        kernel->session->CreateTableReader(reader.Put(), 0);
        return reader;
    }

    // The rows that a search built on table for field = value finds (with their values of the
    // field): loaded into the session's search conditions and run by the table reader, and stored
    // as a search node of kva's that a datamodel's source runs.
    std::pair<std::map<double, double>, std::map<double, double>> Found(double table, int32_t field, double value) {
        ComPtr<ISearchBuilder> builder;
        factory->CreateSearchBuilder(builder);
        builder->SetTable(table);
        builder->AddCondition({1, field}, 1, QVariant(value));
        std::vector<uint8_t> data;
        builder->GetSearchData(data);

        ComPtr<ISearchConditions> search;
        kernel->session->CreateSearchConditions(search.Put());
        if (!search) return {};
        ComPtr<IError> error;
        search->Load(data, error.Put());
        CheckError(error);
        const ComPtr<IDbTableReader> reader = Reader();
        reader->OpenSearch(search.Get(), nullptr);
        const std::map<double, double> byReader = Rows(reader.Get(), field);

        const kva::test::Outcome made = client->Call(
            2, 0,
            kva::test::Body(
                {{2, kva::test::RawOf(NODE_FIND)}, {3, kva::test::D(kProjects)}, {4, kva::test::Ansi("поиск")}}));
        EXPECT_EQ(made.kind, kva::test::Outcome::Data) << made.error;
        if (made.kind != kva::test::Outcome::Data) return {byReader, {}};
        const double node = kva::test::RecordIds(made.data).at(0);
        const kva::test::Outcome written = client->Call(11, node, std::string(data.begin(), data.end()));
        EXPECT_EQ(written.kind, kva::test::Outcome::Data) << written.error;
        return {byReader, SearchSourceRows(kernel->session.Get(), table, node, field)};
    }

    std::unique_ptr<kva::test::TreeClient> client;
    ComPtr<test::TKvaTree> tree;
    ComPtr<test::KernelOverSession> kernel{new test::KernelOverSession};
    ComPtr<IDatamodelFactory> factory = CreateStandInDatamodelFactory(kernel.Get());
    double staff = 0;
};

TEST_F(DatamodelAtKva, ABuiltSearchLoadsIntoTheSessionsConditionsAndFindsExactlyItsRows) {
    const ComPtr<IDbTableReader> whole = Reader();
    whole->OpenTable(staff);
    const std::map<double, double> all = Rows(whole.Get());
    ASSERT_EQ(all.size(), 60u);

    for (const double department : {1.0, 3.0}) {
        SCOPED_TRACE(department);
        std::map<double, double> expected;
        for (const auto& [id, dept] : all)
            if (dept == department) expected[id] = dept;
        ASSERT_FALSE(expected.empty());
        const auto [byReader, bySource] = Found(staff, kDeptField, department);
        EXPECT_EQ(byReader, expected) << "through the table reader";
        EXPECT_EQ(bySource, expected) << "through a search source";
    }
}

TEST_F(DatamodelAtKva, TheTableOfADataNodeWithItsType) {
    const struct {
        const char* node;
        double table;
        int32_t type;
    } cases[] = {
        {"cursor-search", kva_->DemoValue("cursor-staff"), NODE_FIND},
        {"cursor-calculated", kva_->DemoValue("cursor-totals"), NODE_SERVERSIDE_TABLE},
        {"cursor-query", kva_->DemoValue("cursor-staff"), NODE_QUERY},
        {"cursor-staff", 0, 0},   // a table is no data node
        {"cursor-folder", 0, 0},  // nor is a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        int32_t type = -7;
        EXPECT_EQ(factory->GetFilterNodeTable(type, kva_->DemoValue(c.node)), c.table);
        EXPECT_EQ(type, c.type);
    }
    int32_t type = -7;
    EXPECT_EQ(factory->GetFilterNodeTable(type, 987654), 0) << "an unknown node";
    EXPECT_EQ(type, 0);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// kva's build-up demo: the movements "Перемещения" (17014, 1401 Item → the equipment), of which E3
// (row 3) has three; the search "Склады" (17018) of the units (17005) and the search "Приоритет
// ремонтов элемента" (17020) of the repair priorities (17019).
class DatamodelAtBuildupDemo : public DatamodelAtKva {
protected:
    static void SetUpTestSuite() { StartSuite({"--demo-buildup"}); }
};

TEST_F(DatamodelAtBuildupDemo, ASearchForE3sMovementsFindsExactlyThem) {
    constexpr double kMovements = 17014, kE3 = 3;
    constexpr int32_t kItem = 1401;
    const ComPtr<IDbTableReader> whole = Reader();
    whole->OpenTable(kMovements);
    std::map<double, double> expected;
    for (const auto& [id, item] : Rows(whole.Get(), kItem))
        if (item == kE3) expected[id] = item;
    ASSERT_EQ(expected.size(), 3u);
    const auto [byReader, bySource] = Found(kMovements, kItem, kE3);
    EXPECT_EQ(byReader, expected) << "through the table reader";
    EXPECT_EQ(bySource, expected) << "through a search source";
}

TEST_F(DatamodelAtBuildupDemo, TheWarehouseAndRepairPrioritySearchesTables) {
    const struct { double node, table; } cases[] = {{17018, 17005}, {17020, 17019}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        int32_t type = 0;
        EXPECT_EQ(factory->GetFilterNodeTable(type, c.node), c.table);
        EXPECT_EQ(type, NODE_FIND);
    }
}

}  // namespace
}  // namespace kiv
