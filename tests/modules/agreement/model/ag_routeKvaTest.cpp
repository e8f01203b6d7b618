// The route graph against kva's agreement demo (`--demo-agreement`): the settings node 19001 read
// through the real session, the route of kind 1 (points 19004: 1 start "Автор", 2 "Юрист",
// 3 "Бухгалтерия", 4 "Руководитель", 5 finish "Утверждено"; arcs 19005: forward 1→2, 1→3, 2→4,
// 3→4, 4→5, backward 2→1, 3→1, 4→1), kind 2 without one, a newer route version added by the test
// command, the passed marks, and what "table_metadata" tells of the route tables.
#include "modules/agreement/model/ag_route.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../../agent/AgreementDefinitions.h"
#include "../../../agent/DatabaseFile.h"
#include "AgreementKvaSuite.h"
#include "modules/agreement/model/ag_types.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/standins/Datamodel.h"
#include "rtl/standins/TableMetadata.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace agreement {
namespace {

using kiv::ComPtr;
namespace kt = kva::test;

constexpr double kPoints = 19004, kArcs = 19005, kPassed = 19007;

class RouteAtKva : public test::AgreementKvaSuite {
protected:
    void SetUp() override {
        AgreementKvaSuite::SetUp();
        if (HasFatalFailure()) return;
        admin = std::make_unique<kt::TreeClient>(*kva_, "admin");
        ASSERT_EQ(settings.RouteNodes.Table.value, kPoints);
    }
    // The cursor requests (31) kva has served so far, each counted once.
    int CursorRequests() {
        const kt::Outcome o = admin->Call(542, 0, kt::agreement::It(2, kt::agreement::I(31)));
        EXPECT_EQ(o.kind, kt::Outcome::Data) << o.error;
        std::set<std::pair<std::string, std::string>> requests;
        for (const auto& [tag, record] : kt::ItemsOf(o.data)) {
            if (tag != 8) continue;
            const std::string context = kivtest::ItemOf(record, 2).value_or("");
            requests.insert({kivtest::ItemOf(context, 3).value_or(""), kivtest::ItemOf(context, 1).value_or("")});
        }
        return static_cast<int>(requests.size());
    }
    // The route's nodes in load order as {id, type, point}.
    static std::vector<std::vector<double>> NodesOf(TRoute& route) {
        std::vector<std::vector<double>> nodes;
        route.Nodes().ForEach([&](TRouteNode* n) { nodes.push_back({n->ID(), n->NodeType(), n->AgreementPoint()}); });
        return nodes;
    }
    static std::vector<double> ArcIds(TRoute& route) {
        std::vector<double> ids;
        route.Arcs().ForEach([&](TRouteArc* a) { ids.push_back(a->ID()); });
        return ids;
    }
    // When the demo's route was made, and a newer version of kind 1's route from ten days later.
    double AddVersion() {
        const double made = kt::DatabaseFile(kva_->Database()).Number("SELECT F5 FROM rows_19004 WHERE ID = 1");
        const double moment = made + 10;
        const kt::Outcome version =
            admin->Call(60041, 0, kt::agreement::It(1, kt::U(1)) + kt::agreement::It(2, kt::D(moment)));
        EXPECT_EQ(version.kind, kt::Outcome::Data) << version.error;
        return moment;
    }
    // A passed-arcs record of the document for the arc.
    double Passed(double document, double arc) {
        return Write(kPassed, [&](kiv::IDbTableWriter& w) {
            EXPECT_TRUE(w.SetDouble(w.IndexOfField(1), document));
            EXPECT_TRUE(w.SetDouble(w.IndexOfField(2), arc));
        });
    }

