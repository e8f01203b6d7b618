// The subjects of a document under agreement: the records of the application's tables that the
// route's points agree or disagree with, as a tree, with their agreement computed from their
// history entries and spread through the tree when a point decides. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "modules/agreement/model/ag_history.h"
#include "modules/agreement/model/ag_types.h"
#include "rtl/tools/collections/HashTables.h"

namespace kiv {
class IDatamodel;
class IDbTableWriter;
class IKivoraKernel;
}  // namespace kiv

namespace agreement {

class TAgreementSubjectsHash;
class TRoute;

// What the subjects ask of the document they belong to; the document engine answers it.
class TSubjectsDocument {
public:
    virtual ~TSubjectsDocument() = default;
    // The journal record's id; 0 before the first save.
    virtual double ID() const = 0;
    virtual int32_t CurIteration() const = 0;
    // Strict rules: a subject without a decision counts as disagreed.
    virtual bool StrictRules() const = 0;
    // The node id of the user acting now.
    virtual double CurrentActor() = 0;
    // The date and time a change made now records.
    virtual double Now() = 0;
    virtual void NotifyAgreementChanged(TAgreementSubject* subject, double contragent) = 0;
    // The datamodel whose transaction the document's writes join; nil when none.
    virtual kiv::IDatamodel* Datamodel() = 0;
    // The route and subjects the document's history records name; nil before they are loaded.
    virtual TRoute* Route() = 0;
    virtual TAgreementSubjectsHash* Subjects() = 0;
};

class TAgreementSubject : public kiv::TNumberHashEntry {
public:
    TAgreementSubject(TAgreementSettings* settings, kiv::IKivoraKernel* kernel, TAgreementSubjectsHash* table);

    // The subjects-table record's id; 0 for a subject not yet saved. Setting it files the subject
    // again in its table under the new id.
    double ID() const noexcept { return Key(); }
    void SetID(double value);
    bool IsActive() const noexcept { return !FIsIgnored && !FIsDeleted; }
    TSubjectsDocument* Document() const noexcept { return FDocument; }
    void SetDocument(TSubjectsDocument* value);
    double TableID() const noexcept { return FTableID; }
    void SetTableID(double value);
    double RecordID() const noexcept { return FRecordID; }
    void SetRecordID(double value);
    TAgreementSubject* Parent() const noexcept { return FParent; }
    void SetParent(TAgreementSubject* value);
    bool IsIgnored() const noexcept { return FIsIgnored; }
    void SetIsIgnored(bool value);
    bool IsDeleted() const noexcept { return FIsDeleted; }
    // Passed to every child, recursively.
    void SetIsDeleted(bool value);
    bool IsModified() const noexcept { return FIsModified; }
    void SetIsModified(bool value) noexcept { FIsModified = value; }
    bool AgreesUp() const noexcept { return FAgreesUp; }
    void SetAgreesUp(bool value) noexcept { FAgreesUp = value; }
    bool AgreesDown() const noexcept { return FAgreesDown; }
    void SetAgreesDown(bool value) noexcept { FAgreesDown = value; }
    bool NeedsConsideration() const noexcept { return FNeedsConsideration; }
    void SetNeedsConsideration(bool value) noexcept { FNeedsConsideration = value; }
    // The parent's id as read; linking gives the parent.
    double ParentID() const noexcept { return FParentID; }
    void SetParentID(double value) noexcept { FParentID = value; }

    TSubjectHistory& History() noexcept { return FHistory; }
    const TSubjectHistory& History() const noexcept { return FHistory; }
    const std::vector<TAgreementSubject*>& Children() const noexcept { return FChildren; }
    void AddChild(TAgreementSubject* child) { FChildren.push_back(child); }

    // The agreement in iteration I over every point and contragent: a disagreement of I outweighs
    // agreements; without a decision in I the newest earlier decision counts (a contragent's as a
    // point's); with strict rules no decision is a disagreement.
    TAgreementStatus GetAgreed(int32_t I) const;
    // The point's own newest decision, earlier iterations included.
    TAgreementStatus GetAgreed(int32_t I, const TRouteNode* node) const;
    // The contragent's decision at the point in iteration I only.
    TAgreementStatus GetAgreed(int32_t I, const TRouteNode* node, double contragent) const;

