/*
 * Turns a table's cells into a flat run of tagged groups and back. Store walks the table or a
 * rectangle of it, and PutGroup writes a cell's position first and its nested body last. Load
 * sends best sizes and the body straight to the cell, but collects spans, borders and colours in a
 * TGroup until the group ends. The table must already have its rows and columns: Load looks cells
 * up and adds none.
 */
#include "modules/pagora/model/dd_table_cells.h"

#include <algorithm>
#include <memory>

#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_types.h"
#include "modules/pagora/model/dd_utils.h"

namespace pagora {

namespace {

// A cell group's fields. None holds the cell's vertical alignment: a cell read or pasted keeps
// VAlign's default (its content at the top), and a cell's VAlign is not stored.
constexpr kiv::TBinTag kGroupStart = 1, kGroupEnd = 2, kRow = 3, kCol = 4, kBestWidth = 5, kBestHeight = 6,
                       kRowSpan = 7, kColSpan = 8, kBorders = 9, kContent = 10, kColor = 11, kBorderColor = 12;
// The block itself, in the table's record and in a copied selection.
constexpr kiv::TBinTag kBlock = 4;

// The shown sides, one byte each (1 shown, 0 hidden): left, right, top, bottom from the lowest.
uint32_t ShownSides(const rt::TRVBooleanRect& sides) {
    // Left and top shown, the others hidden, give 1 | 1 << 16 = 0x00010001.
    return (sides.Left ? 1u : 0u) | (sides.Right ? 1u : 0u) << 8 | (sides.Top ? 1u : 0u) << 16 |
           (sides.Bottom ? 1u : 0u) << 24;
}

rt::TRVBooleanRect SidesOf(uint32_t shown) {
    // The rectangle is filled left, top, right, bottom while the bytes run left, right, top,
    // bottom, so the two middle shifts are crossed. 0x00010001 comes back as left and top.
    return {(shown & 0xFF) != 0, ((shown >> 16) & 0xFF) != 0, ((shown >> 8) & 0xFF) != 0, ((shown >> 24) & 0xFF) != 0};
}

void PutGroup(kiv::TTaggedWriter& writer, const rt::TRVTableItemInfo& table, const rt::TRVTableCellData& cell, int row,
              int col) {
    writer.PutEmpty(kGroupStart);
    // The position goes before the other fields: Load throws on a cell field met while the row or
    // column is unset.
    writer.PutInt(kRow, row);
    writer.PutInt(kCol, col);
    writer.PutInt(kBestWidth, cell.BestWidth);
    writer.PutInt(kBestHeight, cell.BestHeight);
    // A span of 1 and a colour equal to the table's are what Load assumes when the field is
    // missing.
    writer.PutIntIf(kRowSpan, cell.RowSpan, 1);
    writer.PutIntIf(kColSpan, cell.ColSpan, 1);
    writer.PutColorIf(kColor, cell.Color, table.Color);
    writer.PutColorIf(kBorderColor, cell.BorderColor, table.CellBorderColor);
    writer.PutUint(kBorders, ShownSides(cell.VisibleBorders));
    StoreDocumentBody(kContent, writer, cell);
    writer.PutEmpty(kGroupEnd);
}

// The values a group collects until its end applies them.
struct TGroup {
    int64_t row = -1, col = -1;
    bool rowSet = false, colSet = false;
    int32_t rowSpan = 1, colSpan = 1;
    // Left at 0 when a group has no borders field, which SidesOf turns into four hidden sides.
    uint32_t borders = 0;
    rt::TColor color = 0, borderColor = 0;
};

}  // namespace

void TCellsManager::Store(const rt::TRVTableItemInfo& table, kiv::TTaggedWriter& writer,
                          const rt::TRVCellRect* range) {
    // With TopRow 2, LeftCol 1 and both spans 2, the loops visit rows 2 and 3 and columns 1 and 2;
    // the cell at (3, 2) is written as (1, 1).
    const size_t top = range ? static_cast<size_t>(range->TopRow) : 0;
    const size_t left = range ? static_cast<size_t>(range->LeftCol) : 0;
    const size_t bottom = range ? top + static_cast<size_t>(range->RowSpan) : table.RowCount();
    const size_t right = range ? left + static_cast<size_t>(range->ColSpan) : table.ColCount();
    kiv::TMemoryTaggedWriter block;
    for (size_t r = top; r < bottom; ++r)
        for (size_t c = left; c < right; ++c)
            if (const rt::TRVTableCellData* cell = table.Cell(r, c))
                PutGroup(block, table, *cell, static_cast<int>(r - top), static_cast<int>(c - left));
    writer.PutEmpty(kBlock);
    writer.PutStream(block);
}

void TCellsManager::Load(kiv::TTaggedReader& reader, int rowOffset, int colOffset) {
    const TTableLoadScope scope;
    TGroup group;
    group.color = table.Color;
    group.borderColor = table.CellBorderColor;
    // The cell at the group's position, nullptr where it holds none.
    auto target = [&]() -> rt::TRVTableCellData* {
        if (!group.rowSet || !group.colSet) throw EDocumentFormat(kSectionBody);
        // Negative values are ruled out before the casts to unsigned. A position outside the table
        // is no error, so a paste near the edge drops what does not fit.
        if (group.row < 0 || group.col < 0 || static_cast<uint64_t>(group.row) >= table.RowCount() ||
            static_cast<uint64_t>(group.col) >= table.ColCount())
            return nullptr;
        return table.Cell(static_cast<size_t>(group.row), static_cast<size_t>(group.col));
    };
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        switch (tag) {
            case kGroupStart:
                group = TGroup{};
                // The defaults come from the table being loaded, so a pasted cell that stored no
                // colour takes its new table's.
                group.color = table.Color;
                group.borderColor = table.CellBorderColor;
                break;
            case kRow:
                // Added in 64 bits, so a large stored row plus the offset cannot overflow.
                group.row = static_cast<int64_t>(reader.GetInt()) + rowOffset;
                group.rowSet = true;
                break;
            case kCol:
                group.col = static_cast<int64_t>(reader.GetInt()) + colOffset;
                group.colSet = true;
                break;
            case kBestWidth:
            case kBestHeight: {
                rt::TRVTableCellData* cell = target();
                const int32_t value = reader.GetInt();
                if (cell) (tag == kBestWidth ? cell->BestWidth : cell->BestHeight) = value;
                break;
            }
            case kRowSpan:
                // Called for its check alone: it throws when the row or column has not been read
                // yet.
                target();
                group.rowSpan = reader.GetInt();
                break;
            case kColSpan:
                target();
                group.colSpan = reader.GetInt();
                break;
            case kBorders:
                target();
                group.borders = reader.GetUint();
                break;
            case kColor:
                target();
                group.color = reader.GetColor();
                break;
            case kBorderColor:
                target();
                group.borderColor = reader.GetColor();
                break;
            case kContent: {
                rt::TRVTableCellData* cell = target();
                if (reader.NextTag() != kiv::TagStream) {
                    reader.TagBack();
                    break;
                }
                if (!cell) break;
                std::unique_ptr<kiv::TMemoryTaggedReader> body;
                reader.GetStream(body);
                LoadDocumentBody(table.OwnerDocument(), *body, *cell, table.EditMode(), table.Kernel());
                break;
            }
            case kGroupEnd: {
                // Such a group has nothing to apply, since a cell field without a position would
                // have thrown earlier.
                if (!group.rowSet || !group.colSet) break;
                rt::TRVTableCellData* cell = target();
                if (!cell) break;
                const auto row = static_cast<size_t>(group.row), col = static_cast<size_t>(group.col);
                // Spans past the table's edge merge up to the edge.
                const auto rowSpan = static_cast<int>(std::clamp<int64_t>(group.rowSpan, 1, static_cast<int64_t>(table.RowCount() - row)));
                // target() has shown that the position lies inside, so the upper bound is at least
                // 1, as std::clamp needs. In a table of 5 columns a span of 10 at column 3 becomes
                // 2; 0 or less becomes 1.
                const auto colSpan = static_cast<int>(std::clamp<int64_t>(group.colSpan, 1, static_cast<int64_t>(table.ColCount() - col)));
                if (rowSpan > 1 || colSpan > 1)
                    table.MergeCells(static_cast<int>(row), static_cast<int>(col), colSpan, rowSpan, true);
                cell->Color = group.color;
                cell->BorderColor = group.borderColor;
                cell->VisibleBorders = SidesOf(group.borders);
                break;
            }
            default: break;
        }
    }
}

}  // namespace pagora
