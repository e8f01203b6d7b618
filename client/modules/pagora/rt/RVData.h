// An item list of the rich-text model: a document's body, or a table cell's. The list owns its
// items in one vector; items are appended by the loading protocol of AddItem, which also attaches
// a pending checkpoint and enters markers in the marker list.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/pagora/rt/RVItem.h"
#include "modules/pagora/rt/RVMarkers.h"

namespace pagora::rt {

class TRVStyle;

class TCustomRVData {
public:
    // A document's list (cell false) or a table cell's.
    explicit TCustomRVData(TRVStyle* style, bool cell = false) : style_(style), cell_(cell) {}
    TCustomRVData(const TCustomRVData&) = delete;
    TCustomRVData& operator=(const TCustomRVData&) = delete;
    virtual ~TCustomRVData();

    TRVStyle* Style() const { return style_; }
    void SetStyle(TRVStyle* style) { style_ = style; }
    bool IsCell() const { return cell_; }

    size_t ItemCount() const { return items_.size(); }
    TCustomRVItemInfo& Item(size_t index) const { return *items_[index]; }
    const std::vector<std::unique_ptr<TCustomRVItemInfo>>& Items() const { return items_; }
    TRVMarkerList& Markers() { return markers_; }
    const TRVMarkerList& Markers() const { return markers_; }

    // Frees every item (and a pending checkpoint).
    void Clear();
    // Moves every item of the other list to the end of this one; the first of them starts a
    // paragraph.
    void TakeItems(TCustomRVData& from);

    // Appends an item as loading does: the item is told loading begins; the first item of the list
    // starts a paragraph; its text is taken into
    // the model's own form (the Unicode flag; no NUL); a new-line mark stays only on an item that does not
    // fill its own line; the pending checkpoint, if any, is attached; the item is inserted at the
    // end and told so; outside cells it is told loading ended; a marker joins the marker list.
    TCustomRVItemInfo& AddItem(std::unique_ptr<TCustomRVItemInfo> item);

    // Puts the item in place of the one at that index, which is freed; the item is told where it
    // was inserted.
    void ReplaceItem(size_t index, std::unique_ptr<TCustomRVItemInfo> item);

    // Editing: puts an item at the index (0 to ItemCount) as it is, and takes the item at the index
    // out of the list; neither touches the flags of the item or its neighbours. Markers moved in or
    // out need RebuildMarkers.
    void InsertItemAt(size_t index, std::unique_ptr<TCustomRVItemInfo> item);
    std::unique_ptr<TCustomRVItemInfo> TakeItemAt(size_t index);
    // The marker list made again from the items, in order.
    void RebuildMarkers();

    // A named checkpoint that the next appended item takes.
    void AddNamedCheckpointExTag(std::string name, bool raiseEvent, std::string tag);
    bool HasPendingCheckpoint() const { return pendingCheckpoint_ != nullptr; }
    void DropPendingCheckpoint() { pendingCheckpoint_.reset(); }

    // Every item of the list and, inside tables, of their cells, depth first in document order:
    // visit(item, its list, its index in that list).
    using TItemVisitor = std::function<void(TCustomRVItemInfo&, TCustomRVData&, size_t)>;
    void EnumItems(const TItemVisitor& visit);

private:
    TRVStyle* style_;
    bool cell_;
    std::vector<std::unique_ptr<TCustomRVItemInfo>> items_;
    std::unique_ptr<TRVCheckpoint> pendingCheckpoint_;
    TRVMarkerList markers_;
};

}  // namespace pagora::rt
