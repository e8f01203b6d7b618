// The history entries of a document under agreement and their lists, oldest first: what the
// subjects' agreement is computed from and what their changes create. Every setter takes only a
// different value and then marks the entry modified, so a save writes exactly what changed.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/agreement/model/ag_types.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kiv {
class IKivoraKernel;
struct TKivNodeDrawInfo;
}  // namespace kiv

namespace agreement {

class TAgreementSettings;
class TAgreementSubject;
class TAgreementTableRead;
class TRouteArc;
class TRouteNode;
class TSubjectsDocument;

// What a document history entry records.
enum TDocumentOperation : int32_t { doSent, doReceived, doUnknown };

class THistoryEntry {
public:
    THistoryEntry(TAgreementSettings* settings, TSubjectsDocument* document);
    virtual ~THistoryEntry() = default;
    THistoryEntry(const THistoryEntry&) = delete;
    THistoryEntry& operator=(const THistoryEntry&) = delete;

    // The reader standing on the entry's history record; the entry is then not modified. A record
    // the entry cannot stand for fails with "ОШИБКА! Некорректная запись в истории согласования …".
    virtual void Load(TAgreementTableRead& read);
    // Writes the entry through the history table's writer when it is modified.
    virtual void Store(kiv::IDbTableWriter* writer);
    // The actor's node as the metadata tree draws it.
    void GetActorNodeInfo(kiv::TKivNodeDrawInfo& info) const;

    double ID() const noexcept { return FID; }
    void SetID(double value);
    double ActionDate() const noexcept { return FActionDate; }
    void SetActionDate(double value);
    double Actor() const noexcept { return FActor; }
    void SetActor(double value);
    int32_t Iteration() const noexcept { return FIteration; }
    void SetIteration(int32_t value);
    TRouteNode* RouteNode() const noexcept { return FRouteNode; }
    void SetRouteNode(TRouteNode* value);
    // 0: the point itself.
    double Contragent() const noexcept { return FContragent; }
    void SetContragent(double value);
    bool IsModified() const noexcept { return FIsModified; }
    void SetIsModified(bool value) noexcept { FIsModified = value; }
    bool IsDeleted() const noexcept { return FIsDeleted; }
    void SetIsDeleted(bool value);
    TSubjectsDocument* Document() const noexcept { return FDocument; }
    void SetDocument(TSubjectsDocument* value) noexcept { FDocument = value; }

protected:
    // Takes value into field when it differs, marking the entry modified.
    template <class T>
    void Take(T& field, const T& value) {
        if (field == value) return;
        field = value;
        FIsModified = true;
    }
    // The record's part every entry shares; the writer is left on the record, and false when the
    // entry is deleted (its record, when it has one, deleted) and nothing more is to be written.
    bool StoreBase(kiv::IDbTableWriter* writer);
    // Fails naming the record.
    [[noreturn]] void Fail(const char* what) const;

    double FID = 0;
    double FActionDate = 0;
    double FActor = 0;
    int32_t FIteration = 0;
    TRouteNode* FRouteNode = nullptr;
    TSubjectsDocument* FDocument;
    TAgreementSettings* FSettings;
    double FContragent = 0;
    bool FIsModified = false;
    bool FIsDeleted = false;
};

// A file attached to a subject's decision.
struct TCommentFileRec {
    std::string FileName;
    std::vector<uint8_t> FileStream;

    bool operator==(const TCommentFileRec&) const = default;
};
using TCommentFilesArr = std::vector<TCommentFileRec>;

// The document's arrival at or departure from a route point.
class TDocumentHistoryEntry : public THistoryEntry {
public:
    using THistoryEntry::THistoryEntry;

    void Load(TAgreementTableRead& read) override;
    void Store(kiv::IDbTableWriter* writer) override;

