/*
 * Turns a document table into a tagged record and back, and carries out the editor's table
 * commands on the selected cells. Storing, loading and copying share WriteRecord and ReadRecord,
 * so a field added to one needs its counterpart in the other. Copy and paste of a selection use
 * the same field tags but only the sizes and the cells. Cell contents go through TCellsManager,
 * and because a cell can hold further tables, ReadRecord can be entered again while an outer table
 * is still being read. A per-thread load state follows that recursion and limits the nesting depth
 * and the total number of cells. Most commands start from the normalized selection rectangle and
 * do nothing, or report zero or false, when there is none.
 */
#include "modules/pagora/model/dd_table.h"

#include <algorithm>
#include <memory>

#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/model/dd_table_cells.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_types.h"

namespace pagora {

namespace {

// The table record's fields.
constexpr kiv::TBinTag kRows = 1, kCols = 2, kCells = 4, kNewParagraph = 5, kPara = 6, kColor = 11,
                       kBorderColor = 12, kBestWidth = 13, kBorderWidth = 14, kCellHSpacing = 15, kCellVSpacing = 16,
                       kCellHPadding = 17, kCellVPadding = 18, kHiddenBorders = 19;
// A hidden side's byte in the record's hidden borders.
constexpr uint32_t kHiddenSide = 255;

// The reads in progress on this (the GUI) thread: open scopes, the cells they made, table levels.
struct TLoadState {
    int scopes = 0;
    size_t cells = 0;
    int levels = 0;
};

// A function-local thread_local gives each thread its own counters, created on first use. Callers
// get a reference, so their changes last between calls.
TLoadState& LoadState() {
    thread_local TLoadState state;
    return state;
}

// One table level more while a table reads its record.
class TLevel {
public:
    // Counts the level before testing it, so 32 nested tables pass and the 33rd raises. A
    // constructor that throws gets no destructor call, so the increment has to be undone here;
    // otherwise each refused table would lower the limit for later loads on this thread.
    TLevel() {
        if (++LoadState().levels > kMaxTableLevels) {
            --LoadState().levels;
            throw EDocumentFormat(kSectionBody);
        }
    }
    ~TLevel() { --LoadState().levels; }
    TLevel(const TLevel&) = delete;
    TLevel& operator=(const TLevel&) = delete;
};

// A table of rows × cols read from outside, within the bounds; the cells it adds join the load's budget.
void CheckSize(size_t rows, size_t cols, size_t added) {
    // The two dimensions are tested before the product, so rows * cols is evaluated only for
    // values up to 100,000 × 1,000 and cannot wrap around. Both limits can pass while the product
    // fails: 2,000 rows by 1,000 columns is 2,000,000 cells and is refused.
    if (rows > kMaxTableRows || cols > kMaxTableCols || rows * cols > kMaxTableCells) throw EDocumentFormat(kSectionBody);
    TLoadState& state = LoadState();
    // Outside any scope only the limits of the single table apply. Inside one, tables add up:
    // after one of 600,000 cells, another of 500,000 raises although each alone is within bounds.
    if (state.scopes > 0) {
        state.cells += added;
        if (state.cells > kMaxTableCells) throw EDocumentFormat(kSectionBody);
    }
}

// The rows (columns) a pasted block of count wants from the selection's first one, within the
// bounds: at most bound, and no more than the cells' bound allows beside the other dimension.
size_t Wanted(int first, int32_t count, size_t bound, size_t other) {
    // The divisor is at least 1, so a table with an empty other dimension does not divide by zero.
    // With 20 columns the cell bound allows 1,000,000 / 20 = 50,000 rows, which is tighter than
    // the 100,000 row bound.
    const size_t most = std::min(bound, kMaxTableCells / std::max<size_t>(other, 1));
    // The sum is made in 64 bits so that a large count from the pasted data cannot overflow int,
    // and a negative total becomes 0. The result is a total size, not a number to add: first row 3
    // and a block of 4 rows give 7.
    return static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(first) + count, 0, static_cast<int64_t>(most)));
}

std::function<void()>& Beep() {
    static std::function<void()> beep;
    return beep;
}

