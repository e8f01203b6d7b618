// Subjects in memory: agreement computed from tables of histories, spreading through the tree,
// the queries and checkers, and the table's walks and lookups.
#include "modules/agreement/model/ag_subjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../../support/NullDatamodelOperations.h"
#include "modules/agreement/model/ag_route.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace agreement {
namespace {

// Gives the subjects the iteration, the strictness, the actor and the clock they ask their
// document for. The fields are public so that a test can set them between calls.
class TTestDocument : public TSubjectsDocument {
public:
    double ID() const override { return 77; }
    int32_t CurIteration() const override { return iteration; }
    bool StrictRules() const override { return strict; }
    double CurrentActor() override { return 501; }
    // Moves on by 1 with each call, starting at 45001. Two reads can never give the same time, so
    // equal dates on two entries prove that the clock was read once for both.
    double Now() override { return now += 1; }
    // Keeps the notifications in the order they arrive, which the test of spreading down relies
    // on.
    void NotifyAgreementChanged(TAgreementSubject* subject, double contragent) override {
        notified.emplace_back(subject, contragent);
    }
    kiv::IDatamodel* Datamodel() override { return datamodel; }
    // Their subjects need neither.
    TRoute* Route() override { return nullptr; }
    TAgreementSubjectsHash* Subjects() override { return nullptr; }

    // Null until a test sets it. CleanupSubjects is expected to throw in that state.
    kiv::IDatamodel* datamodel = nullptr;
    int32_t iteration = 1;
    bool strict = false;
    double now = 45000;
    std::vector<std::pair<TAgreementSubject*, double>> notified;
};

// A datamodel that has deleted the rows it is told of.
class DeletingDatamodel
    : public kivtest::NullDatamodelOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::IDatamodel>> {
public:
    std::vector<std::pair<double, double>> deleted;
    std::vector<std::pair<double, double>> asked;

    // Notes the question before answering it, so a test can also check which rows were never asked
    // about. Rows listed in deleted get state 2, all others 1.
    int32_t GetRowModificationState(double table, double row) noexcept override {
        asked.emplace_back(table, row);
        for (const auto& d : deleted)
            if (d == std::make_pair(table, row)) return 2;
        return 1;
    }
};

// The audit table's times as the test gives them.
class TTestSubjects : public TAgreementSubjectsHash {
public:
    using TAgreementSubjectsHash::TAgreementSubjectsHash;
    // Empty until a test assigns it, and calling an empty std::function throws. A test that makes
    // a subject read its modification time must set this first.
    std::function<double(const TAgreementSubject&)> audit;

protected:
    double ReadLastMTime(const TAgreementSubject& subject) override { return audit(subject); }
};

// One history entry: iteration, point (1 = A, 2 = B), contragent, operation, comment, deleted.
struct E {
    // Filled by position, and a row may stop after the operation. {1, 1, 0, soAgreed} is point A's
    // own agreement in iteration 1, without a remark and not deleted. Contragent 0 means the point
    // itself.
    int32_t it;
    int node;
    double contragent;
    TSubjectOperation op;
    std::string comment = {};
    bool deleted = false;
};

// Holds one table of subjects, its document and two route nodes. Most tests build subjects with
// Make from rows of E and then ask the subjects or the table.
class Subjects : public ::testing::Test {
protected:
    // The nodes have ids 11 and 12 and points 1 and 2, and belong to no route. The status text
    // test makes another node with id 11 to show that ids are compared, not addresses.
    Subjects() : nodeA(nullptr, &settings, 11, 2, 1), nodeB(nullptr, &settings, 12, 2, 2) {}

    TRouteNode* Node(int n) { return n == 1 ? &nodeA : &nodeB; }
    // Puts the history in directly, without SetAgreed, so nothing spreads to relatives and no
    // notification is sent. The record is always ten times the id, in table 900: subject 2 is
    // record 20.
    TAgreementSubject* Make(double id, const std::vector<E>& history = {}, TAgreementSubject* parent = nullptr) {
        auto* s = new TAgreementSubject(&settings, nullptr, &table);
        s->SetID(id);
        s->SetDocument(&doc);
        s->SetRecordID(id * 10);
        s->SetTableID(900);
        table.Add(s);
        // Both directions are needed: spreading down goes through the children and spreading up
        // through the parent.
        if (parent) {
            s->SetParent(parent);
            parent->AddChild(s);
        }
        for (const E& e : history) {
            TSubjectHistoryEntry* entry = new TSubjectHistoryEntry(&settings, &doc);
            entry->SetIteration(e.it);
            entry->SetRouteNode(Node(e.node));
            entry->SetContragent(e.contragent);
            entry->SetOperation(e.op);
            entry->SetComment(e.comment);
            entry->SetIsDeleted(e.deleted);
            entry->SetSubject(s);
            // The history takes ownership of the entry. Entries keep the order of the list, which
            // matters for cases with two entries of the same iteration.
            s->History().Add(std::unique_ptr<THistoryEntry>(entry));
        }
        return s;
    }