    TDocumentOperation Operation() const noexcept { return FOperation; }
    void SetOperation(TDocumentOperation value);
    // The entry is the document's current arrival at its point.
    bool IsLastActionDate() const noexcept { return FIsLastActionDate; }
    void SetIsLastActionDate(bool value);
    // The move was automatic.
    bool SkipPoint() const noexcept { return FSkipPoint; }
    void SetSkipPoint(bool value);
    // The move belongs to a restart of the agreement.
    bool Restart() const noexcept { return FRestart; }
    void SetRestart(bool value);

private:
    TDocumentOperation FOperation = doUnknown;
    bool FIsLastActionDate = false;
    bool FSkipPoint = false;
    bool FRestart = false;
};

// One decision (or remark) of a point or a contragent on a subject.
class TSubjectHistoryEntry : public THistoryEntry {
public:
    using THistoryEntry::THistoryEntry;

    void Load(TAgreementTableRead& read) override;
    void Store(kiv::IDbTableWriter* writer) override;

    TAgreementSubject* Subject() const noexcept { return FSubject; }
    void SetSubject(TAgreementSubject* value);
    const std::string& Comment() const noexcept { return FComment; }
    void SetComment(const std::string& value);
    // The formatted comment's bytes, fetched from the server by the first read when the entry was
    // read from a record with them. A failed fetch is raised and leaves the entry as it was.
    const std::vector<uint8_t>& CommentRaw();
    // The same bytes change nothing; other bytes are the entry's own from then on.
    void SetCommentRaw(const std::vector<uint8_t>& value);
    // The history record whose formatted comment is still to be fetched; 0 none, -1 fetched or set.
    double CommentRawRowId() const noexcept { return FCommentRawRowId; }
    const TCommentFilesArr& CommentFilesArr() const noexcept { return FCommentFilesArr; }
    // Files of the same names and bytes in the same order change nothing.
    void SetCommentFilesArr(const TCommentFilesArr& value);
    bool CommentFilesArrModified() const noexcept { return FCommentFilesArrModified; }
    void SetCommentFilesArrModified(bool value) noexcept { FCommentFilesArrModified = value; }
    TSubjectOperation Operation() const noexcept { return FOperation; }
    void SetOperation(TSubjectOperation value);

private:
    // The comment cut to the column's length, the whole text kept as the formatted comment.
    void CutComment(int32_t maxChars);
    // The log lines of the formatted comment name the entry, its comment and current bytes.
    std::string BlobArguments() const;

    std::string FComment;
    std::vector<uint8_t> FCommentRaw;
    double FCommentRawRowId = 0;
    TSubjectOperation FOperation = soNone;
    TAgreementSubject* FSubject = nullptr;
    TCommentFilesArr FCommentFilesArr;
    bool FCommentFilesArrModified = false;
};

// Entries, oldest first, owned by the list.
class THistory {
public:
    THistory(TAgreementSettings* settings, TSubjectsDocument* document);
    virtual ~THistory() = default;
    THistory(const THistory&) = delete;
    THistory& operator=(const THistory&) = delete;

    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    THistoryEntry* Item(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    // Takes ownership and appends.
    void Add(std::unique_ptr<THistoryEntry> entry);
    void Clear() noexcept { FItems.clear(); }
    TSubjectsDocument* Document() const noexcept { return FDocument; }
    void SetDocument(TSubjectsDocument* value) noexcept { FDocument = value; }
    // From the newest entry, skipping deleted ones and stopping at the first of an iteration below
    // I: the first of iteration I at that node (the same object) with that contragent; nil when none.
    THistoryEntry* FindEntry(int32_t I, const TRouteNode* node, double contragent) const;
    // FindEntry, or else a new entry of that iteration, node and contragent, appended.
    THistoryEntry* GetEntry(int32_t I, TRouteNode* node, double contragent);
    // Every entry, in list order.
    template <class Proc>
    void ForEach(Proc&& proc) const {
        for (const auto& entry : FItems) proc(entry.get());
    }

protected:
    virtual std::unique_ptr<THistoryEntry> CreateEntry() = 0;

    TAgreementSettings* FSettings;
    TSubjectsDocument* FDocument;

private:
    std::vector<std::unique_ptr<THistoryEntry>> FItems;
};

// A subject's entries.
class TSubjectHistory : public THistory {
public:
    using THistory::THistory;