// Packs one byte per side, from the lowest: left, right, top, bottom. Hidden left and top sides
// give 0x00FF00FF; 0 means that every side is shown.
uint32_t HiddenBorders(const rt::TRVBooleanRect& sides) {
    return (sides.Left ? 0 : kHiddenSide) | (sides.Right ? 0 : kHiddenSide) << 8 | (sides.Top ? 0 : kHiddenSide) << 16 |
           (sides.Bottom ? 0 : kHiddenSide) << 24;
}

// The result is filled in the order left, top, right, bottom, while the packed bytes run left,
// right, top, bottom, which is why the shift by 16 comes before the shift by 8. Only a byte of
// exactly 255 hides a side; any other value shows it.
rt::TRVBooleanRect ShownBorders(uint32_t hidden) {
    return {(hidden & 0xFF) != kHiddenSide, ((hidden >> 16) & 0xFF) != kHiddenSide, ((hidden >> 8) & 0xFF) != kHiddenSide,
            ((hidden >> 24) & 0xFF) != kHiddenSide};
}

}  // namespace

TTableLoadScope::TTableLoadScope() {
    // Only the outermost scope clears the cell count. An inner scope, opened while a cell's
    // content is being read, goes on with the running total, so nesting cannot renew the budget.
    if (LoadState().scopes++ == 0) LoadState().cells = 0;
}

TTableLoadScope::~TTableLoadScope() { --LoadState().scopes; }

void SetTableBeep(std::function<void()> beep) { Beep() = std::move(beep); }

// Starts with no rows or columns; reading a record or inserting gives the table its size. Without
// an item list the table is made without a style sheet.
TDocumentTable::TDocumentTable(rt::TCustomRVData* rvData)
    : TRVTableItemInfo(0, 0, rvData ? rvData->Style() : nullptr), fRVData(rvData) {}

void TDocumentTable::InitCustomTable(kiv::IKivoraKernel* kernel, TDocumentText* doc, bool editMode) {
    f_Kernel = kernel;
    f_Document = doc;
    f_EditMode = editMode;
    BorderWidth = 0;
    BorderVSpacing = BorderHSpacing = editMode ? 4 : 0;
    CellBorderStyle = 2;  // the cells' borders drawn in their colour
    CellBorderWidth = 1;
    CellHSpacing = CellVSpacing = -1;
}

// Takes over the edit mode and the kernel, but not the owning document: f_Document keeps the value
// this table already had.
void TDocumentTable::Assign(const TDocumentTable& src) {
    if (&src == this) return;
    f_EditMode = src.f_EditMode;
    f_Kernel = src.f_Kernel;
    AssignTable(src);
}

void TDocumentTable::AssignTable(const rt::TRVTableItemInfo& src) {
    if (&src == this) return;
    kiv::TMemoryTaggedWriter stored;
    // Going through the stored form builds new cells and contents from the record instead of
    // sharing those of the source.
    WriteRecord(src, stored);
    kiv::TMemoryTaggedReader reader(stored.Memory(), stored.MemorySize());
    // The stored form of a valid table reads back; a table beyond the bounds raises as a loaded one.
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag())
        if (tag == dikTable && reader.NextTag() == kiv::TagStream) {
            // WriteRecord puts an empty dikTable tag and then the record as a stream, so the
            // reader has to step over the tag before it can open the record.
            std::unique_ptr<kiv::TMemoryTaggedReader> record;
            reader.GetStream(record);
            const TTableLoadScope scope;
            ReadRecord(*record);
            break;
        }
    // BR, PageBreakBefore, Tag and the item options have no field in the record, so they are
    // copied directly, after the read.
    ParaNo = src.ParaNo;
    SameAsPrev = src.SameAsPrev;
    BR = src.BR;
    PageBreakBefore = src.PageBreakBefore;
    Tag = src.Tag;
    SetItemOptions(src.ItemOptions());
}