    std::string GetComment(int32_t I, const TRouteNode* node) const;
    std::vector<uint8_t> GetCommentRaw(int32_t I, const TRouteNode* node) const;
    TCommentFilesArr GetCommentFiles(int32_t I, const TRouteNode* node) const;
    std::string GetContragentComment(int32_t I, const TRouteNode* node, double contragent) const;
    std::vector<uint8_t> GetContragentCommentRaw(int32_t I, const TRouteNode* node, double contragent) const;
    bool HasComment(int32_t I) const;
    bool ChildrenHaveComments(int32_t I) const;
    // Over the document's current iteration and the one before; I is not used.
    bool HasUnconsideredComment(int32_t I) const;
    bool IsCommentRequired(int32_t I, const TRouteNode* node, double contragent) const;
    bool IsCommentRequired(int32_t I, const TRouteNode* node) const;
    bool NeedsRepeatedAgreement(const TRouteNode* node, int32_t I);
    // The newest change of the agreed record or of the subject's own record, from the audit
    // table through the table's reader; 0 when none. Read once and kept until UpdateLastMTimes.
    double LastMTime();
    void DropLastMTime() noexcept { FLastMTime = -1; }
    // LastMTime after T, here or below.
    bool IsModifiedSince(double T);

    // The point's decision, spread down and up by the subject's flags.
    void SetAgreed(bool agreed, TRouteNode* node);
    void SetAgreed(bool agreed, TRouteNode* node, double contragent);
    // A remark without a decision is a disagreement.
    void SetComment(const std::string& comment, const std::vector<uint8_t>& commentRaw, TRouteNode* node);
    void SetContragentComment(const std::string& comment, const std::vector<uint8_t>& commentRaw, TRouteNode* node,
                              double contragent);
    void SetCommentFiles(const TCommentFilesArr& files, TRouteNode* node);

    // Writes the subject's record when it is modified (appending it, and taking its new id, when it
    // has none), then its children's the same way, so that a parent has its id before its
    // children name it.
    void StoreRecord(kiv::IDbTableWriter* writer);

private:
    // Takes value into field when it differs, marking the subject modified.
    template <class T>
    void Take(T& field, const T& value) {
        if (field == value) return;
        field = value;
        FIsModified = true;
    }
    // The current iteration's entry of the node and contragent, stamped now by the actor.
    TSubjectHistoryEntry* StampedEntry(TRouteNode* node, double contragent);
    // Each ancestor recomputed from its children's decisions at the node.
    void SpreadUp(TRouteNode* node);
    TSubjectsDocument& Doc() const;

    TAgreementSubjectsHash* FTable;
    kiv::IKivoraKernel* FKernel;
    TAgreementSettings* FSettings;
    TSubjectsDocument* FDocument = nullptr;
    double FTableID = 0;
    double FRecordID = 0;
    TAgreementSubject* FParent = nullptr;
    bool FIsIgnored = false;
    bool FIsDeleted = false;
    double FLastMTime = -1;
    bool FAgreesDown = false;
    bool FAgreesUp = false;
    bool FNeedsConsideration = false;
    bool FIsModified = false;
    double FParentID = 0;
    TSubjectHistory FHistory;
    std::vector<TAgreementSubject*> FChildren;
};

using TSubjectProc = std::function<bool(TAgreementSubject*)>;

// The document's subjects, owned, keyed by id.
class TAgreementSubjectsHash : public kiv::TNumberHashTable {
public:
    TAgreementSubjectsHash(TAgreementSettings* settings, kiv::IKivoraKernel* kernel, TSubjectsDocument* document);

    // The document's subjects from the subjects table, each linked to its parent.
    void Load();
    // Subjects whose agreed record is no longer in its table are marked deleted and logged.
    void CheckPhantoms();

    TAgreementSettings* Settings() const noexcept { return FSettings; }
    TSubjectsDocument* Document() const noexcept { return FDocument; }
    // Takes ownership.
    void Add(TAgreementSubject* subject) { kiv::TNumberHashTable::Add(subject); }