    // Members are built in this order and destroyed in reverse, so the settings and the document
    // outlive the table, whose subjects point to both.
    TAgreementSettings settings{nullptr, nullptr};
    TTestDocument doc;
    TTestSubjects table{&settings, nullptr, &doc};
    TRouteNode nodeA, nodeB;
};

// Lets a failure print a word instead of an enum number. The comparisons wrap one side in
// std::string so that the texts are compared and not the two pointers.
const char* Name(TAgreementStatus s) { return s == asAgreed ? "agreed" : s == asDisagreed ? "disagreed" : "none"; }

// Asks for the overall result of one subject as seen from iteration I. The strict rule only shows
// where no decision was made: a subject without entries is then disagreed instead of undecided.
TEST_F(Subjects, AgreementOverAllPointsFollowsTheHistoryTable) {
    struct Case {
        const char* what;
        std::vector<E> history;
        int32_t I;
        bool strict;
        TAgreementStatus expected;
    };
    const std::vector<Case> cases = {
        {"three entries, I=2: B's disagreement outweighs", {{1, 1, 0, soDisagreed}, {2, 1, 0, soAgreed}, {2, 2, 0, soDisagreed}}, 2, false, asDisagreed},
        {"three entries, I=3: the newest earlier decision", {{1, 1, 0, soDisagreed}, {2, 1, 0, soAgreed}, {2, 2, 0, soDisagreed}}, 3, false, asDisagreed},
        {"two entries, I=3", {{1, 1, 0, soDisagreed}, {2, 1, 0, soAgreed}}, 3, false, asAgreed},
        {"no entry", {}, 1, false, asNone},
        {"no entry, strict", {}, 1, true, asDisagreed},
        {"a remark only, strict", {{1, 1, 0, soNone, "x"}}, 1, true, asDisagreed},
        {"agreed, strict", {{1, 1, 0, soAgreed}}, 1, true, asAgreed},
        {"a deleted disagreement is passed over", {{1, 1, 0, soAgreed}, {1, 2, 0, soDisagreed, "", true}}, 1, false, asAgreed},
        {"iterations above I do not count", {{1, 1, 0, soAgreed}, {2, 1, 0, soDisagreed}}, 1, false, asAgreed},
        {"a contragent's disagreement of I counts", {{2, 1, 0, soAgreed}, {2, 1, 5, soDisagreed}}, 2, false, asDisagreed},
        {"a contragent's earlier disagreement counts like the point's", {{1, 1, 5, soDisagreed}}, 2, false, asDisagreed},
        {"an agreement of I outweighs an earlier disagreement", {{1, 1, 5, soDisagreed}, {2, 2, 0, soAgreed}}, 2, false, asAgreed},
    };
    for (const Case& c : cases) {
        // The cases reuse id 1, so the subject of the previous case has to be gone first.
        table.Clear();
        doc.strict = c.strict;
        TAgreementSubject* s = Make(1, c.history);
        EXPECT_EQ(Name(s->GetAgreed(c.I)), std::string(Name(c.expected))) << c.what;
    }
}

TEST_F(Subjects, AgreementAtAPointAndOfAContragent) {
    struct Case {
        const char* what;
        std::vector<E> history;
        int32_t I;
        int node;
        double contragent;  // -1: the point's form
        TAgreementStatus expected;
    };
    const std::vector<Case> cases = {
        {"the point's own decision", {{1, 1, 0, soDisagreed}, {2, 1, 0, soAgreed}, {2, 2, 0, soDisagreed}}, 2, 1, -1, asAgreed},
        {"the other point", {{1, 1, 0, soDisagreed}, {2, 1, 0, soAgreed}, {2, 2, 0, soDisagreed}}, 2, 2, -1, asDisagreed},
        {"an earlier iteration counts at the point", {{1, 1, 0, soDisagreed}}, 3, 1, -1, asDisagreed},
        {"a contragent's entry is not the point's", {{1, 1, 5, soAgreed}}, 1, 1, -1, asNone},
        {"a remark is no decision", {{1, 1, 0, soAgreed}, {2, 1, 0, soNone, "x"}}, 2, 1, -1, asAgreed},
        {"above I is skipped", {{1, 1, 0, soAgreed}, {2, 1, 0, soDisagreed}}, 1, 1, -1, asAgreed},
        {"no strict rule at a point", {}, 1, 1, -1, asNone},
        {"the contragent in I", {{2, 1, 5, soDisagreed}}, 2, 1, 5, asDisagreed},
        {"another contragent", {{2, 1, 6, soDisagreed}}, 2, 1, 5, asNone},
        {"the contragent's earlier decision does not count", {{1, 1, 5, soAgreed}}, 2, 1, 5, asNone},
        {"contragent 0 is the point", {{2, 1, 0, soAgreed}}, 2, 1, 0, asAgreed},
    };
    // Strict for the whole table on purpose: undecided points must still come out as none, as the
    // strict rule applies only to the result over all points.
    doc.strict = true;
    for (const Case& c : cases) {
        table.Clear();
        TAgreementSubject* s = Make(1, c.history);
        // Two overloads are under test. A negative number picks the one without a contragent, and
        // an explicit 0 must give the same answer as that one.
        const TAgreementStatus got =
            c.contragent < 0 ? s->GetAgreed(c.I, Node(c.node)) : s->GetAgreed(c.I, Node(c.node), c.contragent);
        EXPECT_EQ(Name(got), std::string(Name(c.expected))) << c.what;
    }
}

TEST_F(Subjects, AgreementSpreadsUpAsTheChildrenDecide) {
    struct Case {
        const char* what;
        std::vector<TSubjectOperation> earlier;  // the children before the last, decided before
        bool last;                               // the last child's decision, made now
        bool strict;
        TAgreementStatus parent;
    };
    // An undecided child is skipped without strict rules. With them, one between two agreed
    // children makes the parent disagreed, while one before a single agreed child leaves it
    // agreed. A change that treats both alike fails here.
    const std::vector<Case> cases = {
        {"agreed, none, agreed", {soAgreed, soNone}, true, false, asAgreed},
        {"agreed, none, agreed, strict", {soAgreed, soNone}, true, true, asDisagreed},
        {"none, agreed", {soNone}, true, false, asAgreed},
        {"none, agreed, strict", {soNone}, true, true, asAgreed},
        {"agreed, disagreed", {soAgreed}, false, false, asDisagreed},
        {"agreed, disagreed, strict", {soAgreed}, false, true, asDisagreed},
    };
    for (const Case& c : cases) {
        table.Clear();
        doc.strict = c.strict;
        doc.iteration = 2;
        TAgreementSubject* root = Make(1);
        TAgreementSubject* parent = Make(2, {}, root);
        double id = 10;
        // soNone here means a child with no history at all, not one with an undecided entry.
        for (TSubjectOperation op : c.earlier)
            Make(id++, op == soNone ? std::vector<E>{} : std::vector<E>{{2, 1, 0, op}}, parent);
        TAgreementSubject* last = Make(id, {}, parent);
        // Only the last child passes its decision up, and it is the only one that decides through
        // SetAgreed. The parent is therefore worked out once, after the earlier children are in
        // place.
        last->SetAgreesUp(true);
        // Emptied right before the decision, so the count below belongs to this one call.
        doc.notified.clear();
        last->SetAgreed(c.last, &nodeA);
        EXPECT_EQ(Name(parent->GetAgreed(2, &nodeA)), std::string(Name(c.parent))) << c.what;
        // The root has one child, the parent, and follows it whatever the parent's own flags.
        EXPECT_EQ(Name(root->GetAgreed(2, &nodeA)), std::string(Name(c.parent))) << c.what;
        // The subject that was decided is reported. The parent and the root, whose results merely
        // follow, are not.
        ASSERT_EQ(doc.notified.size(), 1u) << c.what;
        EXPECT_EQ(doc.notified[0].first, last);
    }
}

TEST_F(Subjects, AgreementSpreadsDownToActiveChildren) {
    doc.iteration = 3;
    TAgreementSubject* parent = Make(1);
    // The flag acts for one level. The child receives the decision but has no such flag itself, so
    // the grandchild stays undecided.
    parent->SetAgreesDown(true);
    TAgreementSubject* child = Make(2, {}, parent);
    TAgreementSubject* ignored = Make(3, {}, parent);
    ignored->SetIsIgnored(true);
    TAgreementSubject* grandchild = Make(4, {}, child);
    parent->SetAgreed(false, &nodeB);
    EXPECT_EQ(parent->GetAgreed(3, &nodeB), asDisagreed);
    EXPECT_EQ(child->GetAgreed(3, &nodeB), asDisagreed);
    // The child does not agree down itself.
    EXPECT_EQ(grandchild->GetAgreed(3, &nodeB), asNone);
    EXPECT_EQ(ignored->History().Count(), 0);
    // The entry is filed under the document's current iteration, 3, and contragent 0, although
    // SetAgreed was given only the node.
    const TSubjectHistoryEntry* entry = parent->History().FindEntry(3, &nodeB, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Actor(), 501);
    EXPECT_EQ(entry->Subject(), parent);
    EXPECT_GT(entry->ActionDate(), 45000);
    // The child is reported before the parent, so the decision is spread down first. The ignored
    // subject and the grandchild send nothing.
    ASSERT_EQ(doc.notified.size(), 2u);
    EXPECT_EQ(doc.notified[0].first, child);
    EXPECT_EQ(doc.notified[1].first, parent);
}

TEST_F(Subjects, ARemarkWithoutADecisionIsADisagreement) {
    doc.iteration = 2;
    TAgreementSubject* parent = Make(1);
    TAgreementSubject* child = Make(2, {}, parent);
    child->SetAgreesUp(true);
    // The subject has no decision yet, so the remark creates a disagreement, which then goes up to
    // the parent just as one made by SetAgreed would. The text and the raw bytes are kept side by
    // side.
    child->SetComment("нет", {1, 2}, &nodeA);
    EXPECT_EQ(child->GetAgreed(2, &nodeA), asDisagreed);
    EXPECT_EQ(parent->GetAgreed(2, &nodeA), asDisagreed);
    EXPECT_EQ(child->GetComment(2, &nodeA), "нет");
    EXPECT_EQ(child->GetCommentRaw(2, &nodeA), (std::vector<uint8_t>{1, 2}));
    // A remark on an agreement keeps it.
    TAgreementSubject* other = Make(3, {{2, 1, 0, soAgreed}});
    // The entry for iteration 2 and point A exists already, so the remark is added to it and its
    // operation stays as it was.
    other->SetComment("да", {}, &nodeA);
    EXPECT_EQ(other->GetAgreed(2, &nodeA), asAgreed);
    // A contragent's remark decides nothing.
    TAgreementSubject* third = Make(4);
    third->SetContragentComment("к", {}, &nodeA, 8);
    EXPECT_EQ(third->GetAgreed(2, &nodeA, 8), asNone);
    EXPECT_EQ(third->GetContragentComment(2, &nodeA, 8), "к");
    // The notification carries the contragent the remark belongs to. The 8.0 is needed to give the
    // pair the same type as the stored one.
    EXPECT_EQ(doc.notified.back(), std::make_pair(third, 8.0));
}

TEST_F(Subjects, ContragentDecisionsAndFilesNeedAnActiveSubject) {
    TAgreementSubject* s = Make(1);
    s->SetAgreed(true, &nodeA, 9);
    EXPECT_EQ(s->GetAgreed(1, &nodeA, 9), asAgreed);
    EXPECT_EQ(s->GetAgreed(1, &nodeA), asNone);
    s->SetIsDeleted(true);
    // Ignored without an error, as the subject is deleted. The agreement made before that is still
    // read back.
    s->SetAgreed(false, &nodeA, 9);
    EXPECT_EQ(s->GetAgreed(1, &nodeA, 9), asAgreed);
    const TCommentFilesArr files = {{"a.txt", {1}}};
    // The subject is still deleted here, yet the files are stored. They go to the point's own
    // entry, contragent 0, and not to contragent 9's.
    s->SetCommentFiles(files, &nodeA);
    EXPECT_EQ(s->GetCommentFiles(1, &nodeA), files);
    EXPECT_TRUE(s->History().FindEntry(1, &nodeA, 0)->CommentFilesArrModified());
}

TEST_F(Subjects, CommentsAreRequiredWhereADisagreementHasNone) {
    struct Case {
        const char* what;
        std::vector<E> own, parent, child1, child2;
        bool withChildren;
        bool expected;
    };
    // A bare disagreement needs a remark unless the parent has one or the disagreed children
    // account for it. One child with remark "c" is enough until a second child disagrees without
    // any. Children that agreed explain nothing, so the remark is still required.
    const std::vector<Case> cases = {
        {"agreed", {{1, 1, 0, soAgreed}}, {}, {}, {}, false, false},
        {"disagreed without remark", {{1, 1, 0, soDisagreed}}, {}, {}, {}, false, true},
        {"disagreed with a remark", {{1, 1, 0, soDisagreed, "x"}}, {}, {}, {}, false, false},
        {"the parent's remark serves", {{1, 1, 0, soDisagreed}}, {{1, 1, 0, soDisagreed, "p"}}, {}, {}, false, false},
        {"a disagreed child with its own remark", {{1, 1, 0, soDisagreed}}, {}, {{1, 1, 0, soDisagreed, "c"}}, {}, true, false},
        {"a disagreed child without one", {{1, 1, 0, soDisagreed}}, {}, {{1, 1, 0, soDisagreed, "c"}}, {{1, 1, 0, soDisagreed}}, true, true},
        {"agreed children only", {{1, 1, 0, soDisagreed}}, {}, {{1, 1, 0, soAgreed}}, {}, true, true},
    };
    for (const Case& c : cases) {
        table.Clear();
        TAgreementSubject* parent = Make(1, c.parent);
        TAgreementSubject* s = Make(2, c.own, parent);
        if (c.withChildren) {
            Make(3, c.child1, s);
            Make(4, c.child2, s);
        }
        EXPECT_EQ(s->IsCommentRequired(1, &nodeA), c.expected) << c.what;
    }
    table.Clear();
    // The disagreement belongs to contragent 4, so the remark is asked of that contragent and not
    // of the point.
    TAgreementSubject* s = Make(1, {{1, 1, 4, soDisagreed}});
    EXPECT_TRUE(s->IsCommentRequired(1, &nodeA, 4));
    EXPECT_FALSE(s->IsCommentRequired(1, &nodeA, 0));
    // An ignored subject never needs a remark, even with the same disagreement in its history.
    s->SetIsIgnored(true);
    EXPECT_FALSE(s->IsCommentRequired(1, &nodeA, 4));
}

TEST_F(Subjects, RepeatedAgreementFollowsChangesSinceTheDecision) {
    // The entries' action dates are 0; a subject counts as changed when its time is above 0.
    std::vector<double> reads;
    double mtime = 0;
    // Captures mtime by reference, so a later assignment changes what the next read returns. The
    // ids pushed here show which subjects were read and in what order.
    table.audit = [&](const TAgreementSubject& s) {
        reads.push_back(s.ID());
        return mtime;
    };
    struct Case {
        const char* what;
        std::vector<E> history;
        int32_t I;
        bool strict;
        double mtime;
        bool expected;
    };
    // An agreement is asked for again when the subject changed after it. A remarked disagreement
    // is asked for again in the next iteration, but in its own iteration only with strict rules
    // and a change. The agreement of another point has no effect on A.
    const std::vector<Case> cases = {
        {"agreed, unchanged", {{1, 1, 0, soAgreed}}, 1, false, 0, false},
        {"agreed, changed since", {{1, 1, 0, soAgreed}}, 1, false, 5, true},
        {"disagreed with a remark in an earlier iteration", {{1, 1, 0, soDisagreed, "x"}}, 2, false, 0, true},
        {"disagreed with a remark in I", {{2, 1, 0, soDisagreed, "x"}}, 2, false, 5, false},
        {"disagreed with a remark in I, strict, changed", {{2, 1, 0, soDisagreed, "x"}}, 2, true, 5, true},
        {"a bare disagreement is no decision", {{1, 1, 0, soDisagreed}}, 2, false, 0, false},
        {"no decision, strict", {}, 1, true, 0, true},
        {"another point's agreement", {{1, 2, 0, soAgreed}}, 1, false, 5, false},
    };
    for (const Case& c : cases) {
        table.Clear();
        doc.strict = c.strict;
        mtime = c.mtime;
        TAgreementSubject* s = Make(1, c.history);
        EXPECT_EQ(s->NeedsRepeatedAgreement(&nodeA, c.I), c.expected) << c.what;
    }
    // A changed child makes its parent need agreement again; each time is read once.
    table.Clear();
    doc.strict = false;
    // Drops the reads made by the cases above, so that the counts below start from zero.
    reads.clear();
    mtime = 0;
    TAgreementSubject* parent = Make(1, {{1, 1, 0, soAgreed}});
    TAgreementSubject* child = Make(2, {{1, 1, 0, soAgreed}}, parent);
    EXPECT_FALSE(parent->NeedsRepeatedAgreement(&nodeA, 1));
    mtime = 3;
    // The time has changed, but both subjects keep the one they read first. The answer stays false
    // and the list of reads stays at {1, 2}.
    EXPECT_FALSE(parent->NeedsRepeatedAgreement(&nodeA, 1));
    EXPECT_EQ(reads, (std::vector<double>{1, 2}));
    table.UpdateLastMTimes();
    EXPECT_TRUE(parent->NeedsRepeatedAgreement(&nodeA, 1));
    EXPECT_EQ(child->LastMTime(), 3);
    // The second pair of reads comes after UpdateLastMTimes, one for each subject. LastMTime on
    // the child just before used the kept value and added none.
    EXPECT_EQ(reads.size(), 4u);
}

TEST_F(Subjects, UnconsideredCommentsOfThisAndThePreviousIteration) {
    struct Case {
        const char* what;
        std::vector<E> own, child;
        bool expected;
    };
    // The current iteration is 3.
    const std::vector<Case> cases = {
        {"a remarked disagreement of C", {{3, 1, 0, soDisagreed, "x"}}, {}, true},
        {"of C - 1", {{2, 1, 0, soDisagreed, "x"}}, {}, true},
        {"of C - 2 is too old", {{1, 1, 0, soDisagreed, "x"}}, {}, false},
        {"considered in C", {{2, 1, 0, soDisagreed, "x"}, {3, 1, 0, soCommentsConsidered}}, {}, false},
        {"considered in C - 1 does not stop the scan", {{2, 1, 0, soDisagreed, "x"}, {2, 1, 0, soCommentsConsidered}}, {}, true},
        {"a bare disagreement", {{3, 1, 0, soDisagreed}}, {}, false},
        {"above C is skipped", {{4, 1, 0, soDisagreed, "x"}}, {}, false},
        {"a child's remark", {}, {{3, 1, 0, soDisagreed, "c"}}, true},
        {"the subject's consideration outweighs a child's", {{3, 1, 0, soCommentsConsidered}}, {{3, 1, 0, soDisagreed, "c"}}, false},
    };
    // The scan covers iterations 3 and 2. A remark of 2 is settled by soCommentsConsidered in 3,
    // but not by one in 2, so the document's iteration must be set before any of the cases is
    // asked.
    doc.iteration = 3;
    for (const Case& c : cases) {
        table.Clear();
        TAgreementSubject* s = Make(1, c.own);
        Make(2, c.child, s);
        EXPECT_EQ(s->HasUnconsideredComment(99), c.expected) << c.what;
    }
}

TEST_F(Subjects, CommentsOfChildren) {
    TAgreementSubject* s = Make(1);
    TAgreementSubject* child = Make(2, {}, s);
    TAgreementSubject* grandchild = Make(3, {{2, 1, 0, soAgreed, "x"}}, child);
    // The remark is two levels down and belongs to iteration 2. It is invisible from iteration 1,
    // and from 2 on it counts for the topmost subject too.
    EXPECT_FALSE(s->ChildrenHaveComments(1));
    EXPECT_TRUE(s->ChildrenHaveComments(2));
    // Earlier iterations are included: the remark of 2 is still found when asked for 5. A remark
    // on an undecided entry, as on subject 4 below, does not count.
    EXPECT_TRUE(grandchild->HasComment(5));
    EXPECT_FALSE(Make(4, {{1, 1, 0, soNone, "x"}})->HasComment(1));
    // Deleting the child deletes the grandchild with it, so the remark no longer counts for the
    // subject above.
    child->SetIsDeleted(true);
    EXPECT_FALSE(s->ChildrenHaveComments(2));
}

TEST_F(Subjects, DisagreementCheckersGiveTheSameResultInEitherOrder) {
    // A checker collects its result over several subjects, so what one subject sets must not be
    // undone by the next. Here b, which is settled, must not hide a's disagreement when it comes
    // last.
    for (bool reversed : {false, true}) {
        table.Clear();
        TAgreementSubject* a = Make(1, {{1, 1, 0, soCommentsConsidered}, {2, 1, 0, soDisagreed}, {2, 1, 0, soNone}});
        TAgreementSubject* b = Make(2, {{1, 1, 0, soDisagreed}, {2, 1, 0, soCommentsConsidered}, {2, 1, 0, soAgreed}});
        THasDisagreedSubjectsChecker checker{2};
        // The conditional yields a temporary vector, which the range-based loop keeps alive until
        // it ends.
        for (TAgreementSubject* s : reversed ? std::vector{b, a} : std::vector{a, b}) checker.CheckSubject2(s);
        EXPECT_TRUE(checker.HasDisagreed) << reversed;
        // b's disagreement of iteration 1 is followed by soCommentsConsidered in 2, which settles
        // it for CheckSubject2.
        THasDisagreedSubjectsChecker onlyB{2};
        onlyB.CheckSubject2(b);
        EXPECT_FALSE(onlyB.HasDisagreed);
        // CheckSubject looks at the given iteration alone: a's disagreement of 2 is not seen with
        // 3, but it is with 2.
        THasDisagreedSubjectsChecker inThree{3};
        inThree.CheckSubject(a);
        EXPECT_FALSE(inThree.HasDisagreed);
        THasDisagreedSubjectsChecker inTwo{2};
        inTwo.CheckSubject(a);
        EXPECT_TRUE(inTwo.HasDisagreed);
    }
    table.Clear();
    doc.iteration = 2;
    Make(1, {{1, 1, 0, soDisagreed}, {2, 1, 0, soAgreed}});
    EXPECT_FALSE(table.HasDisagreedSubjects());
    // The two queries differ for a disagreement of 1 followed by an agreement of 2. The first
    // looks at the current iteration and finds none. The second still counts the old one, as no
    // soCommentsConsidered settles it.
    EXPECT_TRUE(table.HasDisagreedSubjects2());
    Make(2, {{2, 2, 0, soDisagreed, "", true}});
    EXPECT_FALSE(table.HasDisagreedSubjects());
}

TEST_F(Subjects, DocumentStatusText) {
    struct Case {
        const char* what;
        std::vector<std::vector<E>> subjects;
        std::string expected;
    };
    // Each inner list is one subject's history. One disagreement outweighs the rest, and
    // soCommentsConsidered turns an agreed document into a corrected one but does not hide a
    // disagreement. An undecided entry leaves the text empty even beside an agreement.
    const std::vector<Case> cases = {
        {"nothing", {{}}, ""},
        {"agreed", {{{2, 1, 0, soAgreed}}, {{2, 1, 0, soAgreed}}}, "Согласован"},
        {"one disagreed", {{{2, 1, 0, soAgreed}}, {{2, 1, 0, soDisagreed}}}, "Не согласован"},
        {"considered after agreed", {{{2, 1, 0, soAgreed}, {2, 1, 0, soCommentsConsidered}}}, "Исправлен"},
        {"considered does not hide a disagreement", {{{2, 1, 0, soDisagreed}, {2, 1, 0, soCommentsConsidered}}}, "Не согласован"},
        {"an undecided entry makes it undefined", {{{2, 1, 0, soAgreed}, {2, 1, 0, soNone}}}, ""},
        {"other points and iterations do not count", {{{1, 1, 0, soDisagreed}, {2, 2, 0, soDisagreed}, {2, 1, 0, soAgreed}}}, "Согласован"},
        {"deleted entries do not count", {{{2, 1, 0, soDisagreed, "", true}, {2, 1, 0, soAgreed}}}, "Согласован"},
    };
    for (const Case& c : cases) {
        table.Clear();
        double id = 1;
        for (const auto& h : c.subjects) Make(id++, h);
        EXPECT_EQ(table.DocumetStatusBySubjects(2, &nodeA), c.expected) << c.what;
    }
    // Without a node the answer is an empty text rather than an error.
    EXPECT_EQ(table.DocumetStatusBySubjects(2, nullptr), "");
    // The node is compared by id.
    TRouteNode sameId(nullptr, &settings, 11, 2, 1);
    table.Clear();
    Make(1, {{2, 1, 0, soAgreed}});
    EXPECT_EQ(table.DocumetStatusBySubjects(2, &sameId), "Согласован");
    EXPECT_TRUE(table.IsAgreed(2, &nodeA));
    Make(2, {{2, 1, 0, soDisagreed}});
    EXPECT_FALSE(table.IsAgreed(2, &nodeA));
    // Nobody has decided anything at B, and that counts as agreed, so IsAgreed means that no
    // disagreement was found there.
    EXPECT_TRUE(table.IsAgreed(2, &nodeB));
}

TEST_F(Subjects, FindSubjectByRecordAndDuplicates) {
    TAgreementSubject* a = Make(1);
    a->SetTableID(901);
    a->SetRecordID(55);
    TAgreementSubject* b = Make(2);
    b->SetRecordID(56);
    // A table of 0 leaves the table open, while any other value has to match: 901 finds the
    // subject and 900 does not.
    EXPECT_EQ(table.FindSubject(0, 55), a);
    EXPECT_EQ(table.FindSubject(901, 55), a);
    EXPECT_EQ(table.FindSubject(900, 55), nullptr);
    EXPECT_EQ(table.FindSubject(2), b);
    b->SetIsDeleted(true);
    EXPECT_EQ(table.FindSubject(0, 56), nullptr);
    // Deletion hides a subject from the lookup by record but not from the one by id.
    EXPECT_EQ(table.FindSubject(2), b);
    // The same record number in two different tables is a clash only because the lookup below
    // leaves the table open.
    TAgreementSubject* c = Make(3);
    c->SetTableID(902);
    c->SetRecordID(55);
    try {
        table.FindSubject(0, 55);
        // Reached only if the lookup did not throw.
        FAIL() << "no error";
    } catch (const kiv::Exception& e) {
        const std::string text = e.what();
        // Either order of the two ids is accepted, as it depends on which subject the walk of the
        // table meets first.
        EXPECT_TRUE(text == "Найдены предметы-дубликаты 1 и 3" || text == "Найдены предметы-дубликаты 3 и 1") << text;
    }
    // Unsaved subjects (id 0) of one record are no duplicates: one of them is found.
    table.Clear();
    TAgreementSubject* n1 = Make(0);
    n1->SetRecordID(70);
    TAgreementSubject* n2 = Make(0);
    n2->SetRecordID(70);
    TAgreementSubject* found = table.FindSubject(0, 70);
    EXPECT_TRUE(found == n1 || found == n2);
}

TEST_F(Subjects, WalksAndDeletion) {
    TAgreementSubject* root = Make(1);
    TAgreementSubject* c1 = Make(2, {}, root);
    TAgreementSubject* c11 = Make(3, {}, c1);
    TAgreementSubject* c2 = Make(4, {}, root);
    std::vector<double> down;
    // Returning true going down skips what lies below that subject and does not end the walk. At
    // c1 the child 3 is left out, but its sibling 4 is still visited.
    table.WalkSubjectsDown(root, [&](TAgreementSubject* s) {
        down.push_back(s->ID());
        return s == c1;
    });
    EXPECT_EQ(down, (std::vector<double>{1, 2, 4}));
    std::vector<double> up;
    table.WalkSubjectsUp(c11, [&](TAgreementSubject* s) {
        up.push_back(s->ID());
        return false;
    });
    EXPECT_EQ(up, (std::vector<double>{3, 2, 1}));
    up.clear();
    // Going up there is one way only, so true ends the walk: c11 and c1 are seen, the root is not.
    table.WalkSubjectsUp(c11, [&](TAgreementSubject* s) {
        up.push_back(s->ID());
        return s == c1;
    });
    EXPECT_EQ(up, (std::vector<double>{3, 2}));
    EXPECT_THROW(table.WalkSubjectsDown(nullptr, [](TAgreementSubject*) { return false; }), kiv::Exception);

    int visited = 0;
    // ForEach passes over the returned value: true at the first subject does not stop it, and all
    // 4 are counted.
    table.ForEach([&](TAgreementSubject*) { return ++visited, true; });
    EXPECT_EQ(visited, 4);
    table.DeleteSubject(c1);
    // Deleting null does nothing and is not an error.
    table.DeleteSubject(nullptr);
    EXPECT_TRUE(c1->IsDeleted());
    EXPECT_TRUE(c11->IsDeleted());
    EXPECT_FALSE(c2->IsDeleted());
    visited = 0;
    // Two of the four are left, the root and c2, as c11 was deleted together with c1. The walk
    // that includes deleted subjects still finds 4.
    table.ForEach([&](TAgreementSubject*) { return ++visited, false; });
    EXPECT_EQ(visited, 2);
    visited = 0;
    table.ForEachEvenDeleted([&](TAgreementSubject*) { return ++visited, true; });
    EXPECT_EQ(visited, 4);
    // Deletion taken back reaches the children too.
    root->SetIsDeleted(true);
    // c11 had been deleted before the root was, through c1. It comes back all the same, so an
    // earlier deletion of a child is not remembered when the parent's is taken back.
    root->SetIsDeleted(false);
    EXPECT_FALSE(c11->IsDeleted());
}

TEST_F(Subjects, SettersMarkModifiedOnlyOnChange) {
    TAgreementSubject* parent = Make(1);
    TAgreementSubject* s = Make(2);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool marks;
    };
    // The steps run in this order on one subject, and each "same" step repeats the value in force
    // at that moment. 900 and 20 are what Make gave subject 2. SetDocument marks the subject even
    // though it is handed the document it already has.
    const std::vector<Step> steps = {
        {"same table", [&] { s->SetTableID(900); }, false},
        {"other table", [&] { s->SetTableID(901); }, true},
        {"same record", [&] { s->SetRecordID(20); }, false},
        {"other record", [&] { s->SetRecordID(21); }, true},
        {"parent", [&] { s->SetParent(parent); }, true},
        {"same parent", [&] { s->SetParent(parent); }, false},
        {"ignored", [&] { s->SetIsIgnored(true); }, true},
        {"same ignored", [&] { s->SetIsIgnored(true); }, false},
        {"deleted", [&] { s->SetIsDeleted(true); }, true},
        {"same deleted", [&] { s->SetIsDeleted(true); }, false},
        {"document", [&] { s->SetDocument(&doc); }, true},
    };
    for (const Step& step : steps) {
        // Cleared before each step, or a mark left by the previous one would pass for this one's.
        s->SetIsModified(false);
        step.change();
        EXPECT_EQ(s->IsModified(), step.marks) << step.what;
    }
    // A new id files the subject again under it.
    TAgreementSubject* fresh = Make(0);
    fresh->SetID(40);
    EXPECT_EQ(table.FindSubject(40), fresh);
    EXPECT_EQ(table.FindSubject(0.0), nullptr);
    // Subjects 1, 2 and 40: filing under the new id moved the subject and did not add it a second
    // time.
    EXPECT_EQ(table.Count(), 3);
}