    TSubjectHistoryEntry* Item(int index) const { return static_cast<TSubjectHistoryEntry*>(THistory::Item(index)); }
    TSubjectHistoryEntry* FindEntry(int32_t I, const TRouteNode* node, double contragent) const {
        return static_cast<TSubjectHistoryEntry*>(THistory::FindEntry(I, node, contragent));
    }
    TSubjectHistoryEntry* GetEntry(int32_t I, TRouteNode* node, double contragent) {
        return static_cast<TSubjectHistoryEntry*>(THistory::GetEntry(I, node, contragent));
    }

protected:
    std::unique_ptr<THistoryEntry> CreateEntry() override;
};

// The document's own entries.
class TDocumentHistory : public THistory {
public:
    using THistory::THistory;

    TDocumentHistoryEntry* Item(int index) const { return static_cast<TDocumentHistoryEntry*>(THistory::Item(index)); }
    TDocumentHistoryEntry* FindEntry(int32_t I, const TRouteNode* node) const {
        return static_cast<TDocumentHistoryEntry*>(THistory::FindEntry(I, node, 0));
    }
    TDocumentHistoryEntry* GetEntry(int32_t I, TRouteNode* node) {
        return static_cast<TDocumentHistoryEntry*>(THistory::GetEntry(I, node, 0));
    }
    // The maximum length of the history's comment column, as the last Load read it.
    int32_t MaxCommentChars() const noexcept { return FMaxCommentChars; }

    // The document's history records, oldest first: document entries into this list, subject
    // entries into their subjects' histories (the document's route and subjects loaded before).
    void Load();
    // Each point's newest arrival of the highest iteration becomes its current one.
    void UpdateLastActionDates();

protected:
    std::unique_ptr<THistoryEntry> CreateEntry() override;

private:
    int32_t FMaxCommentChars = 0;
};

// The writers of one save of a document's agreement: subjects, history entries and passed-arc
// marks, whose changes then join the document's datamodel transaction (or are posted directly).
class TSaver {
public:
    // The three writers over the settings' subjects, history and passed-arcs tables of the kernel's
    // session; a missing session or writer fails.
    TSaver(TAgreementSettings* settings, kiv::IKivoraKernel* kernel, double documentID);

    TAgreementSettings* Settings() const noexcept { return FSettings; }
    kiv::IKivoraKernel* Kernel() const noexcept { return FKernel; }
    double DocumentID() const noexcept { return FDocumentID; }
    kiv::IDbTableWriter* SubjectsWriter() const noexcept { return FSubjectsWriter.Get(); }
    kiv::IDbTableWriter* HistoryWriter() const noexcept { return FHistoryWriter.Get(); }
    kiv::IDbTableWriter* PassedArcsWriter() const noexcept { return FPassedArcsWriter.Get(); }

    // The subject's root's record with its subtree's (each written once); then the subject's
    // entries in order.
    void StoreSubject(TAgreementSubject* subject);
    void StoreHistoryEntry(THistoryEntry* entry);
    // Only a changed passed mark writes: a new record for a newly passed arc, the record deleted
    // for an arc no longer passed.
    void StorePassedArc(TRouteArc* arc);
    // The writers' changes handed to the datamodel: passed arcs, subjects, history.
    void NotifyDatamodel(kiv::IDatamodel* datamodel);
    // Posts the subjects and then the history directly to the server; the first writer's failure
    // is raised, the history then not posted.
    void Commit();

private:
    kiv::ComPtr<kiv::IDbTableWriter> OpenWriter(double table) const;

    TAgreementSettings* FSettings;
    kiv::IKivoraKernel* FKernel;
    double FDocumentID;
    kiv::ComPtr<kiv::IDbTableWriter> FSubjectsWriter;
    kiv::ComPtr<kiv::IDbTableWriter> FHistoryWriter;
    kiv::ComPtr<kiv::IDbTableWriter> FPassedArcsWriter;
};

// A document's agreement written in the save's order: every subject (deleted ones included), every
// passed mark of the route, the current-arrival marks recomputed, every document entry; then the
// writers' changes handed to the document's datamodel, whose transaction commits them.
void SaveAgreement(TSubjectsDocument& document, TDocumentHistory& history);

// The formatted comment of a history record, asked of the server as one blob value.
struct TBlobValueRequest {
    kiv::TRequestHeader Header;
    std::vector<uint8_t> Data;
};
TBlobValueRequest FormattedCommentRequest(double table, double row, int32_t field);

}  // namespace agreement
