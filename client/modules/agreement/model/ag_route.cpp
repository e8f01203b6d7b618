/*
 * Builds the graph of nodes and arcs that a document kind's agreement follows, checks that it can
 * be walked, and keeps the marks of the arcs a document has passed. TRoute::Load must come first:
 * it reads the nodes and settles the scheme time, and the arcs are later read for the same kind
 * and time and resolved against those nodes. That second read happens on the first request for
 * arcs, whether made to the route or to one of its nodes, so a plain getter can reach the tables
 * and throw. CheckRoute raises the first broken rule it meets, and its later steps rely on what
 * the earlier ones established. Passed marks live on the arcs in memory; nothing here writes them
 * back to a table.
 */
#include "modules/agreement/model/ag_route.h"

#include <QVariant>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "modules/agreement/model/ag_tableread.h"
#include "modules/agreement/model/ag_types.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace agreement {

using kiv::ComPtr;
using kiv::Exception;

namespace {

constexpr const char* kBadRoute = "ОШИБКА! Некорректный маршрут - ";

// IDs are held as doubles; "%.0f" prints them whole, so 12345678 comes out as 12345678, where
// std::to_string would append ".000000".
std::string Id(double id) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", id);
    return text;
}

// Never returns, so callers use a pointer straight after the check that would have called this.
[[noreturn]] void BadRoute(const std::string& what) { throw Exception(kBadRoute + what); }

// May read tables: the point's name is fetched on its first use, which is often while an error
// text is being built.
std::string Named(TRouteNode* node) { return "\"" + node->AgreementPointName() + "\""; }