TEST_F(Subjects, AllAtOnceAndTakenBack) {
    doc.iteration = 2;
    TAgreementSubject* decided = Make(1, {{2, 1, 0, soDisagreed}});
    TAgreementSubject* open = Make(2);
    TAgreementSubject* notAsked = Make(3);
    TAgreementSubject* ignored = Make(4);
    // Three subjects are flagged as needing a decision, and each of the four differs in one way:
    // already decided, open, not flagged, or ignored. Only the open one may get an entry from the
    // call below.
    for (TAgreementSubject* s : {decided, open, ignored}) s->SetNeedsConsideration(true);
    ignored->SetIsIgnored(true);
    table.SetAgreedAllNotConsidered(true, &nodeA);
    EXPECT_EQ(decided->GetAgreed(2, &nodeA), asDisagreed);
    EXPECT_EQ(open->GetAgreed(2, &nodeA), asAgreed);
    EXPECT_EQ(notAsked->History().Count(), 0);
    EXPECT_EQ(ignored->History().Count(), 0);
    // Decisions made for the whole table send no notification for the single subjects.
    EXPECT_TRUE(doc.notified.empty());
    // Unlike the call above, this one also replaces a decision already made: the disagreement
    // becomes an agreement.
    table.SetAgreedAll(true, &nodeA);
    EXPECT_EQ(decided->GetAgreed(2, &nodeA), asAgreed);
    // The clock moves with each read, so equal dates show that one time was taken for the whole
    // table.
    EXPECT_EQ(decided->History().Item(0)->ActionDate(), open->History().Item(0)->ActionDate());

    // Prepares what ClearAgreement(2, A) must tell apart. Contragent 3's entry at A in iteration 2
    // has to go, while the entry at B and the one of iteration 1 have to stay.
    decided->History().GetEntry(2, &nodeA, 3)->SetOperation(soDisagreed);
    TSubjectHistoryEntry* remark = decided->History().GetEntry(2, &nodeB, 0);
    decided->History().GetEntry(1, &nodeA, 0)->SetOperation(soAgreed);
    table.ClearAgreement(2, &nodeA);
    EXPECT_EQ(decided->GetAgreed(2, &nodeA), asAgreed);  // iteration 1's decision is left
    EXPECT_EQ(decided->GetAgreed(2, &nodeA, 3), asNone);
    EXPECT_FALSE(remark->IsDeleted());
    // With its only entry cleared and no earlier one to fall back on, the subject is undecided
    // again.
    EXPECT_EQ(open->GetAgreed(2, &nodeA), asNone);
}

