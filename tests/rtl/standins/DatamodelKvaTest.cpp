// The "datamodel" stand-in over kva's demo "Кадры": a search it builds on the staff ("Сотрудники",
// 60 rows, 2 DEPT → the departments, empty on every fifteenth row) loaded into the session's
// search conditions and run by the table reader, and the tables of the demo's data nodes (the
// search "Поиск сотрудников" and the query "Сотрудники разряда" over the staff, the calculated
// table "Фонд оплаты" with its result table) with the node types the tree's records give.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <functional>
#include <string>

#include "../../agent/AgreementDefinitions.h"
#include "../../agent/DatabaseFile.h"
#include "../../kivnet/KvaDatabaseValue.h"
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

namespace kiv {
namespace {

// kva's agreement demo with a second version of kind 1's route added at a moment: the route
// points (19004: 1 kind, 2 type, 5 created, 6 deleted) and arcs (19005: 1 start, 2 end, 3 type,
// 4 kind) of the demo end there and the new ones begin.
class FindGeneratorAtAgreementDemo : public DatamodelAtKva {
protected:
    static void SetUpTestSuite() { StartSuite({"--demo-agreement"}); }

    // The ids a SELECT of table's rows with the condition given finds, straight from kva's file.
    std::vector<double> Selected(double table, const std::string& where) const {
        std::vector<double> ids;
        for (const std::vector<std::string>& row : kva::test::DatabaseFile(kva_->Database())
                                                       .Rows("SELECT ID FROM rows_" + Number(table) + " WHERE " +
                                                             where + " ORDER BY ID"))
            ids.push_back(std::stod(row.at(0)));
        return ids;
    }
    // The ids the table reader reads over the generator's search, loaded into the session's
    // search conditions, in the reader's order.
    std::vector<double> Found(double table, const std::function<void(IFindGenerator&)>& conditions) {
        ComPtr<IFindGenerator> generator;
        factory->CreateFindGenerator(generator);
        if (!generator) return {};
        generator->SetTable(table);
        conditions(*generator);
        std::vector<uint8_t> data;
        generator->GetSearchData(data);
        ComPtr<ISearchConditions> search;
        kernel->session->CreateSearchConditions(search.Put());
        ComPtr<IError> error;
        search->Load(data, error.Put());
        CheckError(error);
        const ComPtr<IDbTableReader> reader = Reader();
        reader->OpenSearch(search.Get(), nullptr);
        std::vector<double> ids;
        const int32_t key = reader->IndexOfField(-1);
        while (reader->Next(error.Put())) {
            double id = 0;
            bool isNull = true;
            reader->GetDouble(key, id, isNull);
            ids.push_back(id);
        }
        CheckError(error);
        return ids;
    }
    static std::string Number(double value) { return kivtest::KvaNumberText(value); }
};

TEST_F(FindGeneratorAtAgreementDemo, ConditionsFindTheRowsADirectSelectFinds) {
    constexpr double kPoints = 19004, kArcs = 19005;
    const double made = kva::test::DatabaseFile(kva_->Database()).Number("SELECT F5 FROM rows_19004 WHERE ID = 1");
    ASSERT_GT(made, 0);
    const double moment = made + 10;
    const kva::test::Outcome version =
        client->Call(60041, 0, kva::test::agreement::It(1, kva::test::U(1)) + kva::test::agreement::It(2, kva::test::D(moment)));
    ASSERT_EQ(version.kind, kva::test::Outcome::Data) << version.error;

    // Kind K valid at T: created by T and deleted after it or not at all.
    const auto validAt = [](double kind, double at, int32_t kindField) {
        return [=](IFindGenerator& g) {
            g.AddCondition({{1, kindField}}, cndEqual, QVariant(kind));
            g.And();
            g.OpenBracket();
            g.OpenBracket();
            g.AddCondition({{1, 5}}, cndLessOrEqual, QVariant(at));
            g.And();
            g.AddCondition({{1, 6}}, cndMore, QVariant(at));
            g.CloseBracket();
            g.Or();
            g.OpenBracket();
            g.AddCondition({{1, 5}}, cndLessOrEqual, QVariant(at));
            g.And();
            g.AddCondition({{1, 6}}, cndEqual, QVariant());
            g.CloseBracket();
            g.CloseBracket();
        };
    };
    const auto validSql = [](const std::string& kindField, double at) {
        const std::string t = Number(at);
        return "F" + kindField + " = 1 AND ((F5 <= " + t + " AND F6 > " + t + ") OR (F5 <= " + t + " AND F6 IS NULL))";
    };
    // Kind K in force now: not deleted.
    const auto inForce = [](IFindGenerator& g) {
        g.AddCondition({{1, 1}}, cndEqual, QVariant(1.0));
        g.And();
        g.AddCondition({{1, 6}}, cndEqual, QVariant());
    };
    // The old version's forward arcs from its start point and the new one's backward arcs into
    // its start point.
    const auto forwardFromOrBackwardTo = [](IFindGenerator& g) {
        g.AddCondition({{1, 3}}, cndEqual, QVariant(1.0));
        g.And();
        g.AddCondition({{1, 1}}, cndEqual, QVariant(1.0));
        g.Or();
        g.AddCondition({{1, 3}}, cndEqual, QVariant(2.0));
        g.And();
        g.AddCondition({{1, 2}}, cndEqual, QVariant(6.0));
    };
    const struct {
        const char* what;
        double table;
        std::function<void(IFindGenerator&)> conditions;
        std::string where;
        size_t count;
    } cases[] = {
        {"the points valid before the new version", kPoints, validAt(1, moment - 1, 1), validSql("1", moment - 1), 5},
        {"the points valid after it", kPoints, validAt(1, moment + 1, 1), validSql("1", moment + 1), 5},
        {"the arcs valid before it", kArcs, validAt(1, moment - 0.5, 4), validSql("4", moment - 0.5), 8},
        {"the points of a kind without a route", kPoints, validAt(2, moment + 1, 1), "F1 = 2", 0},
        {"the points in force (T <= 0)", kPoints, inForce, "F1 = 1 AND F6 IS NULL", 5},
        {"an or of two ands", kArcs, forwardFromOrBackwardTo, "(F3 = 1 AND F1 = 1) OR (F3 = 2 AND F2 = 6)", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> expected = Selected(c.table, c.where);
        EXPECT_EQ(expected.size(), c.count) << "the demo's rows";
        EXPECT_EQ(Found(c.table, c.conditions), expected);
    }
}

}  // namespace
}  // namespace kiv