    std::unique_ptr<kt::TreeClient> admin;
};

TEST_F(RouteAtKva, TheDemoRouteLoadsItsPointsAndItsArcsOnlyOnFirstUse) {
    TRoute route(nullptr, kernel.Get(), &settings);
    const int before = CursorRequests();
    route.Load(1, 0);
    EXPECT_EQ(CursorRequests() - before, 1) << "the points alone: no scheme is read at moment 0";
    EXPECT_EQ(NodesOf(route), (std::vector<std::vector<double>>{
                                  {1, 1, 1}, {2, 2, 2}, {3, 2, 3}, {4, 2, 4}, {5, 3, 5}}));
    EXPECT_EQ(route.SchemeCTime, 0);

    // The first read of a node's arcs loads them all, once.
    EXPECT_EQ(route.Nodes().FindNode(1)->OutgoingArcs().size(), 2u);
    EXPECT_EQ(CursorRequests() - before, 2);
    EXPECT_EQ(ArcIds(route), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(route.Nodes().FindNode(4)->CountPositiveIngoingArcs(), 2);
    EXPECT_EQ(route.Nodes().FindNode(1)->IngoingArcs().size(), 3u);
    EXPECT_EQ(CursorRequests() - before, 2);

    route.CheckRoute();
    EXPECT_EQ(route.GetRouteStartNode()->ID(), 1);
    EXPECT_EQ(route.GetRouteFinishNode()->ID(), 5);

    const std::vector<std::string> names = {"Автор", "Юрист", "Бухгалтерия", "Руководитель", "Утверждено"};
    for (int i = 0; i < route.Nodes().Count(); ++i)
        EXPECT_EQ(route.Nodes().GetNode(i)->AgreementPointName(), names[static_cast<size_t>(i)]);
    const int named = CursorRequests();
    EXPECT_EQ(route.Nodes().GetNode(1)->AgreementPointName(), "Юрист");
    EXPECT_EQ(CursorRequests(), named) << "a name is read once";
}

TEST_F(RouteAtKva, AKindWithoutARouteFailsAsANonFatalOutcome) {
    TRoute route(nullptr, kernel.Get(), &settings);
    try {
        route.Load(2, 0);
        FAIL() << "loaded";
    } catch (const TAgreementNonFatalException& e) {
        EXPECT_EQ(e.Message(), "Не найден маршрут для вида документа 2");
    }
    TRoute atMoment(nullptr, kernel.Get(), &settings);
    EXPECT_THROW(atMoment.Load(2, 46000), TAgreementNonFatalException);
}

// A scheme valid at T gives the version of its time; T = 0 the version in force.
TEST_F(RouteAtKva, TheSchemeOfAMomentChoosesTheRoutesVersion) {
    const double moment = AddVersion();
    const std::vector<double> oldPoints = {1, 2, 3, 4, 5}, newPoints = {6, 7, 8, 9, 10};
    const struct {
        const char* what;
        double at;
        std::vector<double> points, arcs;
    } cases[] = {
        {"a day before the new version", moment - 1, oldPoints, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"in force now", 0, newPoints, {9, 10, 11, 12, 13, 14, 15, 16}},
        {"a day after the new version", moment + 1, newPoints, {9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRoute route(nullptr, kernel.Get(), &settings);
        route.Load(1, c.at);
        std::vector<double> points;
        route.Nodes().ForEach([&](TRouteNode* n) { points.push_back(n->ID()); });
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(ArcIds(route), c.arcs);
        EXPECT_EQ(route.SchemeCTime != 0, c.at != 0) << "a scheme only for a moment";
        EXPECT_NO_THROW(route.CheckRoute());
        EXPECT_EQ(route.Nodes().GetNode(4)->AgreementPointName(), "Утверждено");
    }
}

// Marks of the document's arcs in the route's version set the arcs' marks with their records; a
// mark of an arc of another version, and another document's marks, are ignored.
TEST_F(RouteAtKva, PassedMarksOfAnotherVersionsArcsAreIgnored) {
    const double moment = AddVersion();
    // The first arc of the version in force (9 after the demo's eight).
    TRoute current(nullptr, kernel.Get(), &settings);
    current.Load(1, 0);
    const double newArc = current.Arcs().GetArc(0)->ID(), otherArc = current.Arcs().GetArc(1)->ID();
    ASSERT_GT(newArc, 8);
    const double contract = Document("Договор поставки"), other = Document("Договор аренды");
    const double oldMark = Passed(contract, 1), newMark = Passed(contract, newArc);
    Passed(other, otherArc);
    const struct {
        const char* what;
        double at, passedArc, record;
    } cases[] = {{"the version in force", 0, newArc, newMark}, {"the older version", moment - 1, 1, oldMark}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRoute route(nullptr, kernel.Get(), &settings);
        route.Load(1, c.at);
        route.LoadPassedArcs(contract);
        std::vector<double> passed;
        route.Arcs().ForEach([&](TRouteArc* arc) {
            if (arc->IsPassed()) passed.push_back(arc->ID());
            EXPECT_FALSE(arc->IsPassedModified()) << "loading is no change";
        });
        EXPECT_EQ(passed, std::vector<double>{c.passedArc});
        EXPECT_EQ(route.Arcs().FindArc(c.passedArc)->PassedRecID(), c.record);
    }
}

// Kind 2 has no route in the demo: points and arcs written for it, one fault after another, fail
// the loads with their messages; a table the server does not know fails with the reader's error.
TEST_F(RouteAtKva, FaultyRowsOfAKindFailTheLoadWithTheirMessages) {
    const auto point = [&](double type, double token) {
        return Write(kPoints, [&](kiv::IDbTableWriter& w) {
            EXPECT_TRUE(w.SetDouble(w.IndexOfField(1), 2));
            EXPECT_TRUE(w.SetDouble(w.IndexOfField(2), type));
            EXPECT_TRUE(w.SetDouble(w.IndexOfField(3), token));
            EXPECT_TRUE(w.SetDateTime(w.IndexOfField(5), 45000));
        });
    };
    const auto failure = [&](const std::function<void(TRoute&)>& use) -> std::string {
        TRoute route(nullptr, kernel.Get(), &settings);
        try {
            use(route);
            return "";
        } catch (const TAgreementNonFatalException& e) {
            return "non-fatal: " + e.Message();
        } catch (const kiv::Exception& e) {
            return e.Message();
        }
    };
    const auto load = [](TRoute& r) { r.Load(2, 0); };
    const auto arcs = [](TRoute& r) {
        r.Load(2, 0);
        r.Arcs();
    };

    const double start = point(1, 1);
    point(3, 5);
    EXPECT_EQ(failure(load), "") << "points without arcs load";
    EXPECT_EQ(failure(arcs), "non-fatal: Не найден маршрут для вида документа 2") << "their arcs are missing";

    const double arc = Write(kArcs, [&](kiv::IDbTableWriter& w) {
        EXPECT_TRUE(w.SetDouble(w.IndexOfField(1), start));
        EXPECT_TRUE(w.SetDouble(w.IndexOfField(2), 987654));
        EXPECT_TRUE(w.SetDouble(w.IndexOfField(3), 1));
        EXPECT_TRUE(w.SetDouble(w.IndexOfField(4), 2));
        EXPECT_TRUE(w.SetDateTime(w.IndexOfField(5), 45000));
    });
    EXPECT_EQ(failure(arcs), "ОШИБКА! Некорректный маршрут - отсутствует узел 987654, конечный для дуги " +
                                 kt::agreement::NodeText(arc));

    const double typeless = point(0, 2);
    EXPECT_EQ(failure(load), "Пустое поле типа узла " + kt::agreement::NodeText(typeless));
    // The point gets its type and loses its agreement point.
    ComPtr<kiv::IDbTableWriter> writer;
    kernel->session->CreateTableWriter(kPoints, writer.Put());
    ASSERT_TRUE(writer);
    writer->EditRow(typeless);
    EXPECT_TRUE(writer->SetDouble(writer->IndexOfField(2), 2));
    EXPECT_TRUE(writer->SetDouble(writer->IndexOfField(3), 0));
    ComPtr<kiv::IError> error;
    writer->Post(error.Put());
    kiv::CheckError(error);
    EXPECT_EQ(failure(load), "Пустое поле пункта согласования " + kt::agreement::NodeText(typeless));

    settings.RouteNodes.Table.value = 987654;
    EXPECT_NE(failure(load), "") << "the reader's error on a table kva does not know";
}

// What the route and the settings' tables ask of "table_metadata" for the route points: the field
// count, descriptors by index (id, caption, type) and by id (the directory and its shown field),
// and the key under -1.
TEST_F(RouteAtKva, TheTableMetadataOfTheRoutePoints) {
    const ComPtr<kiv::ITableFactory> tables = kiv::CreateStandInTableFactory(kernel.Get());
    ComPtr<kiv::ITableMetadata> points;
    tables->GetTableMetadata(points.Put(), kPoints);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->GetFieldCount(), 6);
    const struct {
        int32_t id;
        const char* name;
        int32_t type;
        double directory;
        int32_t shown;
    } fields[] = {{1, "Вид документа", 6, 19014, 1},
                  {2, "Тип пункта", 6, 19002, 1},
                  {3, "Пункт согласования", 6, 19015, 1},
                  {4, "Настройки ПСов", 10, 0, 0},
                  {5, "Дата начала существования", 4, 0, 0},
                  {6, "Дата конца существования", 4, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        const auto& f = fields[i];
        SCOPED_TRACE(f.name);
        kiv::TFieldDescriptor byIndex, byId;
        points->GetFieldByIndex(i, byIndex);
        EXPECT_EQ(byIndex.ID, f.id);
        EXPECT_EQ(byIndex.Name, f.name);
        EXPECT_EQ(byIndex.DataType, f.type);
        ASSERT_TRUE(points->GetFieldByID(f.id, byId));
        EXPECT_EQ(byId.Name, f.name);
        EXPECT_EQ(byId.DirectoryID, f.directory);
        EXPECT_EQ(byId.ReferenceFieldID, f.shown);
    }
    kiv::TFieldDescriptor key;
    ASSERT_TRUE(points->GetFieldByID(-1, key)) << "the key";
    EXPECT_EQ(key.ID, -1);
    EXPECT_TRUE(key.PrimaryKey);
    kiv::TFieldDescriptor none;
    none.Name = "прежнее";
    EXPECT_FALSE(points->GetFieldByID(7, none));
    EXPECT_EQ(none.Name, "прежнее") << "a field the table lacks leaves the descriptor";
}

}  // namespace
}  // namespace agreement
