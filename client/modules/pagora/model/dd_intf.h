// The interfaces of the document module's items.
#pragma once

#include <string>
#include <vector>

#include "modules/pagora/rt/RVItem.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/ComBase.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

// The node type of a document, compared as its character code.
inline constexpr int32_t kDocumentNodeType = '*';

// An item of a kind that stores itself in a document body: its kind tag and its record.
class IDocumentItem : public kiv::IUnknown {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{00E39EEE-6964-49C4-A010-220C54F5237E}");
    // 1. The implementing item.
    virtual rt::TCustomRVItemInfo* GetSelf() noexcept = 0;
    // 2. The item's text.
    virtual std::string GetText() noexcept = 0;
    // 3. Writes the entry (kind tag, then the record as tag 202) for the owning item.
    virtual void Store(const rt::TCustomRVItemInfo& owner, kiv::TTaggedWriter& writer) noexcept = 0;
    // 4. Reads the record for the owning item from a reader over the record's stream; false when the
    //    record is malformed (nothing is raised across the interface).
    virtual bool Load(rt::TCustomRVItemInfo& owner, kiv::TTaggedReader& reader) noexcept = 0;

protected:
    ~IDocumentItem() = default;
};

// A point of a scheme, in the scheme's own coordinates.
struct TDPoint {
    double x = 0;
    double y = 0;
    bool operator==(const TDPoint&) const = default;
};

// Where the scheme view stands when it shows a marked place: its origin and scale.
struct TRemarkViewPoint {
    TDPoint origin;
    double scale = 0;
    bool operator==(const TRemarkViewPoint&) const = default;
};

// A marked place on a scheme node: one point for a click, two for a rectangle.
struct TRemarkObj {
    double schemeId = 0;
    std::vector<TDPoint> points;
    TRemarkViewPoint viewPoint;
    bool operator==(const TRemarkObj&) const = default;
};

// Answered by both kinds of link a text item can carry.
class IHyperLinkItem : public kiv::IUnknown {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{6F0C2B1E-3A57-4D8B-9E61-2C4A7B9D0E13}");

protected:
    ~IHyperLinkItem() = default;
};

// A link to a node of the metadata tree, to an anchor of the document, or to an outside address.
class IDocumentHyperLinkItem : public IHyperLinkItem {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{B3D94E27-81C6-4F0A-A5D2-7E19C60B4F88}");
    // 1. The target node's id: 0 the document itself, negative an outside address.
    virtual double GetHelpNode() noexcept = 0;
    // 2. The command following the link runs.
    virtual kiv::TKivNodeAction GetNodeAction() noexcept = 0;
    // 3. The anchor inside the target document; -1 for none.
    virtual int32_t GetAnchor() noexcept = 0;

protected:
    ~IDocumentHyperLinkItem() = default;
};

// A link to a marked place on a scheme node.
class ISchemeHyperLinkItem : public IHyperLinkItem {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{2E7A5C90-D14B-4B63-8F3E-95A0C1D7B264}");
    // 1. A copy of the marked place.
    virtual TRemarkObj GetRemark() noexcept = 0;

protected:
    ~ISchemeHyperLinkItem() = default;
};

// The sides SetSelectedCellsBorders shows: one side, all four, or none.
enum TCellBorders : int32_t { cbLeft, cbRight, cbTop, cbBottom, cbOuter, cbNon };

// A document table as the editor's table commands use it; every operation works on the table's
// selection rectangle (the edited cell included).
class IDocumentTable : public kiv::IUnknown {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{23ADBEC8-F30C-4CCE-96C7-C9BAB68A3919}");
    virtual bool MergeSelectedCells(bool allowMergeRC) noexcept = 0;
    virtual bool CanMergeSelectedCells(bool allowMergeRC) noexcept = 0;
    virtual void UnmergeSelectedCells(bool unmergeRows, bool unmergeCols) noexcept = 0;
    virtual bool CanUnMergeSelectedCells() noexcept = 0;
    virtual void InsertColsLeft(int count) noexcept = 0;
    virtual void InsertColsRight(int count) noexcept = 0;
    virtual void InsertRowsAbove(int count) noexcept = 0;
    virtual void InsertRowsBelow(int count) noexcept = 0;
    // With every row selected nothing is deleted and allRows is set: the caller removes the table.
    virtual void DeleteSelectedRows(bool& allRows) noexcept = 0;
    virtual void DeleteSelectedCols(bool& allCols) noexcept = 0;
    virtual void SelectRows(int startRow, int count) noexcept = 0;
    virtual void SelectCols(int startCol, int count) noexcept = 0;
    // False (and a beep) without a selection.
    virtual bool SetSelectedCellsBorders(TCellBorders borders) noexcept = 0;
    virtual int SelectedColsCount() noexcept = 0;
    virtual int SelectedRowsCount() noexcept = 0;
    virtual bool IsSelected() noexcept = 0;
    virtual bool IsMerged() noexcept = 0;
    // The copied selection (nothing for a single cell).
    virtual void CopySelected(kiv::TTaggedWriter& writer) noexcept = 0;
    // Pastes a copied selection at the selection; false when the block is malformed (what was read
    // before the fault stays pasted).
    virtual bool PasteSelected(kiv::TTaggedReader& reader) noexcept = 0;

protected:
    ~IDocumentTable() = default;
};

}  // namespace pagora
