/*
 * Shows and edits the best size of the cell that holds the inspected item. The proxy keeps just
 * the address of the cell's list, and every read, write or visibility question first runs Locate
 * to find that address in the table at the caret. A write goes through the editor's ModifyTable
 * and then moves the address to the new cell, so that later calls still find it.
 */
#include "modules/pagora/inspect/dd_oi_cell.h"

#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rtview/RtEditView.h"

namespace pagora {

TOICell::TOICell(QObject* owner) : TImplements(owner) {}

void TOICell::InitRVData(rt::TCustomRVData* data, rt::RtEditView* editor) {
    f_RVData = data;
    fEditor = editor;
}

bool TOICell::Locate(rt::TRVTableItemInfo*& table, size_t& row, size_t& col) const {
    // A nil list must be turned away here, or it would compare equal to a grid position that has
    // no cell.
    if (!fEditor || !f_RVData || fEditor->InplaceChain().empty()) return false;
    // The last entry of the chain is the table searched; cells of tables earlier in the chain are
    // not found. On success row and col are left at the match, otherwise they mean nothing.
    table = fEditor->InplaceChain().back().table;
    if (!table) return false;
    for (row = 0; row < table->RowCount(); ++row)
        for (col = 0; col < table->ColCount(); ++col)
            if (table->Cell(row, col) == f_RVData) return true;
    return false;
}

double TOICell::GetMMWidth() const {
    rt::TRVTableItemInfo* table = nullptr;
    size_t row = 0, col = 0;
    return Locate(table, row, col) ? PixelsToMillimetres(table->Cell(row, col)->BestWidth) : 0;
}

double TOICell::GetMMHeight() const {
    rt::TRVTableItemInfo* table = nullptr;
    size_t row = 0, col = 0;
    return Locate(table, row, col) ? PixelsToMillimetres(table->Cell(row, col)->BestHeight) : 0;
}

void TOICell::SetMMWidth(double mm) { SetBest(mm, true); }

void TOICell::SetMMHeight(double mm) { SetBest(mm, false); }

void TOICell::SetBest(double mm, bool width) {
    rt::TRVTableItemInfo* table = nullptr;
    size_t row = 0, col = 0;
    if (!Locate(table, row, col)) return;
    const int32_t pixels = MillimetresToPixels(mm);
    // The edit runs on the table's copy, which then stands in the document: the cell is its cell.
    rt::TRVTableItemInfo* now = fEditor->ModifyTable(*table, [=](rt::TRVTableItemInfo& edited) {
        rt::TRVTableCellData* cell = edited.Cell(row, col);
        if (!cell) return false;
        (width ? cell->BestWidth : cell->BestHeight) = pixels;
        return true;
    });
    // Without this the next Locate would search the new table for the old cell's address and fail.
    // When no table comes back, the address is kept.
    if (now) f_RVData = now->Cell(row, col);
}

void TOICell::GetTranslations(kiv::TTranslationArray& translations) {
    translations.push_back({"MMWidth", "Ширина (мм)"});
    translations.push_back({"MMHeight", "Высота (мм)"});
}

void TOICell::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    rt::TRVTableItemInfo* table = nullptr;
    size_t row = 0, col = 0;
    if ((propName != "MMWidth" && propName != "MMHeight") || !Locate(table, row, col)) options.flags |= 1;
}

}  // namespace pagora
