// Routes built in memory: the nine checks in their order with their messages, the walk to the
// finish on a wide diamond, load order of nodes and arcs, the lookups and the passed marks.
#include "modules/agreement/model/ag_route.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "modules/agreement/model/md_agreement.h"

namespace agreement {
namespace {

// Node types and arc types as the test's settings name them.
constexpr double S = 1, M = 2, F = 3;  // start, intermediate, finish
// The values are arbitrary but distinct within each group. The fixture copies them into its
// settings, and the specs use the same constants, so a spec's type and the settings' type agree.
constexpr double P = 1, B = 2;         // forward, backward

// A route whose point names are "Пункт N" for point N, without a server.
class TNamedRoute : public TRoute {
public:
    using TRoute::TRoute;
    // Counts the calls of the hook below, so a test can tell a name that was kept from one that
    // was read again.
    int nameReads = 0;

protected:
    // The text carries the point's number, not the node's id. In the lookup test nodes 2 and 3
    // both have point 8, so node 2 is "Пункт 8".
    std::string ReadAgreementPointName(const TRouteNode& node) override {
        ++nameReads;
        // In UTF-8 the word takes 10 bytes and the space one more, which leaves 20 for the digits
        // and one for the terminator. snprintf cuts a longer number instead of overrunning.
        char text[32];
        std::snprintf(text, sizeof text, "Пункт %.0f", node.AgreementPoint());
        return text;
    }
};

// Filled by position as {id, type, point}. A type or point of 0 stands for one that was not set,
// which the cases for rule 1 depend on.
struct TNodeSpec {
    double id, type, point;
};
// start and end are node ids, not positions in the node list, so the node specs may be reordered
// without touching the arcs.
struct TArcSpec {
    double id, type, start, end;  // 0: no node
};

// Builds routes from plain number tables and turns the outcome of CheckRoute into a string. The
// routes hold the address of the fixture's settings. They are locals of the test bodies and so are
// gone before the fixture is.
class RouteInMemory : public ::testing::Test {
protected:
    // The settings are created from null pointers, so the type values are put in by hand here,
    // before any node or arc is made.
    RouteInMemory() {
        settings.RouteNodes.StartNode.value = S;
        settings.RouteNodes.IntermediateNode.value = M;
        settings.RouteNodes.FinishNode.value = F;
        settings.RouteArcs.PositiveArc.value = P;
        settings.RouteArcs.NegativeArc.value = B;
    }
    // A route of those nodes (each of point = its id unless given) and arcs, in that order.
    std::unique_ptr<TNamedRoute> Make(const std::vector<TNodeSpec>& nodes, const std::vector<TArcSpec>& arcs) {
        auto route = std::make_unique<TNamedRoute>(nullptr, nullptr, &settings);
        // The nodes have to be in the route before the arcs are made, because the arcs are given
        // node pointers found by id. The raw pointer is handed over to Add, and nothing in the
        // test deletes it.
        for (const TNodeSpec& n : nodes) route->Nodes().Add(new TRouteNode(route.get(), &settings, n.id, n.type, n.point));
        auto made = std::make_unique<TRouteArcs>();
        // An id without a node, such as the 0 in {13, P, 2, 0}, has to come back from FindNode as
        // null. That is how a case gets an arc with a loose end.
        for (const TArcSpec& a : arcs)
            made->Add(new TRouteArc(a.id, a.type, route->Nodes().FindNode(a.start), route->Nodes().FindNode(a.end)));
        // The arcs reach the route as one finished collection, in the order of the specs. After
        // the move, made is empty and must not be used.
        route->SetArcs(std::move(made));
        return route;
    }
    // The message CheckRoute fails with; empty when it passes.
    static std::string Verdict(TRoute& route) {
        // Only kiv::Exception is turned into text. Any other exception leaves the helper, and
        // GoogleTest reports it as a failure of the test.
        try {
            route.CheckRoute();
            return {};
        } catch (const kiv::Exception& e) {
            return e.Message();
        }
    }