bool TDocumentTable::EnumItems(const rt::TCustomRVData::TItemVisitor& visit) {
    // A position may have no cell of its own, so the pointer is tested before the visit. The
    // visitor's result does not stop the walk.
    for (size_t r = 0; r < RowCount(); ++r)
        for (size_t c = 0; c < ColCount(); ++c)
            if (rt::TRVTableCellData* cell = Cell(r, c)) cell->EnumItems(visit);
    return false;
}

std::vector<TSelectedObject> TDocumentTable::GetSelectedItems() {
    std::vector<TSelectedObject> out;
    rt::TRVCellRect rect, selected;
    // The first rectangle takes in the cell being edited, the second leaves it out. A cell inside
    // the first but outside the second is therefore searched for nested tables instead of being
    // reported.
    if (GetNormalizedSelectionBounds(true, rect)) {
        // The selected rectangle itself, without the edited cell (none when only a cell is edited).
        if (!GetNormalizedSelectionBounds(false, selected)) selected = {};
        auto isSelected = [&](int r, int c) {
            return r >= selected.TopRow && r < selected.TopRow + selected.RowSpan && c >= selected.LeftCol &&
                   c < selected.LeftCol + selected.ColSpan;
        };
        for (int r = rect.TopRow; r < rect.TopRow + rect.RowSpan; ++r)
            for (int c = rect.LeftCol; c < rect.LeftCol + rect.ColSpan; ++c) {
                rt::TRVTableCellData* cell = Cell(static_cast<size_t>(r), static_cast<size_t>(c));
                if (!cell) continue;
                if (isSelected(r, c)) {
                    out.push_back({nullptr, cell});
                    continue;
                }
                for (const auto& item : cell->Items())
                    if (auto* inner = dynamic_cast<TDocumentTable*>(item.get())) {
                        // Each nested table ends its own list with itself, even when nothing in it
                        // is selected. An edited cell holding a table with two selected cells
                        // gives those two cells, the inner table, then the outer table.
                        std::vector<TSelectedObject> nested = inner->GetSelectedItems();
                        out.insert(out.end(), nested.begin(), nested.end());
                    }
            }
    }
    out.push_back({this, nullptr});
    return out;
}

double TDocumentTable::MMWidth() const { return PixelsToMillimetres(BestWidth); }

// Rounding to whole pixels means a width may not read back exactly: 100 mm becomes 380 pixels,
// which MMWidth returns as about 100.07 mm.
void TDocumentTable::SetMMWidth(double value) { BestWidth = MillimetresToPixels(value); }

bool TDocumentTable::MergeSelectedCells(bool allowMergeRC) noexcept {
    // The qualified name is needed in these forwarding commands: an unqualified call would find
    // this override again and recurse without end.
    return TRVTableItemInfo::MergeSelectedCells(allowMergeRC);
}

bool TDocumentTable::CanMergeSelectedCells(bool allowMergeRC) noexcept {
    return TRVTableItemInfo::CanMergeSelectedCells(allowMergeRC);
}

void TDocumentTable::UnmergeSelectedCells(bool unmergeRows, bool unmergeCols) noexcept {
    TRVTableItemInfo::UnmergeSelectedCells(unmergeRows, unmergeCols);
}

bool TDocumentTable::SelectionHasMergedCell() const {
    rt::TRVCellRect rect;
    if (!GetNormalizedSelectionBounds(true, rect)) return false;
    for (int r = rect.TopRow; r < rect.TopRow + rect.RowSpan; ++r)
        for (int c = rect.LeftCol; c < rect.LeftCol + rect.ColSpan; ++c) {
            const rt::TRVTableCellData* cell = Cell(static_cast<size_t>(r), static_cast<size_t>(c));
            if (cell && (cell->RowSpan > 1 || cell->ColSpan > 1)) return true;
        }
    return false;
}

bool TDocumentTable::CanUnMergeSelectedCells() noexcept { return SelectionHasMergedCell(); }

void TDocumentTable::InsertColsLeft(int count) noexcept { TRVTableItemInfo::InsertColsLeft(count); }
void TDocumentTable::InsertColsRight(int count) noexcept { TRVTableItemInfo::InsertColsRight(count); }
void TDocumentTable::InsertRowsAbove(int count) noexcept { TRVTableItemInfo::InsertRowsAbove(count); }
void TDocumentTable::InsertRowsBelow(int count) noexcept { TRVTableItemInfo::InsertRowsBelow(count); }

