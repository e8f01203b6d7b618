// A table of a document: the model's table item stored in the document's own record (body kind
// 5), with the editor's table commands behind IDocumentTable. Every cell holds a whole document
// body, so tables nest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "modules/pagora/model/dd_intf.h"
#include "modules/pagora/rt/RVTable.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

class TDocumentText;

// The tables that outside data (a stored document, a pasted block) may make: rows, columns and
// cells of one table, cells of all the tables one load reads, and tables inside cells inside tables.
inline constexpr size_t kMaxTableRows = 100'000;
inline constexpr size_t kMaxTableCols = 1'000;
inline constexpr size_t kMaxTableCells = 1'000'000;
inline constexpr int kMaxTableLevels = 32;

// While one lives, the tables read count their cells against one budget of kMaxTableCells; the
// outermost scope of a load starts it. A body load and a cells block load each open one.
class TTableLoadScope {
public:
    TTableLoadScope();
    ~TTableLoadScope();
    TTableLoadScope(const TTableLoadScope&) = delete;
    TTableLoadScope& operator=(const TTableLoadScope&) = delete;
};

// An object of the table's selection: a selected cell, or an item.
struct TSelectedObject {
    rt::TCustomRVItemInfo* item = nullptr;
    rt::TRVTableCellData* cell = nullptr;
    bool operator==(const TSelectedObject&) const = default;
};

// What sounds when a table command cannot act (the editor gives the desktop's beep).
void SetTableBeep(std::function<void()> beep);

class TDocumentTable : public rt::TRVTableItemInfo, public IDocumentTable, public IDocumentItem, public kiv::IInspectable {
public:
    // An empty table on the item list that will hold it, in the list's sheet.
    explicit TDocumentTable(rt::TCustomRVData* rvData);

    // Records the kernel, the owning document and the edit mode and sets the table up as every
    // table of a document is: no outer border, spacing 4 around the cells in edit mode (else 0),
    // cell borders in colour 1 pixel wide, no spacing between cells.
    void InitCustomTable(kiv::IKivoraKernel* kernel, TDocumentText* doc, bool editMode);
    // Becomes a copy of src through src's stored form: cells, content and attributes.
    void Assign(const TDocumentTable& src);
    // Becomes a copy of any table of the model through the stored form (its kernel, document and
    // edit mode stay); cells with more than the bounds raise EDocumentFormat as a load does.
    void AssignTable(const rt::TRVTableItemInfo& src);
    // Runs the visitor over the items of every existing cell, row by row (nested tables' cells
    // included). Returns False.
    bool EnumItems(const rt::TCustomRVData::TItemVisitor& visit);
    // The selected cells, the selections of nested tables in the cells that are not selected, and
    // last the table itself.
    std::vector<TSelectedObject> GetSelectedItems();

    // BestWidth in millimetres.
    double MMWidth() const;
    void SetMMWidth(double value);

    // What the inspector shows as Document and Style (the designer window sets them).
    QObject* DDocument() const { return fDDocument; }
    void SetDDocument(QObject* document) { fDDocument = document; }
    QObject* Paragraph() const { return fParagraph; }
    void SetParagraph(QObject* paragraph) { fParagraph = paragraph; }

    kiv::IKivoraKernel* Kernel() const { return f_Kernel; }
    TDocumentText* OwnerDocument() const { return f_Document; }
    bool EditMode() const { return f_EditMode; }
    rt::TCustomRVData* RVData() const { return fRVData; }

    // IUnknown: counted, never freed (the item list owns the table).
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        return TCustomRVItemInfo::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TCustomRVItemInfo::AddRef(); }
    uint32_t Release() noexcept override { return TCustomRVItemInfo::Release(); }

    // IDocumentTable
    bool MergeSelectedCells(bool allowMergeRC) noexcept override;
    bool CanMergeSelectedCells(bool allowMergeRC) noexcept override;
    void UnmergeSelectedCells(bool unmergeRows, bool unmergeCols) noexcept override;
    bool CanUnMergeSelectedCells() noexcept override;
    void InsertColsLeft(int count) noexcept override;
    void InsertColsRight(int count) noexcept override;
    void InsertRowsAbove(int count) noexcept override;
    void InsertRowsBelow(int count) noexcept override;
    void DeleteSelectedRows(bool& allRows) noexcept override;
    void DeleteSelectedCols(bool& allCols) noexcept override;
    void SelectRows(int startRow, int count) noexcept override;
    void SelectCols(int startCol, int count) noexcept override;
    bool SetSelectedCellsBorders(TCellBorders borders) noexcept override;
    int SelectedColsCount() noexcept override;
    int SelectedRowsCount() noexcept override;
    bool IsSelected() noexcept override;
    bool IsMerged() noexcept override;
    void CopySelected(kiv::TTaggedWriter& writer) noexcept override;
    bool PasteSelected(kiv::TTaggedReader& reader) noexcept override;

    // IDocumentItem
    rt::TCustomRVItemInfo* GetSelf() noexcept override { return this; }
    std::string GetText() noexcept override { return {}; }
    void Store(const rt::TCustomRVItemInfo& owner, kiv::TTaggedWriter& writer) noexcept override;
    bool Load(rt::TCustomRVItemInfo& owner, kiv::TTaggedReader& reader) noexcept override;

    // IInspectable: "Таблица"; of its properties the inspector shows the colours, the width, the
    // document and, for a table inside a cell, the cell.
    std::string GetObjectName() override { return "Таблица"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string& /*propName*/) override { return nullptr; }

protected:
    void* GetInterface(const kiv::GUID& iid) noexcept override;

private:
    // The record's fields (reader over the record); the tagged reader's and the format's errors raise.
    void ReadRecord(kiv::TTaggedReader& reader);
    static void WriteRecord(const rt::TRVTableItemInfo& table, kiv::TTaggedWriter& writer);
    // A cell of the selection rectangle spans more than one position.
    bool SelectionHasMergedCell() const;

    QObject* fDDocument = nullptr;
    QObject* fParagraph = nullptr;
    rt::TCustomRVData* fRVData;
    kiv::IKivoraKernel* f_Kernel = nullptr;
    bool f_EditMode = false;
    TDocumentText* f_Document = nullptr;
};

}  // namespace pagora