    // Shared by the routes of one test through its address. The constructor's body fills it after
    // this member has been built.
    TAgreementSettings settings{nullptr, nullptr};
};

// A std::string rather than a character array, so that kBad + "…" in the case tables is a string
// concatenation. Two literals could not be joined with +.
const std::string kBad = "ОШИБКА! Некорректный маршрут - ";

// base with more after it.
template <class T>
std::vector<T> with(std::vector<T> base, std::initializer_list<T> more) {
    // base is taken by value, so the lists n and a stay as they are for the following cases. T is
    // deduced from base alone, as the nested braces of more carry no type of their own.
    base.insert(base.end(), more);
    return base;
}

// The number before a case's name is the rule it breaks. Each such route must get past the
// lower-numbered rules, or another message would come first. For rule 7, node 4 has a point, a
// type and the arc 1 → 4, but its one outgoing arc is backward.
TEST_F(RouteInMemory, EachRuleFailsWithItsMessageInTheRulesOrder) {
    // The route the cases change: 1 → 2 → 3 forward, 2 → 1 backward.
    const std::vector<TNodeSpec> n = {{1, S, 1}, {2, M, 2}, {3, F, 3}};
    // Ids 10 to 12 are taken here, so arcs added by a case start at 13. Arc 12 gives node 2 its
    // backward way to the start, which rule 8 asks for.
    const std::vector<TArcSpec> a = {{10, P, 1, 2}, {11, P, 2, 3}, {12, B, 2, 1}};
    // The whole message is compared, so a case fixes the node or arc that is named as well as the
    // rule. With two starts and the forward cycle 2 → 5 → 2, the start count must be told, since
    // rule 3 comes before rule 6.
    const struct {
        const char* what;
        std::vector<TNodeSpec> nodes;
        std::vector<TArcSpec> arcs;
        std::string message;  // empty: passes
    } cases[] = {
        {"a sound route", n, a, ""},
        {"1: no point", with(n, {{4, M, 0}}), with(a, {{13, P, 2, 4}, {14, P, 4, 3}}),
         kBad + "у узла 4 не указан пункт согласования"},
        {"1: no type", with(n, {{4, 0, 4}}), with(a, {{13, P, 2, 4}, {14, P, 4, 3}}),
         kBad + "у узла 4 \"Пункт 4\" не указан тип"},
        {"1: joined to nothing", with(n, {{4, M, 4}}), a, kBad + "узел 4 \"Пункт 4\" ни к чему не подключен"},
        {"2: an arc without its end", n, with(a, {{13, P, 2, 0}}), kBad + "дуга 13 неправильно подключена"},
        {"2: an arc without its start", n, with(a, {{13, P, 0, 3}}), kBad + "дуга 13 неправильно подключена"},
        {"2: an arc without a type", n, with(a, {{13, 0, 1, 3}}),
         kBad + "дуге от \"Пункт 1\" до \"Пункт 3\" не назначен тип"},
        {"3: two starts", with(n, {{4, S, 4}}), with(a, {{13, P, 4, 2}}),
         kBad + "неверное количество исходных узлов (2). Должно быть 1."},
        {"3: no start", {{2, M, 2}, {3, F, 3}}, {{11, P, 2, 3}},
         kBad + "неверное количество исходных узлов (0). Должно быть 1."},
        {"3: two finishes", with(n, {{4, F, 4}}), with(a, {{13, P, 2, 4}}),
         kBad + "неверное количество конечных узлов (2). Должно быть 1."},
        {"3: no finish", {{1, S, 1}, {2, M, 2}}, {{10, P, 1, 2}},
         kBad + "неверное количество конечных узлов (0). Должно быть 1."},
        {"4: an arc leaves the finish", n, with(a, {{13, B, 3, 1}}), kBad + "у конечного узла имеются исходящие дуги."},
        {"5: two backward arcs leave a node", with(n, {{4, M, 4}}), with(a, {{13, P, 1, 4}, {14, P, 4, 3}, {15, B, 2, 4}}),
         kBad + "из узла 2 \"Пункт 2\" исходит более одной обратной дуги"},
        {"6: a forward cycle", with(n, {{4, M, 4}}), with(a, {{13, P, 2, 4}, {14, P, 4, 2}}),
         kBad + "существуют циклические пути по прямым дугам."},
        {"6: a backward cycle", {{1, S, 1}, {2, M, 2}, {4, M, 4}, {3, F, 3}},
         {{10, P, 1, 2}, {11, P, 2, 4}, {14, P, 4, 3}, {12, B, 2, 4}, {15, B, 4, 2}},
         kBad + "существуют циклические пути по обратным дугам."},
        {"7: a node without a forward way on", with(n, {{4, M, 4}}), with(a, {{13, P, 1, 4}, {14, B, 4, 1}}),
         kBad + "из узла 4 \"Пункт 4\" не исходит ни одной прямой дуги"},
        {"8: a backward chain ending at an intermediate point", {{1, S, 1}, {2, M, 2}, {4, M, 4}, {3, F, 3}},
         {{10, P, 1, 2}, {11, P, 2, 4}, {14, P, 4, 3}, {15, B, 4, 2}},
         kBad + "от узла 4 \"Пункт 4\" отсутствует путь к исходному узлу по обратным дугам."},
        {"8: backward chains to the start from every node", {{1, S, 1}, {2, M, 2}, {4, M, 4}, {3, F, 3}},
         {{10, P, 1, 2}, {11, P, 2, 4}, {14, P, 4, 3}, {12, B, 2, 1}, {15, B, 4, 2}}, ""},
        {"9: a forward and a backward arc to one neighbour", {{1, S, 1}, {2, M, 2}, {4, M, 4}, {3, F, 3}},
         {{10, P, 1, 2}, {11, P, 2, 4}, {14, P, 4, 3}, {12, B, 2, 4}, {15, B, 4, 1}},
         kBad + "существует более чем одна дуга от 2 \"Пункт 2\" к 4 \"Пункт 4\""},
        {"9: two forward arcs to one neighbour", n, with(a, {{13, P, 1, 2}}),
         kBad + "существует более чем одна дуга от 1 \"Пункт 1\" к 2 \"Пункт 2\""},
        // The rules' order decides which of two faults is told.
        {"two starts and a forward cycle: the start count", with(n, {{4, S, 4}, {5, M, 5}}),
         with(a, {{13, P, 4, 5}, {14, P, 5, 2}, {15, P, 2, 5}}),
         kBad + "неверное количество исходных узлов (2). Должно быть 1."},
        {"no point and no type: the point first", with(n, {{4, 0, 0}}), with(a, {{13, P, 2, 4}}),
         kBad + "у узла 4 не указан пункт согласования"},
    };
    for (const auto& c : cases) {
        // Adds the case's name to a failure reported in this pass of the loop. Without it, a wrong
        // verdict would not say which route it came from.
        SCOPED_TRACE(c.what);
        // A new route for each case, so nothing that one check leaves in the nodes or arcs can
        // reach the next.
        const std::unique_ptr<TNamedRoute> route = Make(c.nodes, c.arcs);
        EXPECT_EQ(Verdict(*route), c.message);
    }
}

// In a duplicate pair the node told is the end of the first arc that has a later twin.
TEST_F(RouteInMemory, TheDuplicateToldIsTheFirstArcWithALaterTwin) {
    // Arc 12 repeats 11 before arc 13 repeats 10, so a scan that stops at the first repetition
    // would name node 5. Looking from each arc for a later twin starts with arc 10 and names node
    // 4.
    const std::unique_ptr<TNamedRoute> route =
        Make({{1, S, 1}, {5, M, 5}, {4, M, 4}, {3, F, 3}},
             {{10, P, 1, 4}, {11, P, 1, 5}, {12, P, 1, 5}, {13, P, 1, 4}, {14, P, 4, 3}, {15, P, 5, 3}});
    // Node 1's arcs end in 4, 5, 5, 4: 4 is the first with a twin after it.
    EXPECT_EQ(Verdict(*route), kBad + "существует более чем одна дуга от 1 \"Пункт 1\" к 4 \"Пункт 4\"");
}

// 40 levels of two branches joined again: the walk enters every point once where a walk over every
// path would enter 2^40.
TEST_F(RouteInMemory, AWideDiamondIsWalkedOncePerNode) {
    std::vector<TNodeSpec> nodes = {{1, S, 1}};
    std::vector<TArcSpec> arcs;
    // Node ids go up from 1 and arc ids from 1000. After 40 levels id is 121 and arc is 1160,
    // which is 3 nodes and 4 arcs for each level.
    double id = 1, arc = 1000;
    double join = 1;
    for (int level = 1; level <= 40; ++level) {
        // The three initializers run from left to right, so the ids are certain. Level 1 gives
        // left 2, right 3 and next 4, with arcs 1 → 2, 1 → 3, 2 → 4 and 3 → 4.
        const double left = ++id, right = ++id, next = ++id;
        nodes.push_back({left, M, left});
        nodes.push_back({right, M, right});
        // Only the last join, node 121, is the finish. The earlier joins are intermediate points
        // from which the next level branches.
        nodes.push_back({next, level == 40 ? F : M, next});
        arcs.push_back({++arc, P, join, left});
        arcs.push_back({++arc, P, join, right});
        arcs.push_back({++arc, P, left, next});
        arcs.push_back({++arc, P, right, next});
        // The point where this level's branches meet is the start of the next level's branches,
        // which doubles the number of paths with each level.
        join = next;
    }
    const std::unique_ptr<TNamedRoute> route = Make(nodes, arcs);
    EXPECT_EQ(Verdict(*route), "");
    // With 121 nodes this is 119 visits. The exact count is checked because a walk that entered
    // joins twice would still give the right verdict, only later.
    EXPECT_EQ(route->FinishWalkVisits(), route->Nodes().Count() - 2) << "every point but the start and the finish once";

    // A dead end at the bottom of the last left branch is still found, with its own message.
    nodes.push_back({500, M, 500});
    // id still holds 121, the finish, so id - 2 is 119, the left branch of level 40.
    arcs.push_back({5000, P, id - 2, 500});
    // The backward arc leaves node 500 with a way out that is not a forward one. The check must
    // therefore look at the arc's type and not merely for some outgoing arc.
    arcs.push_back({5001, B, 500, 1});
    // Built from the extended lists as a second route. The first one has its own nodes and arcs
    // and is not affected.
    const std::unique_ptr<TNamedRoute> broken = Make(nodes, arcs);
    EXPECT_EQ(Verdict(*broken), kBad + "из узла 500 \"Пункт 500\" не исходит ни одной прямой дуги");
    // Only an upper bound, here 122, because the walk may end as soon as it meets the dead end.
    // How many points it has entered by then depends on the order of the branches.
    EXPECT_LE(broken->FinishWalkVisits(), broken->Nodes().Count());
}

// Nodes and arcs keep the order they were added in, whatever the hash table's buckets hold, and
// the arcs join their nodes' arrays in that order.
TEST_F(RouteInMemory, NodesAndArcsKeepTheirLoadOrder) {
    // Neither ascending nor descending, so a container that sorted by id would be noticed. The
    // first id becomes the start and the last the finish.
    const std::vector<double> ids = {1000, 3, 77, 2, 5000, 31, 62};
    std::vector<TNodeSpec> nodes = {{ids[0], S, 9}};
    // Stops one short of the end, because the last id is added as the finish below. The points are
    // 11 to 15, so they repeat neither the start's 9 nor the finish's 20.
    for (size_t i = 1; i + 1 < ids.size(); ++i) nodes.push_back({ids[i], M, 10 + static_cast<double>(i)});
    nodes.push_back({ids.back(), F, 20});
    std::vector<TArcSpec> arcs;
    const std::vector<double> arcIds = {900, 4, 61, 33, 8000, 32};
    // Arc i runs from node 1000 to ids[i + 1], so 900 ends in 3, 4 in 77 and 61 in 2. CheckRoute
    // is not called on this route, as its intermediate nodes have no arc out.
    for (size_t i = 0; i < arcIds.size(); ++i) arcs.push_back({arcIds[i], P, ids[0], ids[i + 1]});
    const std::unique_ptr<TNamedRoute> route = Make(nodes, arcs);

    std::vector<double> byForEach, byIndex, byHash;
    route->Nodes().ForEach([&](TRouteNode* node) { byForEach.push_back(node->ID()); });
    for (int i = 0; i < route->Nodes().Count(); ++i) byIndex.push_back(route->Nodes().GetNode(i)->ID());
    EXPECT_EQ(byForEach, ids);
    EXPECT_EQ(byIndex, ids);
    // The qualified name reaches the base table's own walk instead of the one called above. The
    // cast relies on the entries of this table being keyed by number.
    route->Nodes().kiv::THashTable::ForEach(
        [&](kiv::THashEntry* e) { byHash.push_back(static_cast<kiv::TNumberHashEntry*>(e)->Key()); });
    EXPECT_NE(byHash, ids) << "the fixture's buckets hold another order, so a walk of the buckets would show";

    std::vector<double> arcOrder, outgoing;
    route->Arcs().ForEach([&](TRouteArc* arc) { arcOrder.push_back(arc->ID()); });
    for (const TRouteArc* arc : route->Nodes().FindNode(1000)->OutgoingArcs()) outgoing.push_back(arc->ID());
    EXPECT_EQ(arcOrder, arcIds);
    EXPECT_EQ(outgoing, arcIds);
    // FindArc takes an id and GetArc a position. Arc 61 was added third and ends in ids[3], which
    // is 2, while position 4 is the fifth arc, 8000.
    EXPECT_EQ(route->Arcs().FindArc(61)->EndNode()->ID(), 2);
    EXPECT_EQ(route->Arcs().GetArc(4)->ID(), 8000);
    EXPECT_EQ(route->Arcs().FindArc(12345), nullptr);
}

TEST_F(RouteInMemory, LookupsByPointAndTheStartAndFinish) {
    const std::unique_ptr<TNamedRoute> route =
        Make({{1, S, 7}, {2, M, 8}, {3, M, 8}, {4, F, 9}},
             {{10, P, 1, 2}, {11, P, 1, 3}, {12, P, 2, 4}, {13, P, 3, 4}, {14, B, 2, 1}, {15, B, 3, 1}});
    // The order of the points asked for decides, not the order of the nodes. {5, 9, 7} finds
    // nothing for 5 and then node 4 for 9, although node 1 with point 7 was loaded earlier. An
    // empty list finds nothing.
    const struct {
        std::vector<double> points;
        double node;  // 0: none
    } cases[] = {{{8}, 2}, {{9}, 4}, {{5}, 0}, {{}, 0}, {{5, 9, 7}, 4}, {{7, 9}, 1}};
    for (const auto& c : cases) {
        TRouteNode* found = route->Nodes().FindNodeByPoint(c.points);
        // A null result is turned into 0, the table's mark for no node, so hits and misses go
        // through one comparison.
        EXPECT_EQ(found ? found->ID() : 0, c.node) << ::testing::PrintToString(c.points);
    }
    EXPECT_EQ(route->Nodes().FindNodeByPoint(8.0)->ID(), 2) << "the first in load order";
    EXPECT_EQ(route->Nodes().FindNodeByPoint(6.0), nullptr);
    ASSERT_TRUE(route->GetRouteStartNode());
    EXPECT_EQ(route->GetRouteStartNode()->ID(), 1);
    EXPECT_EQ(route->GetRouteFinishNode()->ID(), 4);
    // Node 4 is entered by the forward arcs 12 and 13. Node 1 is entered only by the backward arcs
    // 14 and 15, so its forward count is 0 while its list of ingoing arcs has 2.
    EXPECT_EQ(route->Nodes().FindNode(4)->CountPositiveIngoingArcs(), 2);
    EXPECT_EQ(route->Nodes().FindNode(1)->CountPositiveIngoingArcs(), 0);
    EXPECT_EQ(route->Nodes().FindNode(1)->IngoingArcs().size(), 2u);

    // A name is read once and kept.
    EXPECT_EQ(route->Nodes().FindNode(2)->AgreementPointName(), "Пункт 8");
    EXPECT_EQ(route->AgreementPointName(route->Nodes().FindNode(2)), "Пункт 8");
    // The name was asked for once through the node and once through the route. One read in total
    // shows that both ways share the kept value.
    EXPECT_EQ(route->nameReads, 1);

    // Without a start or finish the lookups return null and do not throw, so callers have to test
    // the result.
    const std::unique_ptr<TNamedRoute> none = Make({{2, M, 8}}, {});
    EXPECT_EQ(none->GetRouteStartNode(), nullptr);
    EXPECT_EQ(none->GetRouteFinishNode(), nullptr);
}

// An empty name is asked again at the next read.
TEST_F(RouteInMemory, AnEmptyPointNameIsReadAgain) {
    class TLateName : public TRoute {
    public:
        using TRoute::TRoute;
        int reads = 0;

    protected:
        // Calls 1 and 2 give an empty name and call 3 gives the real one.
        std::string ReadAgreementPointName(const TRouteNode&) override { return ++reads < 3 ? "" : "Юрист"; }
    } route(nullptr, nullptr, &settings);
    // The node is given this route's address, which is how its name request gets to the override
    // above.
    route.Nodes().Add(new TRouteNode(&route, &settings, 1, S, 2));
    TRouteNode* node = route.Nodes().GetNode(0);
    EXPECT_EQ(node->AgreementPointName(), "");
    EXPECT_EQ(node->AgreementPointName(), "");
    EXPECT_EQ(node->AgreementPointName(), "Юрист");
    EXPECT_EQ(node->AgreementPointName(), "Юрист");
    // Four requests but three reads: the two empty answers were not kept, the third was, and the
    // fourth request was served from it.
    EXPECT_EQ(route.reads, 3);
}

TEST_F(RouteInMemory, PassedMarksAreSetAndCleanedUp) {
    const std::unique_ptr<TNamedRoute> route = Make({{1, S, 1}, {2, M, 2}, {3, F, 3}}, {{10, P, 1, 2}, {11, P, 2, 3}});
    TRouteArc* first = route->Arcs().FindArc(10);
    TRouteArc* second = route->Arcs().FindArc(11);
    EXPECT_FALSE(first->IsPassed());
    EXPECT_FALSE(first->IsPassedModified());
    route->MarkArcPassed(77, first);
    EXPECT_TRUE(first->IsPassed());
    EXPECT_TRUE(first->IsPassedModified());
    EXPECT_FALSE(second->IsPassedModified());

    // Cleared so that the true value expected after the cleanup can only come from the cleanup
    // itself, not from MarkArcPassed.
    first->SetIsPassedModified(false);  // as saving does
    route->CleanupPassedArcs(77);
    EXPECT_FALSE(first->IsPassed());
    EXPECT_TRUE(first->IsPassedModified());
    EXPECT_FALSE(second->IsPassed());
    EXPECT_FALSE(second->IsPassedModified()) << "an arc that was not passed is left as it was";
}

}  // namespace
}  // namespace agreement