    // The subject of that id, deleted or not; nil when none.
    TAgreementSubject* FindSubject(double key);
    // The subject that is not deleted of that record (of any table for table id 0); fails when a
    // second one is met after one with an id.
    TAgreementSubject* FindSubject(double tableId, double recordId);
    // The subject and its subtree marked deleted; nil does nothing.
    void DeleteSubject(TAgreementSubject* subject);

    // The subjects that are not deleted, or all, in hash order, to the end whatever proc answers.
    // The walk goes over the subjects as they were when it began, so proc may file one again.
    void ForEach(const TSubjectProc& proc) const;
    void ForEachEvenDeleted(const TSubjectProc& proc) const;
    // The subject, then its children in order, recursively; a subject the action answers true for
    // is not descended into.
    void WalkSubjectsDown(TAgreementSubject* subject, const TSubjectProc& action);
    // The subject, then each ancestor up to the root, until the action answers true.
    void WalkSubjectsUp(TAgreementSubject* subject, const TSubjectProc& action);

    // Over the subjects that are not deleted, for the document's current iteration.
    bool HasDisagreedSubjects();
    bool HasDisagreedSubjects2();
    // No subject that is not deleted is disagreed at the node in iteration I.
    bool IsAgreed(int32_t I, const TRouteNode* node);
    // "Согласован", "Не согласован", "Исправлен" or empty; empty for a nil node.
    std::string DocumetStatusBySubjects(int32_t I, const TRouteNode* node);

    // The point's decision for every active subject to be considered, without spreading.
    void SetAgreedAll(bool agreed, TRouteNode* node);
    // The same for those without a decision of the point yet.
    void SetAgreedAllNotConsidered(bool agreed, TRouteNode* node);
    // The decisions of that iteration at the node taken back for the subjects to be considered.
    void ClearAgreement(int32_t I, const TRouteNode* node);
    void UpdateLastMTimes();
    // The newest operation time of the audit records of the subject's agreed record or of its own
    // record; 0 when none.
    virtual double ReadLastMTime(const TAgreementSubject& subject);
    // Subjects whose agreed record the document's datamodel has deleted are marked deleted.
    void CleanupSubjects();

private:
    void SetAgreedAll(bool agreed, TRouteNode* node, bool onlyUndecided);

    TAgreementSettings* FSettings;
    kiv::IKivoraKernel* FKernel;
    TSubjectsDocument* FDocument;
};

// One walk's state over the subjects.
struct TAgreementSubjectFinder {
    double TableID = 0;
    double RecordID = 0;
    TAgreementSubject* Subject = nullptr;
    bool CheckSubject(TAgreementSubject* subject);
};

struct THasDisagreedSubjectsChecker {
    int32_t Iteration = 0;
    bool HasDisagreed = false;
    // A disagreement of the iteration.
    bool CheckSubject(TAgreementSubject* subject);
    // The newest disagreement or remark dealt with decides, over all iterations.
    bool CheckSubject2(TAgreementSubject* subject);
};

enum TSubjectsStatus : int32_t { ssNone, ssAgreed, ssDisagreed, ssConsidered };

struct TDocumentStatusBySubjectsChecker {
    int32_t Iteration = 0;
    double Node = 0;
    bool Undefined = false;
    TSubjectsStatus SubjectsStatus = ssNone;
    bool CheckSubject(TAgreementSubject* subject);
};

struct TSubjectHistoryChecker {
    double IgnoredSubjectID = 0;
    int32_t Iteration = 0;
    const TRouteNode* RouteNode = nullptr;
    bool Found = false;
    bool HasComment(TAgreementSubject* subject);
    bool IsDisagreed(TAgreementSubject* subject);
    bool IsDisagreedAtNode(TAgreementSubject* subject);

private:
    bool Counts(const TAgreementSubject* subject) const;
};

struct TSubjectModifiedChecker {
    bool Found = false;
    bool CheckSubject(TAgreementSubject* subject);
};

// One decision stamped alike on many subjects.
struct TSubjectAction {
    double ActionDate = 0;
    double Actor = 0;
    int32_t Iteration = 0;
    TRouteNode* RouteNode = nullptr;
    TSubjectOperation Operation = soNone;
    // The point's entry of the subject gets the action.
    void Apply(TAgreementSubject* subject) const;
};

}  // namespace agreement
