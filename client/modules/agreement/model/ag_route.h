// The agreement route of one document kind: its points (nodes) and the forward and backward arcs
// between them, read from the route tables the settings name as the route was when the scheme of a
// moment was made, with the checks a route must pass and the arcs a document has already passed.
//
// Every table is read the same way: a find generator of the kernel's "datamodel" writes the
// search, the session's search conditions load it and a table reader of the session reads it in
// the agreement datamodel. What the server sends is outside input: an empty key, a failed read or
// a missing component is an exception with its text, never an assertion. Nodes and arcs are kept
// in load order (the reader's order) beside their hash tables, so every ordered operation and
// every check gives the same result whatever the hash tables' layout. GUI thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/collections/HashTables.h"
#include "rtl/tools/errors/Bugs.h"

namespace agreement {

class TAgreementSettings;
class TRoute;
class TRouteArc;

using TRouteArcsArr = std::vector<TRouteArc*>;

// A route point; its key is the point record's id.
class TRouteNode : public kiv::TNumberHashEntry {
public:
    TRouteNode(TRoute* route, TAgreementSettings* settings, double id, double nodeType, double agreementPoint);

    double ID() const noexcept { return Key(); }
    double NodeType() const noexcept { return FNodeType; }
    double AgreementPoint() const noexcept { return FAgreementPoint; }
    // The first read of either array loads the route's arcs.
    const TRouteArcsArr& IngoingArcs();
    const TRouteArcsArr& OutgoingArcs();
    // The point's name, read on first use; an empty name is read again on the next use.
    std::string AgreementPointName();
    // The point record's subjects-configuration value (0 when empty or not configured).
    double SubjectsConfigurationSearch() const noexcept { return FSubjectsConfigurationSearch; }
    void SetSubjectsConfigurationSearch(double value) noexcept { FSubjectsConfigurationSearch = value; }
    // The ingoing arcs of the settings' forward type.
    int CountPositiveIngoingArcs();

private:
    friend class TRoute;
    TRoute* FRoute;
    double FNodeType;
    double FAgreementPoint;
    TRouteArcsArr FIngoingArcs, FOutgoingArcs;
    TAgreementSettings* FSettings;
    std::string FAgreementPointName;
    double FSubjectsConfigurationSearch = 0;
};

// A route arc; its key is the arc record's id.
class TRouteArc : public kiv::TNumberHashEntry {
public:
    TRouteArc(double id, double arcType, TRouteNode* startNode, TRouteNode* endNode);

    double ID() const noexcept { return Key(); }
    double ArcType() const noexcept { return FArcType; }
    TRouteNode* StartNode() const noexcept { return FStartNode; }
    TRouteNode* EndNode() const noexcept { return FEndNode; }
    bool IsPassed() const noexcept { return FIsPassed; }
    void SetIsPassed(bool value) noexcept { FIsPassed = value; }
    // The passed mark changed since it was last saved.
    bool IsPassedModified() const noexcept { return FIsPassedModified; }
    void SetIsPassedModified(bool value) noexcept { FIsPassedModified = value; }
    // The passed-arcs record that stores the mark; 0 when none.
    double PassedRecID() const noexcept { return FPassedRecID; }
    void SetPassedRecID(double value) noexcept { FPassedRecID = value; }

private:
    TRouteNode* FStartNode;
    TRouteNode* FEndNode;
    double FArcType;
    bool FIsPassed = false;
    bool FIsPassedModified = false;
    double FPassedRecID = 0;
};

// Entries by id, owned by the hash table, and in load order in a list that does not own them.
template <class TEntry>
class TLoadOrderedTable : public kiv::TNumberHashTable {
public:
    int Count() const noexcept { return static_cast<int>(FList.size()); }
    // Every entry in load order.
    void ForEach(const std::function<void(TEntry*)>& proc) const {
        for (TEntry* entry : FList) proc(entry);
    }

protected:
    // Takes ownership; the entry must not be nil.
    void AddEntry(TEntry* entry) {
        KIV_ASSERT_MSG(entry, "TRouteNodes/TRouteArcs.Add: no entry");
        kiv::TNumberHashTable::Add(entry);
        FList.push_back(entry);
    }
    TEntry* FindEntry(double id) { return static_cast<TEntry*>(Find(id)); }
    TEntry* Entry(int index) const { return FList.at(static_cast<size_t>(index)); }

