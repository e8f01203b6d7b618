#include "modules/agreement/model/ag_history.h"

#include <utility>

namespace agreement {

THistoryEntry::THistoryEntry(TAgreementSettings* settings, TSubjectsDocument* document)
    : FDocument(document), FSettings(settings) {}

void THistoryEntry::SetID(double value) { Take(FID, value); }
void THistoryEntry::SetActionDate(double value) { Take(FActionDate, value); }
void THistoryEntry::SetActor(double value) { Take(FActor, value); }
void THistoryEntry::SetIteration(int32_t value) { Take(FIteration, value); }
void THistoryEntry::SetRouteNode(TRouteNode* value) { Take(FRouteNode, value); }
void THistoryEntry::SetContragent(double value) { Take(FContragent, value); }
void THistoryEntry::SetIsDeleted(bool value) { Take(FIsDeleted, value); }

void TSubjectHistoryEntry::SetSubject(TAgreementSubject* value) { Take(FSubject, value); }
void TSubjectHistoryEntry::SetComment(const std::string& value) { Take(FComment, value); }
void TSubjectHistoryEntry::SetCommentRaw(const std::vector<uint8_t>& value) { Take(FCommentRaw, value); }
void TSubjectHistoryEntry::SetOperation(TSubjectOperation value) { Take(FOperation, value); }

void TSubjectHistoryEntry::SetCommentFilesArr(const TCommentFilesArr& value) {
    if (FCommentFilesArr == value) return;
    FCommentFilesArr = value;
    FCommentFilesArrModified = true;
    FIsModified = true;
}

THistory::THistory(TAgreementSettings* settings, TSubjectsDocument* document)
    : FSettings(settings), FDocument(document) {}

void THistory::Add(std::unique_ptr<THistoryEntry> entry) { FItems.push_back(std::move(entry)); }

THistoryEntry* THistory::FindEntry(int32_t I, const TRouteNode* node, double contragent) const {
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        THistoryEntry* entry = it->get();
        if (entry->IsDeleted()) continue;
        if (entry->Iteration() < I) break;
        if (entry->Iteration() == I && entry->RouteNode() == node && entry->Contragent() == contragent) return entry;
    }
    return nullptr;
}

THistoryEntry* THistory::GetEntry(int32_t I, TRouteNode* node, double contragent) {
    if (THistoryEntry* found = FindEntry(I, node, contragent)) return found;
    std::unique_ptr<THistoryEntry> entry = CreateEntry();
    entry->SetIteration(I);
    entry->SetRouteNode(node);
    entry->SetContragent(contragent);
    THistoryEntry* made = entry.get();
    Add(std::move(entry));
    return made;
}

std::unique_ptr<THistoryEntry> TSubjectHistory::CreateEntry() {
    return std::make_unique<TSubjectHistoryEntry>(FSettings, FDocument);
}

}  // namespace agreement