void TDocumentTable::DeleteSelectedRows(bool& allRows) noexcept {
    rt::TRVCellRect rect;
    // When the selection covers all the rows nothing is deleted and allRows tells the caller so,
    // leaving the fate of the whole table to the caller. DeleteSelectedCols works the same way for
    // columns.
    allRows = GetNormalizedSelectionBounds(true, rect) && static_cast<size_t>(rect.RowSpan) == RowCount();
    if (!allRows) TRVTableItemInfo::DeleteSelectedRows();
}

void TDocumentTable::DeleteSelectedCols(bool& allCols) noexcept {
    rt::TRVCellRect rect;
    allCols = GetNormalizedSelectionBounds(true, rect) && static_cast<size_t>(rect.ColSpan) == ColCount();
    if (!allCols) TRVTableItemInfo::DeleteSelectedCols();
}

void TDocumentTable::SelectRows(int startRow, int count) noexcept { TRVTableItemInfo::SelectRows(startRow, count); }
void TDocumentTable::SelectCols(int startCol, int count) noexcept { TRVTableItemInfo::SelectCols(startCol, count); }

bool TDocumentTable::SetSelectedCellsBorders(TCellBorders borders) noexcept {
    rt::TRVCellRect rect;
    if (!GetNormalizedSelectionBounds(true, rect)) {
        // The handler is tested first because calling an empty std::function throws, and an
        // exception leaving this noexcept method would end the program.
        if (Beep()) Beep()();
        return false;
    }
    for (int r = rect.TopRow; r < rect.TopRow + rect.RowSpan; ++r)
        for (int c = rect.LeftCol; c < rect.LeftCol + rect.ColSpan; ++c) {
            rt::TRVTableCellData* cell = Cell(static_cast<size_t>(r), static_cast<size_t>(c));
            if (!cell) continue;
            const bool all = borders == cbOuter;
            // Replaces all four sides instead of adding to them: cbLeft shows the left side and
            // hides the other three, while cbOuter shows the four sides of each cell in the
            // rectangle.
            cell->VisibleBorders = {all || borders == cbLeft, all || borders == cbTop, all || borders == cbRight,
                                    all || borders == cbBottom};
        }
    return true;
}

int TDocumentTable::SelectedColsCount() noexcept {
    rt::TRVCellRect rect;
    return GetNormalizedSelectionBounds(true, rect) ? rect.ColSpan : 0;
}

int TDocumentTable::SelectedRowsCount() noexcept {
    rt::TRVCellRect rect;
    return GetNormalizedSelectionBounds(true, rect) ? rect.RowSpan : 0;
}

bool TDocumentTable::IsSelected() noexcept {
    // More than the one cell at the rectangle's top-left.
    rt::TRVCellRect rect;
    if (!GetNormalizedSelectionBounds(true, rect)) return false;
    const rt::TRVTableCellData* first = Cell(static_cast<size_t>(rect.TopRow), static_cast<size_t>(rect.LeftCol));
    // A merged cell counts as one: a 2 × 2 rectangle filled by a single cell spanning 2 × 2 gives
    // false, two plain cells side by side give true.
    return !(first->RowSpan == rect.RowSpan && first->ColSpan == rect.ColSpan);
}

bool TDocumentTable::IsMerged() noexcept { return SelectionHasMergedCell(); }

void TDocumentTable::CopySelected(kiv::TTaggedWriter& writer) noexcept {
    rt::TRVCellRect rect;
    // With no selection, or one that covers a single position, nothing at all is written.
    if (!GetNormalizedSelectionBounds(true, rect) || rect.RowSpan * rect.ColSpan <= 1) return;
    // The sizes go before the cells because PasteSelected handles fields in order and has to
    // enlarge the table before the cells are loaded into it.
    writer.PutInt(kRows, rect.RowSpan);
    writer.PutInt(kCols, rect.ColSpan);
    TCellsManager::Store(*this, writer, &rect);
}

