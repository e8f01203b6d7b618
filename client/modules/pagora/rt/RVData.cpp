/*
 * Keeps an item list and its marker list in step while items are appended, moved in from another
 * list or cleared. AddItem settles an item's flags before it enters the vector and tells it its
 * index afterwards. The positional edits leave the marker list alone, so RebuildMarkers has to
 * follow when they move markers.
 */
#include "modules/pagora/rt/RVData.h"

#include <string>

#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt {

TCustomRVData::~TCustomRVData() { Clear(); }

void TCustomRVData::Clear() {
    // Markers go first, so the marker list never outlasts the items it was filled from.
    markers_.Clear();
    pendingCheckpoint_.reset();
    items_.clear();
}

void TCustomRVData::TakeItems(TCustomRVData& from) {
    // Taking from itself would grow the vector during the loop over it, and an empty list has no
    // front item.
    if (&from == this || from.items_.empty()) return;
    from.items_.front()->SameAsPrev = false;
    for (auto& item : from.items_) {
        // Must come before the move, which leaves the pointer null.
        if (auto* marker = dynamic_cast<TRVMarkerItemInfo*>(item.get())) markers_.Add(*marker);
        items_.push_back(std::move(item));
    }
    // Drops the emptied pointers left by the moves, along with the other list's markers and
    // pending checkpoint.
    from.Clear();
}

TCustomRVItemInfo& TCustomRVData::AddItem(std::unique_ptr<TCustomRVItemInfo> item) {
    TCustomRVItemInfo& added = *item;
    added.BeforeLoading();
    // The model's own text form holds no NUL: a stored text ends at one.
    if (added.Text().find('\0') != std::string::npos) {
        std::string text = added.Text();
        std::erase(text, '\0');
        added.SetText(std::move(text));
    }
    added.Unicode = true;
    // The first item of a list starts its paragraph, whatever it was read with.
    if (items_.empty()) added.SameAsPrev = false;
    if (added.FullWidth()) added.BR = false;
    // The move empties the pending pointer, so just one item gets the checkpoint.
    if (pendingCheckpoint_) added.Checkpoint = std::move(pendingCheckpoint_);
    items_.push_back(std::move(item));
    // Called after the append so that the index is real: the fourth item is told 3. The reference
    // stays valid because the vector moves pointers, not items.
    added.Inserted(*this, items_.size() - 1);
    if (!cell_) added.AfterLoading();
    if (auto* marker = dynamic_cast<TRVMarkerItemInfo*>(&added)) markers_.Add(*marker);
    return added;
}

void TCustomRVData::AddNamedCheckpointExTag(std::string name, bool raiseEvent, std::string tag) {
    pendingCheckpoint_ = std::make_unique<TRVCheckpoint>(TRVCheckpoint{std::move(name), std::move(tag), raiseEvent});
}

void TCustomRVData::EnumItems(const TItemVisitor& visit) {
    for (size_t i = 0; i < items_.size(); ++i) {
        TCustomRVItemInfo& item = *items_[i];
        // A table is visited before its cells and used again afterwards, so the visitor must not
        // free the item it is given.
        visit(item, *this, i);
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(&item)) {
            for (size_t r = 0; r < table->RowCount(); ++r)
                for (size_t c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c)) cell->EnumItems(visit);
        }
    }
}

void TCustomRVData::ReplaceItem(size_t index, std::unique_ptr<TCustomRVItemInfo> item) {
    items_[index] = std::move(item);
    items_[index]->Inserted(*this, index);
}

void TCustomRVData::InsertItemAt(size_t index, std::unique_ptr<TCustomRVItemInfo> item) {
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    items_[index]->Inserted(*this, index);
}

std::unique_ptr<TCustomRVItemInfo> TCustomRVData::TakeItemAt(size_t index) {
    // Ownership leaves the vector before the erase, which then removes only a null pointer.
    std::unique_ptr<TCustomRVItemInfo> item = std::move(items_[index]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    return item;
}

void TCustomRVData::RebuildMarkers() {
    // Cleared first, or markers already listed would be entered twice.
    markers_.Clear();
    for (auto& item : items_)
        if (auto* marker = dynamic_cast<TRVMarkerItemInfo*>(item.get())) markers_.Add(*marker);
}

}  // namespace pagora::rt