// Whether the arcs of one type make a cycle: the nodes that no remaining arc enters are taken
// away one by one with their arcs (Kahn's order); an arc left over lies on a cycle.
bool HasCycle(TRouteNodes& nodes, TRouteArcs& arcs, double arcType) {
    // Nodes become list positions, so the counts and adjacency below are plain vectors.
    std::unordered_map<const TRouteNode*, int> index;
    for (int i = 0; i < nodes.Count(); ++i) index.emplace(nodes.GetNode(i), i);
    std::vector<int> ingoing(static_cast<size_t>(nodes.Count()), 0);
    std::vector<std::vector<int>> ends(static_cast<size_t>(nodes.Count()));
    int remaining = 0;
    for (int i = 0; i < arcs.Count(); ++i) {
        const TRouteArc* arc = arcs.GetArc(i);
        if (arc->ArcType() != arcType) continue;
        const auto from = index.find(arc->StartNode()), to = index.find(arc->EndNode());
        // An arc with a missing end, or an end outside the list, is left out of both the adjacency
        // and the count, so it cannot pass for a cycle.
        if (from == index.end() || to == index.end()) continue;
        ends[static_cast<size_t>(from->second)].push_back(to->second);
        ++ingoing[static_cast<size_t>(to->second)];
        ++remaining;
    }
    // With arcs A→B, B→C and C→B the ingoing counts are A 0, B 2, C 1 and remaining is 3. Taking A
    // away leaves B 1 and remaining 2; nothing else becomes free, so the two arcs between B and C
    // are reported as a cycle. The order of removal does not affect the answer, so a stack will
    // do.
    std::vector<int> free;
    for (int i = 0; i < nodes.Count(); ++i)
        if (ingoing[static_cast<size_t>(i)] == 0) free.push_back(i);
    while (!free.empty()) {
        const int node = free.back();
        free.pop_back();
        for (const int end : ends[static_cast<size_t>(node)]) {
            --remaining;
            if (--ingoing[static_cast<size_t>(end)] == 0) free.push_back(end);
        }
    }
    return remaining > 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TRouteNode::TRouteNode(TRoute* route, TAgreementSettings* settings, double id, double nodeType, double agreementPoint)
    : kiv::TNumberHashEntry(id),
      FRoute(route),
      FNodeType(nodeType),
      FAgreementPoint(agreementPoint),
      FSettings(settings) {}

// Arcs() is called for its side effect: the first call loads the route's arcs and fills the lists
// of its nodes. Without it a node of a freshly loaded route would look unconnected.
const TRouteArcsArr& TRouteNode::IngoingArcs() {
    FRoute->Arcs();
    return FIngoingArcs;
}

const TRouteArcsArr& TRouteNode::OutgoingArcs() {
    FRoute->Arcs();
    return FOutgoingArcs;
}

std::string TRouteNode::AgreementPointName() { return FRoute->AgreementPointName(this); }

// Each comparison adds 0 or 1, so arcs of other types are passed over.
int TRouteNode::CountPositiveIngoingArcs() {
    int count = 0;
    for (const TRouteArc* arc : IngoingArcs()) count += arc->ArcType() == FSettings->RouteArcs.PositiveArc.value;
    return count;
}

TRouteArc::TRouteArc(double id, double arcType, TRouteNode* startNode, TRouteNode* endNode)
    : kiv::TNumberHashEntry(id), FStartNode(startNode), FEndNode(endNode), FArcType(arcType) {}

// ---------------------------------------------------------------------------------------------

TRouteNode* TRouteNodes::FindNodeByPoint(double agreementPoint) const {
    for (TRouteNode* node : FList)
        if (node->AgreementPoint() == agreementPoint) return node;
    return nullptr;
}

// The order of the points decides, not that of the nodes: for points {7, 5} the node at 7 is
// returned even when the node at 5 stands earlier in the route.
TRouteNode* TRouteNodes::FindNodeByPoint(const std::vector<double>& agreementPoints) const {
    for (const double point : agreementPoints)
        if (TRouteNode* node = FindNodeByPoint(point)) return node;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

TRoute::TRoute(QObject* owner, kiv::IKivoraKernel* kernel, TAgreementSettings* settings)
    : QObject(owner), FKernel(kernel), FSettings(settings), FNodes(std::make_unique<TRouteNodes>()) {}

TRoute::~TRoute() = default;

// Thrown as its own exception type, unlike BadRoute's, so a kind without a route can be told apart
// from a route that is wrong.
void TRoute::MissingRoute() const {
    throw TAgreementNonFatalException("Не найден маршрут для вида документа " + Id(FDocumentKind));
}

// Fills the node list only; the kind and SchemeCTime are kept because LoadArcs needs both later.
void TRoute::Load(double documentKind, double existenceTime) {
    FDocumentKind = documentKind;
    FExistenceTime = existenceTime;
    SchemeCTime = 0;
    // A nonzero time is first turned into the creation time of the scheme valid then, and nodes
    // and arcs are both read as of that moment, so they belong to one scheme. With a time of 0, or
    // when no scheme is found, SchemeCTime stays 0.
    if (existenceTime != 0) {
        const TSchemes& schemes = FSettings->Schemes;
        TAgreementTableRead read(FKernel.Get(), FSettings, schemes.Table.value);
        read.ValidAt(schemes.DocKindField.value, schemes.CTimeField.value, schemes.DTimeField.value, documentKind,
                     existenceTime, false);
        read.Open();
        double created = 0;
        if (read.Next()) {
            read.RecordId();
            if (read.Number(schemes.CTimeField.value, created)) SchemeCTime = created;
        }
    }

    const TAgreementRouteNodes& points = FSettings->RouteNodes;
    TAgreementTableRead read(FKernel.Get(), FSettings, points.Table.value);
    read.ValidAt(points.DocKindField.value, points.CTimeField.value, points.DTimeField.value, documentKind, SchemeCTime,
                 true);
    read.Open();
    bool any = false;
    while (read.Next()) {
        any = true;
        const double id = read.RecordId();
        double type = 0, point = 0, subjects = 0;
        if (!read.Number(points.TypeField.value, type) || type <= 0)
            throw Exception("Пустое поле типа узла " + Id(id));
        if (!read.Number(points.TokenField.value, point) || point <= 0)
            throw Exception("Пустое поле пункта согласования " + Id(id));
        auto node = std::make_unique<TRouteNode>(this, FSettings, id, type, point);
        // The result is not checked, unlike those of type and point: a node without a subjects
        // configuration is accepted with 0.
        read.Number(points.SubjectsConfigurationField.value, subjects);
        node->SetSubjectsConfigurationSearch(subjects);
        // Ownership is given up only here, so a throw in the steps above still frees the node.
        FNodes->Add(node.release());
    }
    if (!any) MissingRoute();
}

// Only a successful load fills the cache; after a failed one the next call reads again.
TRouteArcs& TRoute::Arcs() {
    if (!FArcsCache) LoadArcs();
    return *FArcsCache;
}

void TRoute::LoadArcs() {
    const TAgreementRouteArcs& fields = FSettings->RouteArcs;
    TAgreementTableRead read(FKernel.Get(), FSettings, fields.Table.value);
    read.ValidAt(fields.DocKindField.value, fields.CTimeField.value, fields.DTimeField.value, FDocumentKind,
                 SchemeCTime, true);
    read.Open();
    // Collected aside and handed to SetArcs only when every record has passed. A throw half way
    // leaves the cache empty and the nodes' lists untouched, so a repeated load does not add arcs
    // twice.
    auto arcs = std::make_unique<TRouteArcs>();
    while (read.Next()) {
        const double id = read.RecordId();
        double type = 0, start = 0, end = 0;
        if (!read.Number(fields.TypeField.value, type)) BadRoute("не значен тип дуги " + Id(id));
        if (!read.Number(fields.StartNodeField.value, start))
            BadRoute("не назначен исходный узел для дуги " + Id(id));
        if (!read.Number(fields.EndNodeField.value, end)) BadRoute("не назначен конечный узел для дуги " + Id(id));
        // Ends are looked up among the nodes Load has read, so an arc pointing to a node outside
        // them fails the whole load.
        TRouteNode* startNode = FNodes->FindNode(start);
        if (!startNode) BadRoute("отсутствует узел " + Id(start) + ", начальный для дуги " + Id(id));
        TRouteNode* endNode = FNodes->FindNode(end);
        if (!endNode) BadRoute("отсутствует узел " + Id(end) + ", конечный для дуги " + Id(id));
        arcs->Add(new TRouteArc(id, type, startNode, endNode));
    }
    // Nodes without a single arc count as no route at all, just as an empty node list does in
    // Load.
    if (arcs->Count() == 0) MissingRoute();
    SetArcs(std::move(arcs));
}

// Takes ownership of the arcs and hangs each on its two nodes, in the container's order, which
// CheckRoute's walks then follow. The lists are appended to and not cleared, so the nodes must not
// have arcs yet. An arc lacking an end is still taken; CheckRoute refuses it.
void TRoute::SetArcs(std::unique_ptr<TRouteArcs> arcs) {
    FArcsCache = std::move(arcs);
    FArcsCache->ForEach([](TRouteArc* arc) {
        if (arc->StartNode()) arc->StartNode()->FOutgoingArcs.push_back(arc);
        if (arc->EndNode()) arc->EndNode()->FIngoingArcs.push_back(arc);
    });
}

// The first node of the start type is remembered. A failed search is not, so nodes added later can
// still be found.
TRouteNode* TRoute::GetRouteStartNode() {
    if (!FRouteStartNode) {
        const double start = FSettings->RouteNodes.StartNode.value;
        for (int i = 0; i < FNodes->Count() && !FRouteStartNode; ++i)
            if (FNodes->GetNode(i)->NodeType() == start) FRouteStartNode = FNodes->GetNode(i);
    }
    return FRouteStartNode;
}

TRouteNode* TRoute::GetRouteFinishNode() {
    const double finish = FSettings->RouteNodes.FinishNode.value;
    for (int i = 0; i < FNodes->Count(); ++i)
        if (FNodes->GetNode(i)->NodeType() == finish) return FNodes->GetNode(i);
    return nullptr;
}

// The order of the steps matters: the second makes the arcs' ends safe to dereference, the fifth
// leaves at most one backward arc to follow, and the sixth guarantees that the walks of the
// seventh and eighth end.
void TRoute::CheckRoute() {
    const double startType = FSettings->RouteNodes.StartNode.value;
    const double finishType = FSettings->RouteNodes.FinishNode.value;
    const double forward = FSettings->RouteArcs.PositiveArc.value;
    const double backward = FSettings->RouteArcs.NegativeArc.value;
    TRouteNodes& nodes = *FNodes;
    TRouteArcs& arcs = Arcs();
    FFinishWalkVisits = 0;

    // 1. Every node has its point and type and is joined to something.
    for (int i = 0; i < nodes.Count(); ++i) {
        TRouteNode* node = nodes.GetNode(i);
        if (node->AgreementPoint() == 0) BadRoute("у узла " + Id(node->ID()) + " не указан пункт согласования");
        if (node->NodeType() == 0) BadRoute("у узла " + Id(node->ID()) + " " + Named(node) + " не указан тип");
        if (node->IngoingArcs().empty() && node->OutgoingArcs().empty())
            BadRoute("узел " + Id(node->ID()) + " " + Named(node) + " ни к чему не подключен");
    }
    // 2. Every arc joins two nodes and has its type.
    for (int i = 0; i < arcs.Count(); ++i) {
        TRouteArc* arc = arcs.GetArc(i);
        // Must precede the type check, whose message names both ends.
        if (!arc->StartNode() || !arc->EndNode()) BadRoute("дуга " + Id(arc->ID()) + " неправильно подключена");
        if (arc->ArcType() == 0)
            BadRoute("дуге от " + Named(arc->StartNode()) + " до " + Named(arc->EndNode()) + " не назначен тип");
    }
    // 3. One start and one finish.
    int starts = 0, finishes = 0;
    for (int i = 0; i < nodes.Count(); ++i) {
        const double type = nodes.GetNode(i)->NodeType();
        if (type == startType)
            ++starts;
        else if (type == finishType)
            ++finishes;
    }
    if (starts != 1)
        BadRoute("неверное количество исходных узлов (" + std::to_string(starts) + "). Должно быть 1.");
    if (finishes != 1)
        BadRoute("неверное количество конечных узлов (" + std::to_string(finishes) + "). Должно быть 1.");
    // 4. Nothing leaves the finish.
    TRouteNode* finish = GetRouteFinishNode();
    KIV_ASSERT_MSG(finish, "TRoute.CheckRoute: no finish node after the count");
    if (!finish->OutgoingArcs().empty()) BadRoute("у конечного узла имеются исходящие дуги.");
    // 5. At most one backward arc leaves a node.
    const auto backwardOf = [&](TRouteNode* node) -> TRouteArc* {
        // Returns the first match, which is the only one once the loop below has passed.
        for (TRouteArc* arc : node->OutgoingArcs())
            if (arc->ArcType() == backward) return arc;
        return nullptr;
    };
    for (int i = 0; i < nodes.Count(); ++i) {
        TRouteNode* node = nodes.GetNode(i);
        int count = 0;
        for (const TRouteArc* arc : node->OutgoingArcs()) count += arc->ArcType() == backward;
        if (count >= 2) BadRoute("из узла " + Id(node->ID()) + " " + Named(node) + " исходит более одной обратной дуги");
    }
    // 6. No cycle along the arcs of one type.
    if (HasCycle(nodes, arcs, forward)) BadRoute("существуют циклические пути по прямым дугам.");
    if (HasCycle(nodes, arcs, backward)) BadRoute("существуют циклические пути по обратным дугам.");
    // 7. The finish is reached along forward arcs from everywhere the start leads. The walk goes
    // depth first in arc order and stops at the first failure; a node once shown to reach the
    // finish is not walked again, which gives the first failure of the walk over every path.
    TRouteNode* start = GetRouteStartNode();
    if (!start) BadRoute("отсутствует начальный узел.");
    {
        // Nodes whose forward arcs have all been followed successfully. With start→A, start→B,
        // A→C, B→C and C→finish, the walk enters A, C and B; on reaching C again from B it finds
        // it here, so FFinishWalkVisits ends at 3 and not 4.
        std::unordered_set<const TRouteNode*> reaches;
        // One level of the walk: the node and the position of its outgoing arc to try next. An
        // explicit stack replaces recursion, so a long route does not deepen the call stack.
        struct TStep {
            TRouteNode* node;
            size_t next;
        };
        std::vector<TStep> path;
        // Decides whether a node needs walking: the finish and nodes already proven do not, a node
        // without a forward arc fails the route, and any other is put on the path.
        const auto enter = [&](TRouteNode* node) {
            if (node->NodeType() == finishType || reaches.count(node)) return;
            if (node->NodeType() == startType) BadRoute("не из всех узлов доступен конечный узел по прямым дугам.");
            ++FFinishWalkVisits;
            bool any = false;
            for (const TRouteArc* arc : node->OutgoingArcs()) any = any || arc->ArcType() == forward;
            if (!any)
                BadRoute("из узла " + Id(node->ID()) + " " + Named(node) + " не исходит ни одной прямой дуги");
            path.push_back({node, 0});
        };
        for (const TRouteArc* arc : start->OutgoingArcs()) {
            if (arc->ArcType() != forward) continue;
            enter(arc->EndNode());
            while (!path.empty()) {
                TStep& step = path.back();
                const TRouteArcsArr& out = step.node->OutgoingArcs();
                while (step.next < out.size() && out[step.next]->ArcType() != forward) ++step.next;
                if (step.next == out.size()) {
                    // With no forward cycles and no dead ends, every branch below this node has
                    // ended at the finish, so it counts as proven.
                    reaches.insert(step.node);
                    path.pop_back();
                    continue;
                }
                // The position is advanced before enter, which may push to path and so invalidate
                // the step reference; step must not be used after that call.
                TRouteNode* next = out[step.next++]->EndNode();
                enter(next);
            }
        }
    }
    // 8. Backward arcs lead back to the start from every node that has one.
    {
        // Nodes known to lead back to the start. With backward arcs A→start, B→A and C→B, checked
        // in that order, B's walk adds A, and C's walk goes through B and stops at A.
        std::unordered_set<const TRouteNode*> reaches;
        for (int i = 0; i < nodes.Count(); ++i) {
            TRouteNode* node = nodes.GetNode(i);
            for (const TRouteArc* arc : node->OutgoingArcs()) {
                if (arc->ArcType() != backward) continue;
                std::vector<const TRouteNode*> chain;
                TRouteNode* at = arc->EndNode();
                while (at->NodeType() != startType && !reaches.count(at)) {
                    chain.push_back(at);
                    const TRouteArc* back = backwardOf(at);
                    // The message names the node the walk began from, not the one where the chain
                    // breaks.
                    if (!back)
                        BadRoute("от узла " + Id(node->ID()) + " " + Named(node) +
                                 " отсутствует путь к исходному узлу по обратным дугам.");
                    at = back->EndNode();
                }
                // The whole chain is proven at once, since it ended at the start or at a node
                // already proven.
                reaches.insert(chain.begin(), chain.end());
            }
        }
    }
    // 9. At most one arc from a node to another.
    for (int i = 0; i < nodes.Count(); ++i) {
        TRouteNode* node = nodes.GetNode(i);
        std::unordered_map<const TRouteNode*, int> count;
        // Type is not considered: a forward and a backward arc from A to B break the rule, while
        // A→B together with B→A do not, as each node counts its own outgoing arcs.
        for (const TRouteArc* arc : node->OutgoingArcs()) ++count[arc->EndNode()];
        // Goes through the arcs again rather than the map, whose order is unspecified, so the pair
        // reported is the first in arc order.
        for (const TRouteArc* arc : node->OutgoingArcs()) {
            if (count[arc->EndNode()] < 2) continue;
            TRouteNode* end = arc->EndNode();
            BadRoute("существует более чем одна дуга от " + Id(node->ID()) + " " + Named(node) + " к " + Id(end->ID()) +
                     " " + Named(end));
        }
    }
}

// Changes only the arc's state; the modified flag is what tells a later save that the mark has to
// be written.
void TRoute::MarkArcPassed(double, TRouteArc* arc) {
    arc->SetIsPassed(true);
    arc->SetIsPassedModified(true);
}

void TRoute::CleanupPassedArcs(double) {
    Arcs().ForEach([](TRouteArc* arc) {
        // Arcs that are not passed are skipped so that they are not flagged as modified and a save
        // has nothing to do for them.
        if (!arc->IsPassed()) return;
        arc->SetIsPassed(false);
        arc->SetIsPassedModified(true);
    });
}

// Sets marks from the document's records without flagging them modified, since they already match
// the table. The record's ID is kept with the arc.
void TRoute::LoadPassedArcs(double documentId) {
    TRouteArcs& arcs = Arcs();
    const TAgreementPassedRouteArcs& fields = FSettings->PassedArcs;
    TAgreementTableRead read(FKernel.Get(), FSettings, fields.Table.value);
    read.Condition(fields.DocumentField.value, kiv::cndEqual, documentId);
    read.Open();
    while (read.Next()) {
        const double id = read.RecordId();
        double arcId = 0;
        if (!read.Number(fields.RouteArcField.value, arcId))
            throw Exception("ОШИБКА! Пометка о прохождении дуги с пустой ссылкой на дугу");
        // A mark for an arc that is not in this route is ignored, while a mark with no arc
        // reference at all fails above.
        if (TRouteArc* arc = arcs.FindArc(arcId)) {
            arc->SetIsPassed(true);
            arc->SetPassedRecID(id);
        }
    }
}

// The name is kept in the node after the first read. An empty result is not distinguished from an
// unread one, so it is looked up again on the next call.
std::string TRoute::AgreementPointName(TRouteNode* node) {
    if (node->FAgreementPointName.empty()) node->FAgreementPointName = ReadAgreementPointName(*node);
    return node->FAgreementPointName;
}

// The node table's metadata tells which directory the point field refers to and which of its
// fields holds the text; the point's record is then found there by key. Missing metadata, a field
// that refers to no directory or an absent record gives an empty name instead of an error, so a
// message that quotes the name can still be built.
std::string TRoute::ReadAgreementPointName(const TRouteNode& node) {
    const ComPtr<kiv::ITableFactory> tables = kiv::GetKernelComponent<kiv::ITableFactory>(FKernel.Get(), "table_metadata");
    if (!tables) return {};
    ComPtr<kiv::ITableMetadata> metadata;
    tables->GetTableMetadata(metadata.Put(), FSettings->RouteNodes.Table.value);
    kiv::TFieldDescriptor token;
    if (!metadata || !metadata->GetFieldByID(FSettings->RouteNodes.TokenField.value, token) || token.DirectoryID == 0)
        return {};
    TAgreementTableRead read(FKernel.Get(), FSettings, token.DirectoryID);
    read.Condition(TAgreementTableRead::kKeyField, kiv::cndEqual, node.AgreementPoint());
    read.Open();
    return read.Next() ? read.Text(token.ReferenceFieldID) : std::string();
}

}  // namespace agreement
