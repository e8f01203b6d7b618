/*
 * Keeps the tree of a document's agreement subjects in memory and works out its agreement state
 * from the subjects' histories. The hash table loads the rows, links children to parents and owns
 * the subjects, while decisions and comments go into the history entry of the document's current
 * iteration, a route node and a contragent. Status questions are answered by walking a history
 * from its newest entry back, and questions about the whole document run a small checker object
 * over the table. Deletion is a mark, which the ordinary walk skips. A subject needs its document
 * set before most calls, and a parent must be stored before its children.
 */
#include "modules/agreement/model/ag_subjects.h"

#include <cstdio>
#include <memory>

#include "modules/agreement/model/ag_route.h"
#include "modules/agreement/model/ag_tableread.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/SysLog.h"

namespace agreement {

using kiv::Exception;

namespace {

// The row modification state of a row the datamodel has deleted.
constexpr int32_t kRowDeleted = 2;

// soNone and soCommentsConsidered are not decisions, so the callers pass over such entries and go
// on to older ones.
bool IsDecision(TSubjectOperation operation) { return operation == soAgreed || operation == soDisagreed; }

// Call it after IsDecision has passed: whatever is not soAgreed comes out as asDisagreed, soNone
// included.
TAgreementStatus StatusOf(TSubjectOperation operation) { return operation == soAgreed ? asAgreed : asDisagreed; }

// The format must take exactly two doubles, since snprintf cannot check it here. Ids are doubles,
// hence the %.0f in the messages; a longer text is cut to the buffer.
std::string TwoIds(const char* format, double first, double second) {
    char text[160];
    std::snprintf(text, sizeof text, format, first, second);
    return text;
}

std::string OneId(const char* format, double id) {
    char text[200];
    std::snprintf(text, sizeof text, format, id);
    return text;
}

// Sets a column of the writer's current row; a column the writer will not take fails naming it.
template <class Set>
void Put(kiv::IDbTableWriter* writer, int32_t field, double subject, Set&& set) {
    // The setter gets the column index, not the field number, so the lookup is made for the writer
    // in use. A false result stops the whole store with an exception.
    if (!set(writer->IndexOfField(field))) {
        char text[160];
        std::snprintf(text, sizeof text, "Не удалось записать поле %d предмета согласования %.0f", field, subject);
        throw Exception(text);
    }
}

// The entries of a history from the newest to the oldest.
template <class Proc>
void NewestFirst(const TSubjectHistory& history, Proc&& proc) {
    // The callback returns true to go on to the next older entry and false to stop. The table
    // walks below give a callback's result another meaning, so the two kinds cannot be swapped.
    for (int i = history.Count() - 1; i >= 0; --i)
        if (!proc(history.Item(i))) return;
}

}  // namespace

// ---- TAgreementSubject

TAgreementSubject::TAgreementSubject(TAgreementSettings* settings, kiv::IKivoraKernel* kernel,
                                     TAgreementSubjectsHash* table)
    : kiv::TNumberHashEntry(0), FTable(table), FKernel(kernel), FSettings(settings), FHistory(settings, nullptr) {}

// The table files the subject by its key, so it has to leave the table under the old key and come
// back under the new one. Changing the key in place would leave it where Find no longer looks. A
// subject outside a table just gets the key.
void TAgreementSubject::SetID(double value) {
    if (kiv::SameNumberKey(value, Key())) return;
    kiv::THashTable* table = HashTable();
    if (table) table->Unlink(this);
    SetKey(value);
    if (table) table->Add(this);
}

// The history gets the same document, and the subject counts as modified even if the value is
// unchanged. Load therefore clears the mark once a subject is complete.
void TAgreementSubject::SetDocument(TSubjectsDocument* value) {
    FDocument = value;
    FHistory.SetDocument(value);
    FIsModified = true;
}

void TAgreementSubject::SetTableID(double value) { Take(FTableID, value); }

void TAgreementSubject::SetRecordID(double value) { Take(FRecordID, value); }

void TAgreementSubject::SetParent(TAgreementSubject* value) { Take(FParent, value); }

void TAgreementSubject::SetIsIgnored(bool value) { Take(FIsIgnored, value); }

// The value goes down to the children even when this subject already has it, so clearing the mark
// on a parent also clears it on children that were deleted one by one.
void TAgreementSubject::SetIsDeleted(bool value) {
    if (FIsDeleted != value) {
        FIsDeleted = value;
        FIsModified = true;
    }
    for (TAgreementSubject* child : FChildren) child->SetIsDeleted(value);
}

// Turns a subject that was not given a document into an exception with a text instead of a nil
// dereference.
TSubjectsDocument& TAgreementSubject::Doc() const {
    if (!FDocument) throw Exception("Предмет согласования без документа");
    return *FDocument;
}

TAgreementStatus TAgreementSubject::GetAgreed(int32_t I) const {
    TAgreementStatus result = asNone;
    bool ended = false;
    NewestFirst(FHistory, [&](const TSubjectHistoryEntry* entry) {
        if (entry->IsDeleted() || entry->Iteration() > I) return true;
        // An agreement already found closes the search as soon as the walk leaves iteration I, so
        // older disagreements cannot overturn it.
        if (entry->Iteration() < I && result == asAgreed) return false;
        if (entry->Operation() == soDisagreed) {
            result = asDisagreed;
            ended = true;
            return false;
        }
        if (entry->Operation() == soAgreed) result = asAgreed;
        return true;
    });
    // Under strict rules silence counts as disagreement. The document is asked for only when
    // nothing was decided, so an undecided subject without a document throws here.
    if (!ended && result == asNone && Doc().StrictRules()) return asDisagreed;
    return result;
}

TAgreementStatus TAgreementSubject::GetAgreed(int32_t I, const TRouteNode* node) const {
    int32_t bound = I;
    TAgreementStatus result = asNone;
    NewestFirst(FHistory, [&](const TSubjectHistoryEntry* entry) {
        if (entry->IsDeleted() || entry->Iteration() > bound) return true;
        // The bound drops to the iteration of the entry just seen, whatever its node, so the walk
        // cannot climb back to a later one. With I = 5 and entries 3, 4, 2 from the newest, entry
        // 4 is skipped because the bound is already 3.
        bound = entry->Iteration();
        if (entry->RouteNode() != node || entry->Contragent() != 0 || !IsDecision(entry->Operation())) return true;
        result = StatusOf(entry->Operation());
        return false;
    });
    return result;
}

TAgreementStatus TAgreementSubject::GetAgreed(int32_t I, const TRouteNode* node, double contragent) const {
    TAgreementStatus result = asNone;
    NewestFirst(FHistory, [&](const TSubjectHistoryEntry* entry) {
        if (entry->IsDeleted() || entry->Iteration() > I) return true;
        if (entry->Iteration() < I) return false;
        if (entry->RouteNode() != node || entry->Contragent() != contragent || !IsDecision(entry->Operation()))
            return true;
        result = StatusOf(entry->Operation());
        return false;
    });
    return result;
}

// Contragent 0 stands for the node's own entry, so the node and contragent variants share one
// lookup.
std::string TAgreementSubject::GetComment(int32_t I, const TRouteNode* node) const {
    return GetContragentComment(I, node, 0);
}

std::vector<uint8_t> TAgreementSubject::GetCommentRaw(int32_t I, const TRouteNode* node) const {
    return GetContragentCommentRaw(I, node, 0);
}

TCommentFilesArr TAgreementSubject::GetCommentFiles(int32_t I, const TRouteNode* node) const {
    const TSubjectHistoryEntry* entry = FHistory.FindEntry(I, node, 0);
    return entry ? entry->CommentFilesArr() : TCommentFilesArr{};
}

std::string TAgreementSubject::GetContragentComment(int32_t I, const TRouteNode* node, double contragent) const {
    const TSubjectHistoryEntry* entry = FHistory.FindEntry(I, node, contragent);
    return entry ? entry->Comment() : std::string();
}

std::vector<uint8_t> TAgreementSubject::GetContragentCommentRaw(int32_t I, const TRouteNode* node,
                                                                double contragent) const {
    // The formatted comment is fetched on this first read.
    TSubjectHistoryEntry* entry = FHistory.FindEntry(I, node, contragent);
    return entry ? entry->CommentRaw() : std::vector<uint8_t>{};
}

// Looks through every iteration up to I, but a comment counts only on an entry that holds a
// decision; one left on a soNone or soCommentsConsidered entry is passed over.
bool TAgreementSubject::HasComment(int32_t I) const {
    for (int i = 0; i < FHistory.Count(); ++i) {
        const TSubjectHistoryEntry* entry = FHistory.Item(i);
        if (!entry->IsDeleted() && entry->Iteration() <= I && !entry->Comment().empty() &&
            IsDecision(entry->Operation()))
            return true;
    }
    return false;
}

bool TAgreementSubject::ChildrenHaveComments(int32_t I) const {
    for (const TAgreementSubject* child : FChildren)
        if (!child->IsDeleted() && (child->HasComment(I) || child->ChildrenHaveComments(I))) return true;
    return false;
}

// Looks at the document's current iteration C and the one before it. With C = 4, a commented
// disagreement of iteration 3 is unconsidered unless a newer entry of iteration 4 marks the
// comments considered. Children are asked only when the subject's own entries settle nothing.
bool TAgreementSubject::HasUnconsideredComment(int32_t) const {
    const int32_t C = Doc().CurIteration();
    int result = -1;  // -1: not decided by this subject's own entries
    NewestFirst(FHistory, [&](const TSubjectHistoryEntry* entry) {
        if (entry->IsDeleted() || entry->Iteration() > C) return true;
        if (entry->Iteration() < C - 1) return false;
        // The mark counts only in the current iteration; one made in C - 1 does not stop the walk,
        // so an older disagreement of that iteration can still be found.
        if (entry->Operation() == soCommentsConsidered && entry->Iteration() == C) {
            result = 0;
            return false;
        }
        if (entry->Operation() == soDisagreed && !entry->Comment().empty()) {
            result = 1;
            return false;
        }
        return true;
    });
    if (result >= 0) return result == 1;
    for (const TAgreementSubject* child : FChildren)
        if (child->HasUnconsideredComment(C)) return true;
    return false;
}

bool TAgreementSubject::IsCommentRequired(int32_t I, const TRouteNode* node, double contragent) const {
    return GetAgreed(I, node, contragent) == asDisagreed && GetContragentComment(I, node, contragent).empty() &&
           IsActive();
}

// A disagreement must be explained once along a branch: by the subject itself, by one of its
// ancestors at the same node and iteration, or by the disagreeing children below it.
bool TAgreementSubject::IsCommentRequired(int32_t I, const TRouteNode* node) const {
    if (GetAgreed(I, node) != asDisagreed) return false;
    if (!GetComment(I, node).empty() || !IsActive()) return false;
    for (const TAgreementSubject* p = FParent; p; p = p->Parent())
        if (!p->GetComment(I, node).empty()) return false;
    if (FChildren.empty()) return true;
    int disagreed = 0, requiring = 0;
    for (const TAgreementSubject* child : FChildren) {
        if (child->GetAgreed(I, node) != asDisagreed) continue;
        ++disagreed;
        if (child->IsCommentRequired(I, node)) ++requiring;
    }
    // Children excuse the parent only if some disagree and none of those still lacks an
    // explanation. Two disagreeing children with comments give 2 and 0, so nothing is required; if
    // one has no comment the counts are 2 and 1 and the parent needs one too. With no disagreeing
    // child the parent has to explain itself.
    return !(disagreed > 0 && requiring == 0);
}

// The reference point is the node's newest agreement or commented disagreement up to iteration I.
// A disagreement without a comment is passed over, so an older decision may become the reference.
bool TAgreementSubject::NeedsRepeatedAgreement(const TRouteNode* node, int32_t I) {
    const TSubjectHistoryEntry* found = nullptr;
    NewestFirst(FHistory, [&](const TSubjectHistoryEntry* entry) {
        if (entry->IsDeleted() || entry->Iteration() > I || entry->RouteNode() != node) return true;
        if (entry->Operation() == soAgreed || (entry->Operation() == soDisagreed && !entry->Comment().empty())) {
            found = entry;
            return false;
        }
        return true;
    });
    const bool strict = Doc().StrictRules();
    if (found) {
        if (strict && IsModifiedSince(found->ActionDate())) return true;
        if (found->Operation() == soDisagreed && found->Iteration() < I) return true;
        if (found->Operation() == soAgreed && IsModifiedSince(found->ActionDate())) return true;
    } else if (strict) {
        return true;
    }
    for (TAgreementSubject* child : FChildren)
        if (child->NeedsRepeatedAgreement(node, I)) return true;
    return false;
}

// A negative value means not read yet. Zero is a real answer (no audit record) and is kept, so
// such a subject is not searched for again until the cache is dropped.
double TAgreementSubject::LastMTime() {
    if (FLastMTime >= 0) return FLastMTime;
    FLastMTime = FTable->ReadLastMTime(*this);
    return FLastMTime;
}

// A change in a descendant counts as a change of this subject. The comparison is strict: a change
// at exactly T is not later than T.
bool TAgreementSubject::IsModifiedSince(double T) {
    if (LastMTime() > T) return true;
    for (TAgreementSubject* child : FChildren)
        if (child->IsModifiedSince(T)) return true;
    return false;
}

// The common way into the current iteration's entry for decisions and comments. Writing a comment
// therefore also renews the date and actor of a decision already in that entry, and that date is
// what NeedsRepeatedAgreement compares changes with.
TSubjectHistoryEntry* TAgreementSubject::StampedEntry(TRouteNode* node, double contragent) {
    TSubjectsDocument& document = Doc();
    TSubjectHistoryEntry* entry = FHistory.GetEntry(document.CurIteration(), node, contragent);
    entry->SetSubject(this);
    entry->SetActionDate(document.Now());
    entry->SetActor(document.CurrentActor());
    return entry;
}

// The order matters: the subject's own entry first, then the children, then the parents, whose
// status is computed from the finished children. A child that agrees up recomputes this subject's
// entry in turn, so the value stored here is final only after the last child. An inactive subject
// changes nothing, not even below it.
void TAgreementSubject::SetAgreed(bool agreed, TRouteNode* node) {
    if (!IsActive()) return;
    StampedEntry(node, 0)->SetOperation(agreed ? soAgreed : soDisagreed);
    if (FAgreesDown)
        for (TAgreementSubject* child : FChildren) child->SetAgreed(agreed, node);
    if (FAgreesUp) SpreadUp(node);
    Doc().NotifyAgreementChanged(this, 0);
}

// Goes from the nearest parent to the root, because each level reads the decisions just written
// one level below. A child's decision from an earlier iteration still counts, as GetAgreed for a
// node falls back to it.
void TAgreementSubject::SpreadUp(TRouteNode* node) {
    TSubjectsDocument& document = Doc();
    const int32_t C = document.CurIteration();
    const bool strict = document.StrictRules();
    for (TAgreementSubject* P = FParent; P; P = P->Parent()) {
        // The chain was linked through the children, so a parent without any is a broken tree.
        if (P->Children().empty()) throw Exception("Предмет согласования без подчиненных в цепочке родителей");
        TAgreementStatus F = P->Children().front()->GetAgreed(C, node);
        bool mixed = false;
        for (const TAgreementSubject* child : P->Children()) {
            const TAgreementStatus B = child->GetAgreed(C, node);
            if (F == asNone) F = B;
            // One disagreeing child settles its parent whatever the rules, so the remaining
            // children need not be read.
            if (B == asDisagreed) {
                P->StampedEntry(node, 0)->SetOperation(soDisagreed);
                mixed = true;
                break;
            }
            if (B != F && !(B == asNone && !strict)) mixed = true;
        }
        // When every child is undecided, F stays asNone and neither branch runs, so the parent
        // keeps the entry it had.
        if (!mixed && F == asAgreed)
            P->StampedEntry(node, 0)->SetOperation(soAgreed);
        else if (mixed && strict)
            P->StampedEntry(node, 0)->SetOperation(soDisagreed);
    }
}

// A contragent's decision stays on this subject: it spreads neither to children nor to parents.
void TAgreementSubject::SetAgreed(bool agreed, TRouteNode* node, double contragent) {
    if (!IsActive()) return;
    StampedEntry(node, contragent)->SetOperation(agreed ? soAgreed : soDisagreed);
    Doc().NotifyAgreementChanged(this, contragent);
}

// A comment on an entry without a decision becomes a disagreement, with the spreading SetAgreed
// does. On an inactive subject SetAgreed does nothing, so the comment is stored and the operation
// stays soNone.
void TAgreementSubject::SetComment(const std::string& comment, const std::vector<uint8_t>& commentRaw,
                                   TRouteNode* node) {
    TSubjectHistoryEntry* entry = StampedEntry(node, 0);
    entry->SetComment(comment);
    entry->SetCommentRaw(commentRaw);
    if (entry->Operation() == soNone) SetAgreed(false, node);
    Doc().NotifyAgreementChanged(this, 0);
}

// Unlike a node's comment, this one does not turn an undecided entry into a disagreement.
void TAgreementSubject::SetContragentComment(const std::string& comment, const std::vector<uint8_t>& commentRaw,
                                             TRouteNode* node, double contragent) {
    TSubjectHistoryEntry* entry = StampedEntry(node, contragent);
    entry->SetComment(comment);
    entry->SetCommentRaw(commentRaw);
    Doc().NotifyAgreementChanged(this, contragent);
}

// Files are attached without stamping, so the entry's date and actor stay those of the decision or
// comment.
void TAgreementSubject::SetCommentFiles(const TCommentFilesArr& files, TRouteNode* node) {
    FHistory.GetEntry(Doc().CurIteration(), node, 0)->SetCommentFilesArr(files);
    Doc().NotifyAgreementChanged(this, 0);
}

// Start from a root. A new parent gets its id here before its children are stored, and they write
// that id in their parent field. An unmodified subject is skipped, but its children are still
// visited.
void TAgreementSubject::StoreRecord(kiv::IDbTableWriter* writer) {
    if (!writer) throw Exception("Нет записи таблицы предметов согласования");
    if (FIsModified) {
        const TAgreementSubjects& t = FSettings->Subjects;
        if (ID() == 0) {
            double id = 0;
            writer->GenerateRowId(id);
            if (id <= 0) throw Exception("Не удалось получить номер записи предмета согласования");
            writer->AppendRow(id);
            // Refiles the subject from key 0 to its new id, so that later lookups by id find it
            // and the next store edits the row instead of appending another.
            SetID(id);
        } else {
            writer->EditRow(ID());
        }
        const double id = ID();
        Put(writer, t.TableField.value, id, [&](int32_t c) { return writer->SetDouble(c, FTableID); });
        Put(writer, t.RecordField.value, id, [&](int32_t c) { return writer->SetDouble(c, FRecordID); });
        if (FParent) Put(writer, t.ParentField.value, id, [&](int32_t c) { return writer->SetDouble(c, FParent->ID()); });
        Put(writer, t.DocumentField.value, id, [&](int32_t c) { return writer->SetDouble(c, Doc().ID()); });
        Put(writer, t.IgnoredField.value, id, [&](int32_t c) { return writer->SetInt(c, FIsIgnored ? 1 : 0); });
        Put(writer, t.DeletedField.value, id, [&](int32_t c) { return writer->SetInt(c, FIsDeleted ? 1 : 0); });
        // Cleared after the last column, so an exception in one of the writes leaves the subject
        // marked for the next store.
        FIsModified = false;
    }
    for (TAgreementSubject* child : FChildren) child->StoreRecord(writer);
}

// ---- TAgreementSubjectsHash

TAgreementSubjectsHash::TAgreementSubjectsHash(TAgreementSettings* settings, kiv::IKivoraKernel* kernel,
                                               TSubjectsDocument* document)
    : FSettings(settings), FKernel(kernel), FDocument(document) {}

// Works in two passes, since a child's row may come before its parent's. Deleted subjects are kept
// in the table too, but are not linked to a parent.
void TAgreementSubjectsHash::Load() {
    Clear();
    const TAgreementSubjects& t = FSettings->Subjects;
    TAgreementTableRead read(FKernel, FSettings, t.Table.value);
    read.Condition(t.DocumentField.value, kiv::cndEqual, FDocument->ID());
    read.Open();
    // Linked in load order, so that children keep the reader's order whatever the hash's.
    std::vector<TAgreementSubject*> loaded;
    while (read.Next()) {
        auto subject = std::make_unique<TAgreementSubject>(FSettings, FKernel, this);
        subject->SetDocument(FDocument);
        subject->SetID(read.RecordId());
        double value = 0;
        read.Number(t.TableField.value, value);
        subject->SetTableID(value);
        read.Number(t.RecordField.value, value);
        subject->SetRecordID(value);
        read.Number(t.ParentField.value, value);
        subject->SetParentID(value);
        read.Number(t.IgnoredField.value, value);
        subject->SetIsIgnored(value != 0);
        read.Number(t.DeletedField.value, value);
        // No children are linked yet, so the mark stays on this subject and does not spread as it
        // would later.
        subject->SetIsDeleted(value != 0);
        loaded.push_back(subject.get());
        Add(subject.release());
    }
    for (TAgreementSubject* subject : loaded) {
        if (!subject->IsDeleted() && subject->ParentID() > 0) {
            // A subject whose parent was not loaded stays without one, as a root, but keeps the
            // parent id it was read with.
            if (TAgreementSubject* parent = FindSubject(subject->ParentID())) {
                subject->SetParent(parent);
                parent->AddChild(subject);
            }
        }
        // The setters above mark a subject modified; without this a freshly loaded document would
        // be written back in full.
        subject->SetIsModified(false);
    }
}

// A phantom is a subject whose record is no longer found in its own table. Each subject not marked
// deleted costs one search. Marking one deletes its children as well, and the walk then skips
// those it has not reached yet.
void TAgreementSubjectsHash::CheckPhantoms() {
    ForEach([&](TAgreementSubject* subject) {
        TAgreementTableRead read(FKernel, FSettings, subject->TableID());
        read.Condition(TAgreementTableRead::kKeyField, kiv::cndEqual, subject->RecordID());
        read.Open();
        if (read.Next()) return false;
        subject->SetIsDeleted(true);
        kiv::PutFmt(kiv::TLogLevel::INFO, "В документе %.0f найден фантомный ПС %.0f и отмечен как удаленный",
                    FDocument->ID(), subject->ID());
        return true;
    });
}

TAgreementSubject* TAgreementSubjectsHash::FindSubject(double key) {
    return static_cast<TAgreementSubject*>(Find(key));
}

// Table id 0 matches a record in any table. The walk does not stop at the first match, and that is
// how duplicates are noticed. Deleted subjects are not found.
TAgreementSubject* TAgreementSubjectsHash::FindSubject(double tableId, double recordId) {
    TAgreementSubjectFinder finder{tableId, recordId, nullptr};
    ForEach([&](TAgreementSubject* subject) { return finder.CheckSubject(subject); });
    return finder.Subject;
}

bool TAgreementSubjectFinder::CheckSubject(TAgreementSubject* subject) {
    if (subject->RecordID() != RecordID || (TableID != 0 && subject->TableID() != TableID)) return false;
    // A second match is an error only if the first one has an id. A first match not saved yet (id
    // 0) is replaced by the later one.
    if (Subject && Subject->ID() != 0)
        throw Exception(TwoIds("Найдены предметы-дубликаты %.0f и %.0f", Subject->ID(), subject->ID()));
    Subject = subject;
    return true;
}

// The subject stays in the table and in its parent's children; only the mark changes, so pointers
// to it remain valid.
void TAgreementSubjectsHash::DeleteSubject(TAgreementSubject* subject) {
    if (!subject) return;
    for (TAgreementSubject* child : subject->Children()) DeleteSubject(child);
    subject->SetIsDeleted(true);
}

// The pointers are copied first because an action may change a subject's id, which moves it within
// the hash table during the walk. The order is the hash table's, and the action's result is
// ignored.
void TAgreementSubjectsHash::ForEachEvenDeleted(const TSubjectProc& proc) const {
    std::vector<TAgreementSubject*> subjects;
    subjects.reserve(static_cast<size_t>(Count()));
    kiv::THashTable::ForEach([&](kiv::THashEntry* entry) { subjects.push_back(static_cast<TAgreementSubject*>(entry)); });
    for (TAgreementSubject* subject : subjects) proc(subject);
}

// A true result does not end the walk; callers collect their answer in captured variables or a
// checker. The deleted mark is read when a subject's turn comes, so marks set earlier in the same
// walk count.
void TAgreementSubjectsHash::ForEach(const TSubjectProc& proc) const {
    ForEachEvenDeleted([&](TAgreementSubject* subject) { return subject->IsDeleted() ? false : proc(subject); });
}

// The parent comes before its children. True from the action skips the subtree below that subject,
// while its siblings are still visited.
void TAgreementSubjectsHash::WalkSubjectsDown(TAgreementSubject* subject, const TSubjectProc& action) {
    if (!subject) throw Exception("WalkSubjectsDown: нет предмета согласования");
    if (action(subject)) return;
    for (TAgreementSubject* child : subject->Children()) WalkSubjectsDown(child, action);
}

void TAgreementSubjectsHash::WalkSubjectsUp(TAgreementSubject* subject, const TSubjectProc& action) {
    for (TAgreementSubject* s = subject; s; s = s->Parent())
        if (action(s)) return;
}

bool TAgreementSubjectsHash::HasDisagreedSubjects() {
    THasDisagreedSubjectsChecker checker{FDocument->CurIteration()};
    ForEach([&](TAgreementSubject* subject) { return checker.CheckSubject(subject); });
    return checker.HasDisagreed;
}

// Unlike HasDisagreedSubjects, this also finds disagreements of earlier iterations that were not
// followed by a considered mark.
bool TAgreementSubjectsHash::HasDisagreedSubjects2() {
    THasDisagreedSubjectsChecker checker{FDocument->CurIteration()};
    ForEach([&](TAgreementSubject* subject) { return checker.CheckSubject2(subject); });
    return checker.HasDisagreed;
}

// Only a disagreement at the node denies agreement: undecided subjects and an empty table give
// true.
bool TAgreementSubjectsHash::IsAgreed(int32_t I, const TRouteNode* node) {
    bool agreed = true;
    ForEach([&](TAgreementSubject* subject) {
        if (subject->GetAgreed(I, node) == asDisagreed) agreed = false;
        return !agreed;
    });
    return agreed;
}

std::string TAgreementSubjectsHash::DocumetStatusBySubjects(int32_t I, const TRouteNode* node) {
    if (!node) return {};
    TDocumentStatusBySubjectsChecker checker{I, node->ID()};
    ForEach([&](TAgreementSubject* subject) { return checker.CheckSubject(subject); });
    switch (checker.SubjectsStatus) {
    case ssAgreed: return "Согласован";
    case ssDisagreed: return "Не согласован";
    case ssConsidered: return "Исправлен";
    case ssNone: break;
    }
    return {};
}

// Writes the node's own entry directly, without the spreading and the notification of SetAgreed; a
// bulk action reaches the other subjects by itself.
void TSubjectAction::Apply(TAgreementSubject* subject) const {
    TSubjectHistoryEntry* entry = subject->History().GetEntry(Iteration, RouteNode, 0);
    entry->SetActionDate(ActionDate);
    entry->SetActor(Actor);
    entry->SetOperation(Operation);
    entry->SetSubject(subject);
}

void TAgreementSubjectsHash::SetAgreedAll(bool agreed, TRouteNode* node, bool onlyUndecided) {
    // Built once, so all subjects of one bulk action carry the same time and actor.
    const TSubjectAction action{FDocument->Now(), FDocument->CurrentActor(), FDocument->CurIteration(), node,
                                agreed ? soAgreed : soDisagreed};
    ForEach([&](TAgreementSubject* subject) {
        if (!subject->NeedsConsideration() || !subject->IsActive()) return false;
        // A decision the node made in an earlier iteration also counts as decided here, because
        // GetAgreed falls back to it.
        if (onlyUndecided && subject->GetAgreed(action.Iteration, node) != asNone) return false;
        action.Apply(subject);
        return true;
    });
}

void TAgreementSubjectsHash::SetAgreedAll(bool agreed, TRouteNode* node) { SetAgreedAll(agreed, node, false); }

void TAgreementSubjectsHash::SetAgreedAllNotConsidered(bool agreed, TRouteNode* node) {
    SetAgreedAll(agreed, node, true);
}

void TAgreementSubjectsHash::ClearAgreement(int32_t I, const TRouteNode* node) {
    ForEach([&](TAgreementSubject* subject) {
        if (!subject->NeedsConsideration()) return false;
        const TSubjectHistory& history = subject->History();
        for (int i = 0; i < history.Count(); ++i) {
            TSubjectHistoryEntry* entry = history.Item(i);
            if (entry->Iteration() == I && entry->RouteNode() == node && entry->Operation() != soNone &&
                !entry->IsDeleted())
                entry->SetIsDeleted(true);
        }
        return true;
    });
}

// Makes the next LastMTime of each subject search the audit again; call it when records may have
// changed since the last read.
void TAgreementSubjectsHash::UpdateLastMTimes() {
    ForEach([](TAgreementSubject* subject) {
        subject->DropLastMTime();
        return true;
    });
}

// A change of the subject's record and a change of the subject's own row both count. For subject
// 50 on record 7 of table 12 the search is (table 12 and record 7) or (subjects table and record
// 50); the brackets keep each table paired with its record.
double TAgreementSubjectsHash::ReadLastMTime(const TAgreementSubject& subject) {
    const TAudit& audit = FSettings->Audit;
    TAgreementTableRead read(FKernel, FSettings, audit.Table.value);
    kiv::IFindGenerator& find = read.Find();
    find.OpenBracket();
    read.Condition(audit.TableIDField.value, kiv::cndEqual, subject.TableID());
    find.And();
    read.Condition(audit.RecordIDField.value, kiv::cndEqual, subject.RecordID());
    find.CloseBracket();
    find.Or();
    find.OpenBracket();
    read.Condition(audit.TableIDField.value, kiv::cndEqual, FSettings->Subjects.Table.value);
    find.And();
    read.Condition(audit.RecordIDField.value, kiv::cndEqual, subject.ID());
    find.CloseBracket();
    read.Sort(audit.OpTimeField.value, false);
    read.Open();
    // The sort puts the latest operation first, so one row is enough. No row gives 0, which is
    // earlier than any real decision date.
    if (!read.Next()) return 0;
    double time = 0;
    if (!read.Date(audit.OpTimeField.value, time))
        throw Exception(OneId("Запись аудита %.0f без времени операции", read.RecordId()));
    return time;
}

// Asks the document's datamodel, not the server, so it also catches rows deleted in this session
// and not yet saved. CheckPhantoms searches the tables instead.
void TAgreementSubjectsHash::CleanupSubjects() {
    kiv::IDatamodel* datamodel = FDocument->Datamodel();
    if (!datamodel) throw Exception("Нет модели данных документа согласования");
    ForEach([&](TAgreementSubject* subject) {
        if (datamodel->GetRowModificationState(subject->TableID(), subject->RecordID()) != kRowDeleted) return false;
        subject->SetIsDeleted(true);
        return true;
    });
}

// ---- the walk objects

bool THasDisagreedSubjectsChecker::CheckSubject(TAgreementSubject* subject) {
    NewestFirst(subject->History(), [&](const TSubjectHistoryEntry* entry) {
        if (entry->IsDeleted()) return true;
        if (entry->Iteration() < Iteration) return false;
        if (entry->Operation() == soDisagreed) HasDisagreed = true;
        return true;
    });
    return HasDisagreed;
}

// Goes back through all iterations to the nearest disagreement or considered mark; agreements in
// between are passed over. A disagreement followed by a considered mark therefore does not count.
bool THasDisagreedSubjectsChecker::CheckSubject2(TAgreementSubject* subject) {
    NewestFirst(subject->History(), [&](const TSubjectHistoryEntry* entry) {
        if (entry->IsDeleted()) return true;
        if (entry->Operation() == soDisagreed) {
            HasDisagreed = true;
            return false;
        }
        return entry->Operation() != soCommentsConsidered;
    });
    return HasDisagreed;
}

// Disagreed outranks considered, which outranks agreed, whatever the order of entries: agreed,
// considered, agreed gives ssConsidered. Subjects without an entry for the node and iteration have
// no say.
bool TDocumentStatusBySubjectsChecker::CheckSubject(TAgreementSubject* subject) {
    if (Undefined) return false;
    const TSubjectHistory& history = subject->History();
    for (int i = 0; i < history.Count(); ++i) {
        const TSubjectHistoryEntry* entry = history.Item(i);
        if (entry->IsDeleted() || entry->Iteration() != Iteration || !entry->RouteNode() ||
            entry->RouteNode()->ID() != Node)
            continue;
        switch (entry->Operation()) {
        case soNone:
            // One entry without a decision leaves the whole document without a status, and the
            // flag keeps later subjects from setting one again.
            Undefined = true;
            SubjectsStatus = ssNone;
            return true;
        case soDisagreed: SubjectsStatus = ssDisagreed; break;
        case soCommentsConsidered:
            if (SubjectsStatus == ssNone || SubjectsStatus == ssAgreed) SubjectsStatus = ssConsidered;
            break;
        case soAgreed:
            if (SubjectsStatus == ssNone) SubjectsStatus = ssAgreed;
            break;
        }
    }
    return true;
}

// Id 0 names no subject to pass over: unsaved subjects all have it.
bool TSubjectHistoryChecker::Counts(const TAgreementSubject* subject) const {
    return IgnoredSubjectID == 0 || subject->ID() != IgnoredSubjectID;
}

bool TSubjectHistoryChecker::HasComment(TAgreementSubject* subject) {
    if (Counts(subject) && subject->HasComment(Iteration)) Found = true;
    return Found;
}

// Uses the status over all nodes, so under strict rules an undecided subject counts as disagreed.
// IsDisagreedAtNode needs an actual decision at its node.
bool TSubjectHistoryChecker::IsDisagreed(TAgreementSubject* subject) {
    if (Counts(subject) && subject->GetAgreed(Iteration) == asDisagreed) Found = true;
    return Found;
}

bool TSubjectHistoryChecker::IsDisagreedAtNode(TAgreementSubject* subject) {
    if (Counts(subject) && subject->GetAgreed(Iteration, RouteNode) == asDisagreed) Found = true;
    return Found;
}

// A changed history entry is enough, even if the subject's own row is unchanged. Found stays set
// for the subjects that follow.
bool TSubjectModifiedChecker::CheckSubject(TAgreementSubject* subject) {
    bool modified = subject->IsModified();
    for (int i = 0; !modified && i < subject->History().Count(); ++i) modified = subject->History().Item(i)->IsModified();
    if (modified) Found = true;
    return Found;
}

}  // namespace agreement