TEST_F(Subjects, HistoryCheckers) {
    TAgreementSubject* a = Make(1, {{1, 1, 0, soDisagreed, "x"}});
    TAgreementSubject* b = Make(2, {{1, 2, 0, soAgreed}});
    // The first value is the id of a subject to pass over, here a itself, so its remark and
    // disagreement are not found. 0 passes over nobody.
    TSubjectHistoryChecker skipA{1, 1, &nodeA};
    skipA.HasComment(a);
    skipA.IsDisagreed(a);
    EXPECT_FALSE(skipA.Found);
    TSubjectHistoryChecker all{0, 1, &nodeA};
    all.HasComment(b);
    EXPECT_FALSE(all.Found);
    all.HasComment(a);
    EXPECT_TRUE(all.Found);
    TSubjectHistoryChecker atB{0, 1, &nodeB};
    // Looks only at the checker's own node, B, while a disagreed at A. IsDisagreed takes a
    // disagreement at any point, so it finds it with the same checker.
    atB.IsDisagreedAtNode(a);
    EXPECT_FALSE(atB.Found);
    atB.IsDisagreed(a);
    EXPECT_TRUE(atB.Found);

    TSubjectModifiedChecker modified;
    for (TAgreementSubject* s : {a, b}) {
        s->SetIsModified(false);
        // Building the histories through setters has left marks behind. They are cleared on the
        // subjects and on the entries, so that the first check starts from an unmodified state.
        for (int i = 0; i < s->History().Count(); ++i) s->History().Item(i)->SetIsModified(false);
    }
    modified.CheckSubject(a);
    EXPECT_FALSE(modified.Found);
    // The change is made on the entry directly, so the checker has to notice modified history and
    // not just changes to the subject's own fields.
    b->History().Item(0)->SetComment("новое");
    modified.CheckSubject(b);
    EXPECT_TRUE(modified.Found);
}

TEST_F(Subjects, SubjectsOfRowsTheDatamodelDeletedAreMarkedDeleted) {
    EXPECT_THROW(table.CleanupSubjects(), kiv::Exception) << "no datamodel";
    kiv::ComPtr<DeletingDatamodel> datamodel(new DeletingDatamodel);
    // The document holds a plain pointer, so the ComPtr above has to stay in scope while the table
    // uses it.
    doc.datamodel = datamodel.Get();
    TAgreementSubject* kept = Make(1);
    TAgreementSubject* gone = Make(2);
    TAgreementSubject* child = Make(3, {}, gone);
    TAgreementSubject* already = Make(4);
    already->SetIsDeleted(true);
    // With Make's numbering these are the rows of subjects 2 and 4. The child's row 30 is not
    // listed, so its deletion below can only come from its parent.
    datamodel->deleted = {{900, 20}, {900, 40}};
    table.CleanupSubjects();
    EXPECT_FALSE(kept->IsDeleted());
    EXPECT_TRUE(gone->IsDeleted());
    EXPECT_TRUE(child->IsDeleted());
    // Subjects already deleted are not asked about.
    for (const auto& a : datamodel->asked) EXPECT_NE(a.second, 40);
}

}  // namespace
}  // namespace agreement
