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

namespace agreement {

class TAgreementSettings;
class TAgreementSubject;
class TRouteNode;
class TSubjectsDocument;

class THistoryEntry {
public:
    THistoryEntry(TAgreementSettings* settings, TSubjectsDocument* document);
    virtual ~THistoryEntry() = default;
    THistoryEntry(const THistoryEntry&) = delete;
    THistoryEntry& operator=(const THistoryEntry&) = delete;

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

// One decision (or remark) of a point or a contragent on a subject.
class TSubjectHistoryEntry : public THistoryEntry {
public:
    using THistoryEntry::THistoryEntry;

    TAgreementSubject* Subject() const noexcept { return FSubject; }
    void SetSubject(TAgreementSubject* value);
    const std::string& Comment() const noexcept { return FComment; }
    void SetComment(const std::string& value);
    // The formatted comment's bytes as the entry holds them.
    const std::vector<uint8_t>& CommentRaw() const noexcept { return FCommentRaw; }
    // The same bytes change nothing.
    void SetCommentRaw(const std::vector<uint8_t>& value);
    const TCommentFilesArr& CommentFilesArr() const noexcept { return FCommentFilesArr; }
    // Files of the same names and bytes in the same order change nothing.
    void SetCommentFilesArr(const TCommentFilesArr& value);
    bool CommentFilesArrModified() const noexcept { return FCommentFilesArrModified; }
    void SetCommentFilesArrModified(bool value) noexcept { FCommentFilesArrModified = value; }
    TSubjectOperation Operation() const noexcept { return FOperation; }
    void SetOperation(TSubjectOperation value);

private:
    std::string FComment;
    std::vector<uint8_t> FCommentRaw;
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

}  // namespace agreement