    std::vector<TEntry*> FList;
};

// Route points.
class TRouteNodes : public TLoadOrderedTable<TRouteNode> {
public:
    void Add(TRouteNode* node) { AddEntry(node); }
    TRouteNode* FindNode(double id) { return FindEntry(id); }
    // By load order.
    TRouteNode* GetNode(int index) const { return Entry(index); }
    // The first node in load order of that agreement point; nil when none.
    TRouteNode* FindNodeByPoint(double agreementPoint) const;
    // The points tried in their order: the first node found; nil for no points or no match.
    TRouteNode* FindNodeByPoint(const std::vector<double>& agreementPoints) const;
};

// Route arcs.
class TRouteArcs : public TLoadOrderedTable<TRouteArc> {
public:
    void Add(TRouteArc* arc) { AddEntry(arc); }
    TRouteArc* FindArc(double id) { return FindEntry(id); }
    TRouteArc* GetArc(int index) const { return Entry(index); }
};

class TRoute : public QObject {
public:
    TRoute(QObject* owner, kiv::IKivoraKernel* kernel, TAgreementSettings* settings);
    ~TRoute() override;

    // The points of the kind as the scheme valid at existenceTime made them (0: the points in
    // force now); the arcs follow on first use. Fails with the first empty type or point, and with
    // TAgreementNonFatalException when the kind has no point.
    void Load(double documentKind, double existenceTime);
    TRouteNodes& Nodes() noexcept { return *FNodes; }
    // Loaded on first use: fails with the first arc that does not fit the points, and with
    // TAgreementNonFatalException when the kind has no arc; a failed load is tried again on the
    // next use.
    TRouteArcs& Arcs();
    // Takes arcs made elsewhere as the route's, as loading them does: each is appended, in their
    // load order, to its start node's outgoing and its end node's ingoing arcs.
    void SetArcs(std::unique_ptr<TRouteArcs> arcs);
    double DocumentKind() const noexcept { return FDocumentKind; }
    double ExistenceTime() const noexcept { return FExistenceTime; }
    // The creation time of the scheme the route was taken from; 0 when none.
    double SchemeCTime = 0;

    // The first node in load order of the start type, kept once found; nil when none.
    TRouteNode* GetRouteStartNode();
    // The first node in load order of the finish type; nil when none.
    TRouteNode* GetRouteFinishNode();
    // Fails with the message of the first rule the route breaks.
    void CheckRoute();
    // The nodes the last CheckRoute's walk to the finish entered (each at most once).
    int FinishWalkVisits() const noexcept { return FFinishWalkVisits; }

    // documentId is not used: the marks are the route's.
    void MarkArcPassed(double documentId, TRouteArc* arc);
    void CleanupPassedArcs(double documentId);
    // Marks the arcs of the route that the document's passed-arcs records name; records of arcs
    // outside the route (another version's) are ignored.
    void LoadPassedArcs(double documentId);
    // The name shown for the node's point, cached in the node once not empty.
    std::string AgreementPointName(TRouteNode* node);

protected:
    // The point's name from its directory, through "table_metadata"; empty when the component,
    // the table or the field is missing or the point has no record.
    virtual std::string ReadAgreementPointName(const TRouteNode& node);

private:
    void LoadArcs();
    [[noreturn]] void MissingRoute() const;

    kiv::ComPtr<kiv::IKivoraKernel> FKernel;
    TAgreementSettings* FSettings;
    double FDocumentKind = 0;
    double FExistenceTime = 0;
    std::unique_ptr<TRouteNodes> FNodes;
    std::unique_ptr<TRouteArcs> FArcsCache;
    TRouteNode* FRouteStartNode = nullptr;
    int FFinishWalkVisits = 0;
};

}  // namespace agreement