bool TDocumentTable::PasteSelected(kiv::TTaggedReader& reader) noexcept {
    rt::TRVCellRect rect;
    if (!GetNormalizedSelectionBounds(true, rect)) return true;
    try {
        for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            switch (tag) {
                case kRows:
                    // Rows missing below are appended like the last one, up to the bounds.
                    if (const size_t n = Wanted(rect.TopRow, reader.GetInt(), kMaxTableRows, ColCount()); n > RowCount()) {
                        const int last = static_cast<int>(RowCount());
                        InsertRows(last, static_cast<int>(n - RowCount()), last - 1, true);
                    }
                    break;
                case kCols:
                    if (const size_t n = Wanted(rect.LeftCol, reader.GetInt(), kMaxTableCols, RowCount()); n > ColCount()) {
                        const int last = static_cast<int>(ColCount());
                        InsertCols(last, static_cast<int>(n - ColCount()), last - 1, true);
                    }
                    break;
                case kCells:
                    if (reader.NextTag() == kiv::TagStream) {
                        std::unique_ptr<kiv::TMemoryTaggedReader> block;
                        reader.GetStream(block);
                        TCellsManager(*this).Load(*block, rect.TopRow, rect.LeftCol);
                    } else {
                        // The tag just read was not a stream and belongs to the next field, so it
                        // is handed back for the loop to read again.
                        reader.TagBack();
                    }
                    break;
                default: break;
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Static and taking the base table type, so that AssignTable can write a table that is not a
// TDocumentTable. The fields are gathered in memory first, since the record goes out as one stream
// after its dikTable tag.
void TDocumentTable::WriteRecord(const rt::TRVTableItemInfo& table, kiv::TTaggedWriter& writer) {
    kiv::TMemoryTaggedWriter record;
    record.PutInt(kRows, static_cast<int32_t>(table.RowCount()));
    record.PutInt(kCols, static_cast<int32_t>(table.ColCount()));
    record.PutColor(kColor, table.Color);
    record.PutColor(kBorderColor, table.CellBorderColor);
    record.PutIntIf(kBestWidth, table.BestWidth, 0);
    record.PutIntIf(kBorderWidth, table.BorderWidth, 0);
    record.PutIntIf(kCellHSpacing, table.CellHSpacing, -1);
    record.PutIntIf(kCellVSpacing, table.CellVSpacing, -1);
    record.PutIntIf(kCellHPadding, table.CellHPadding, 1);
    record.PutIntIf(kCellVPadding, table.CellVPadding, 1);
    if (const uint32_t hidden = HiddenBorders(table.VisibleBorders); hidden != 0) record.PutUint(kHiddenBorders, hidden);
    TCellsManager::Store(table, record, nullptr);
    record.PutEmptyIf(kNewParagraph, !table.SameAsPrev);
    record.PutInt(kPara, table.ParaNo);
    writer.PutEmpty(dikTable);
    writer.PutStream(record);
}

void TDocumentTable::ReadRecord(kiv::TTaggedReader& reader) {
    // Held until the method returns or throws, so tables read inside this one's cells count as
    // deeper levels.
    const TLevel level;
    SetRowCount(0);
    SetColCount(0);
    // The record marks only a table that starts a paragraph, so the flag is set here and cleared
    // when kNewParagraph turns up.
    SameAsPrev = true;
    bool cellsRead = false;
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        switch (tag) {
            case kRows: {
                // Sizes come before the cells: once they are read, merged cells may stand in the rows.
                const int32_t rows = reader.GetInt();
                // The sign is tested before the cast to size_t, where -1 would become a huge
                // count.
                if (rows <= 0 || cellsRead) throw EDocumentFormat(kSectionBody);
                const auto n = static_cast<size_t>(rows);
                // Only cells beyond the present size are charged. For 3 rows and then 4 columns,
                // the rows add 0 because there are no columns yet, and the columns add 4 × 3 = 12.
                CheckSize(n, ColCount(), n > RowCount() ? (n - RowCount()) * ColCount() : 0);
                SetRowCount(n);
                break;
            }
            case kCols: {
                const int32_t cols = reader.GetInt();
                // Columns are accepted only after rows, the order in which WriteRecord puts them.
                if (RowCount() == 0 || cols <= 0 || cellsRead) throw EDocumentFormat(kSectionBody);
                const auto n = static_cast<size_t>(cols);
                CheckSize(RowCount(), n, n > ColCount() ? (n - ColCount()) * RowCount() : 0);
                SetColCount(n);
                break;
            }
            case kColor: Color = reader.GetColor(); break;
            case kBorderColor: CellBorderColor = reader.GetColor(); break;
            case kBestWidth:
                if (const int32_t v = reader.GetInt(); v != 0) BestWidth = v;
                break;
            case kBorderWidth:
                if (const int32_t v = reader.GetInt(); v != 0) BorderWidth = v;
                break;
            case kCellHSpacing:
                if (const int32_t v = reader.GetInt(); v != -1) CellHSpacing = v;
                break;
            case kCellVSpacing:
                if (const int32_t v = reader.GetInt(); v != -1) CellVSpacing = v;
                break;
            case kCellHPadding:
                if (const int32_t v = reader.GetInt(); v != 1) CellHPadding = v;
                break;
            case kCellVPadding:
                if (const int32_t v = reader.GetInt(); v != 1) CellVPadding = v;
                break;
            case kHiddenBorders: VisibleBorders = ShownBorders(reader.GetUint()); break;
            case kCells:
                if (reader.NextTag() == kiv::TagStream) {
                    std::unique_ptr<kiv::TMemoryTaggedReader> block;
                    reader.GetStream(block);
                    // Set before the cells are loaded, so any size field after this block is
                    // refused.
                    cellsRead = true;
                    TCellsManager(*this).Load(*block, 0, 0);
                } else {
                    reader.TagBack();
                }
                break;
            case kNewParagraph:
                SameAsPrev = false;
                reader.Skip();
                break;
            case kPara: ParaNo = reader.GetInt(); break;
            default: break;
        }
    }
    // A record that never gave both sizes is refused, so a successful read leaves at least one row
    // and one column.
    if (RowCount() == 0 || ColCount() == 0) throw EDocumentFormat(kSectionBody);
}

void TDocumentTable::Store(const rt::TCustomRVItemInfo& /*owner*/, kiv::TTaggedWriter& writer) noexcept {
    WriteRecord(*this, writer);
}

bool TDocumentTable::Load(rt::TCustomRVItemInfo& /*owner*/, kiv::TTaggedReader& reader) noexcept {
    // The method is noexcept, so a failed read is turned into false here. By then the table's
    // earlier cells may already be gone, and a caller must not expect the old content back.
    try {
        ReadRecord(reader);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TDocumentTable::GetTranslations(kiv::TTranslationArray& translations) {
    translations.push_back({"CellBorderColor", "Граница"});
    translations.push_back({"MMWidth", "Ширина (мм)"});
    translations.push_back({"Cell", "Ячейка"});
    translations.push_back({"Document", "Документ"});
}

void TDocumentTable::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    constexpr uint32_t kHidden = 1;
    if (propName == "Cell") {
        CellPropOptions(fRVData, options);
        return;
    }
    // Properties outside this list are hidden, so a new one has to be added here to appear in the
    // inspector. Cell is decided apart, from the item list that holds the table.
    for (const char* shown : {"Paragraph", "Color", "CellBorderColor", "Document", "MMWidth"})
        if (propName == shown) return;
    options.flags |= kHidden;
}

void* TDocumentTable::GetInterface(const kiv::GUID& iid) noexcept {
    // Each base of this class can lie at its own offset in the object, so the pointer is cast to
    // the requested interface before it becomes void*. Returning plain this would hand out the
    // wrong address.
    if (iid == kiv::IInspectable::IID) return static_cast<kiv::IInspectable*>(this);
    if (iid == IDocumentTable::IID) return static_cast<IDocumentTable*>(this);
    if (iid == IDocumentItem::IID) return static_cast<IDocumentItem*>(this);
    return TCustomRVItemInfo::GetInterface(iid);
}

}  // namespace pagora
