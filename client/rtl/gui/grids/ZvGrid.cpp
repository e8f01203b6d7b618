/*
 * Shows a model's rows through a filtered and sorted list of data row numbers, with column objects
 * that supply, compare, draw and edit the cells. Grid rows, positions in the visible list and data
 * rows are three separate numberings: DataRowOf goes from the first to the last, MoveToVisIndex
 * places the cursor from the second, and columns are given data rows. A model or filter change
 * runs Refilter, which rebuilds the list, sets the row count, sorts and puts the cursor back on
 * its data row; a header click changes only the sort keys and runs Resort. Column changes go
 * through the collection to UpdateColumns, and a guarded pass then fits the flexible columns to
 * the viewport. Filter panels float over the grid and are placed again after each scroll, resize,
 * column move or width change.
 */
#include "rtl/gui/grids/ZvGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "platform/ui/VclText.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

using namespace platform;

namespace {

// Built once, on first use, with the default locale of that moment; a later change of the default
// locale does not reach it. Texts that differ only in case compare as equal.
const QCollator& CaseInsensitiveCollator() {
    static const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

unsigned HorizontalFlags(Qt::Alignment a) {
    if (a & Qt::AlignRight) return DT_RIGHT;
    if (a & Qt::AlignHCenter) return DT_CENTER;
    return DT_LEFT;
}
}  // namespace

// --- Cells and columns

int TCustomZvGridColumn::TCellData::AddImage(int32_t Index) {
    // The result is the slot just filled, so the first image returns 0; the check has to come
    // before the write because the count is also the index written.
    KIV_ASSERT_MSG(FImagesCount < 3, "ZvGrid: a cell holds at most three images");
    FImages[FImagesCount] = Index;
    return FImagesCount++;
}

TCustomZvGridColumn::TCustomZvGridColumn(TZvGridColumns* Collection) : collection_(Collection) {}

TCustomZvGridColumn::~TCustomZvGridColumn() {
    // Sort keys hold raw column pointers, so the grid must drop this one before the column is
    // gone.
    if (collection_ && collection_->Grid()) collection_->Grid()->ForgetColumn(this);
    delete FFilter.data();
}

TCustomZvGrid* TCustomZvGridColumn::Grid() const { return collection_ ? collection_->Grid() : nullptr; }
int TCustomZvGridColumn::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TCustomZvGridColumn::Changed(bool header) {
    TCustomZvGrid* g = Grid();
    // Row 0 is the header only while the header is shown; with it hidden, row 0 holds data and
    // needs no repaint for a caption.
    if (header && g && !g->HideHeader()) g->InvalidateRow(0);
}

void TCustomZvGridColumn::SetName(const QString& Value) {
    CheckComponentName(Value);
    FName = Value;
}

void TCustomZvGridColumn::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    Changed(true);
}

void TCustomZvGridColumn::SetAlignment(Qt::Alignment Value) {
    if (Value == FAlignment) return;
    FAlignment = Value;
    Changed(true);
}

void TCustomZvGridColumn::SetWidth(int32_t Value) {
    if (Value == FWidth) return;
    // The wish is stored before the grid is told, because the flexible pass starts from the
    // column's own width and would otherwise work from the old one.
    FWidth = Value;
    Changed(true);
    TCustomZvGrid* g = Grid();
    // The index is -1 for a column outside the collection, and a column just added can lie beyond
    // the grid's column count until UpdateColumns has run.
    if (g && Index() >= 0 && Index() < g->ColCount()) g->SetColWidths(Index(), Value);
}

void TCustomZvGridColumn::SetFlexible(bool Value) {
    if (Value == FFlexible) return;
    FFlexible = Value;
    Changed(true);
    TCustomZvGrid* g = Grid();
    // Before the widget is created there is no point in fitting columns to its width; showEvent
    // runs the pass later.
    if (g && g->testAttribute(Qt::WA_WState_Created)) g->UpdateFlexibleColumns();
}

QString TCustomZvGridColumn::GetNamePath() const {
    // A grid named "list" and a column named "Size" give "list.Columns_Size".
    return (collection_ ? collection_->GetNamePath() : QString()) + QLatin1Char('_') + FName;
}

void TCustomZvGridColumn::ShowFilter(QChar Key) {
    TCustomZvGrid* g = Grid();
    KIV_ASSERT_MSG(g != nullptr, "ZvGrid: a column filter needs the grid");
    // The panel is made on first use and then kept, so a column never filtered has none. Its
    // object name takes the column's index at that moment and is not renewed here when columns
    // move.
    if (!FFilter) {
        FFilter = new TFilterPanel(g);
        FFilter->setObjectName(QStringLiteral("ZvFilter_") + QString::number(Index()));
        // The callback holds a bare grid pointer, so the panel must not outlive the grid; the
        // column destructor deletes it.
        FFilter->OnChanged = [g](TFilterPanel*) { g->Refilter(); };
        // Lets the grid's eventFilter see the keys typed into the panel's edit box.
        FFilter->Edit()->installEventFilter(g);
    }
    FFilter->Show(Key);
    g->UpdateFiltersPositions();
}

TCustomZvGridColumn::TCellData TCustomZvGridColumn::CellData(int32_t ARow) {
    TCellData data;
    GetCellData(ARow, data);
    return data;
}

// The base column supplies nothing, so its cells stay as a default TCellData until a derived class
// fills them.
void TCustomZvGridColumn::GetCellData(int32_t, TCellData&) {}

int TCustomZvGridColumn::CompareRows(int32_t ARow0, int32_t ARow1) {
    // Both arguments are data rows, and each comparison fetches both cells anew, so a costly
    // GetCellData slows sorting directly.
    return CaseInsensitiveCollator().compare(CellData(ARow0).Text, CellData(ARow1).Text);
}

void TCustomZvGridColumn::DrawCell(int32_t ARow, QPainter& Canvas, const QRect& Rect, TGridDrawState State) {
    DefaultDrawCell(ARow, Canvas, Rect, State);
}

void TCustomZvGridColumn::DefaultDrawCell(int32_t ARow, QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    TCellData data = CellData(ARow);
    QRect text = Rect.adjusted(1, 1, -1, -1);
    const TImageList* images = Grid() ? Grid()->Images() : nullptr;
    if (images) {
        // An overlay is drawn over the image before it and takes no room. With 16-pixel images in
        // a cell at x = 100, the first image goes to 101 and the text start moves to 118; an
        // overlay next goes to 101 again, and a second plain image goes to 118. A leading overlay
        // lands where the first plain image will be.
        int previous = text.left();
        for (int i = 0; i < data.FImagesCount; ++i) {
            const int32_t image = data.FImages[i];
            const int y = Rect.top() + 1 + (Rect.height() - 2 - images->Height()) / 2;
            if (TCellData::IsOverlay(image)) {
                images->Draw(Canvas, previous, y, TCellData::ImageIndex(image));
                continue;
            }
            text.setLeft(text.left() + images->Width() + 1);
            previous = text.left() - images->Width() - 1;
            images->Draw(Canvas, previous, y, image);
        }
    }
    // The pen and font set for this cell must not carry over to the cells painted next with the
    // same painter.
    Canvas.save();
    if (data.TextColor.isValid()) Canvas.setPen(data.TextColor);
    if (data.UseTextTStyle) {
        QFont f = Canvas.font();
        f.setBold(data.TextStyle.test(fsBold));
        f.setItalic(data.TextStyle.test(fsItalic));
        f.setUnderline(data.TextStyle.test(fsUnderline));
        f.setStrikeOut(data.TextStyle.test(fsStrikeOut));
        Canvas.setFont(f);
    }
    DrawText(Canvas, data.Text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | HorizontalFlags(FAlignment));
    Canvas.restore();
}

void TCustomZvGridColumn::GetCellHint(int32_t ARow, THintInfo& HintInfo) {
    TCustomZvGrid* g = Grid();
    if (!g) return;
    const TCellData data = CellData(ARow);
    // Adds up the same room as DefaultDrawCell: one pixel on each side, and width plus one for
    // each image that is not an overlay. A text of 50 with one 16-pixel image needs 69, so the
    // hint appears at a column width of 68 but not at 69. Keep the two methods in step.
    int need = QFontMetrics(g->font()).horizontalAdvance(data.Text) + 2;
    if (const TImageList* images = g->Images())
        for (int i = 0; i < data.FImagesCount; ++i)
            if (!TCellData::IsOverlay(data.FImages[i])) need += images->Width() + 1;
    if (need > g->GetColWidths(Index())) HintInfo.Text = data.Text;
}

bool TCustomZvGridColumn::CanFilterRow() { return FFilter && FFilter->IsActive(); }

// Returns false also when no filter is in force, so the answer means something only after
// CanFilterRow has returned true.
bool TCustomZvGridColumn::FilterRow(int32_t ARow) {
    return FFilter && FFilter->IsActive() && FFilter->Accept(CellData(ARow).Text);
}

// --- The collection

TZvGridColumns::~TZvGridColumns() { Clear(); }

TCustomZvGridColumn* TZvGridColumns::Items(int AIndex) const {
    KIV_ASSERT_MSG(AIndex >= 0 && AIndex < Count(), "ZvGrid: column index out of range");
    return items_[static_cast<size_t>(AIndex)].get();
}

TCustomZvGridColumn* TZvGridColumns::Add() {
    // The grid chooses the column type through its virtual GetColumnClass; the collection owns the
    // result, and the returned pointer is valid until the column is deleted.
    items_.push_back(grid_->GetColumnClass());
    Changed();
    return items_.back().get();
}

void TZvGridColumns::Delete(int AIndex) {
    // Called only for its index check, before the iterator arithmetic below.
    Items(AIndex);
    items_.erase(items_.begin() + AIndex);
    Changed();
}

// Does not notify the grid, unlike Add and Delete; it also runs from the destructor. Columns go
// from last to first, and each removes itself from the sort keys.
void TZvGridColumns::Clear() {
    while (!items_.empty()) items_.pop_back();
}

int TZvGridColumns::IndexOf(const TCustomZvGridColumn* column) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == column) return static_cast<int>(i);
    return -1;
}

// ToIndex is the position after the move: with A B C D, Move(0, 2) first leaves B C D and then
// gives B C A D. The grid is not notified, because ColumnMoved calls this for a move the grid
// already knows about.
void TZvGridColumns::Move(int FromIndex, int ToIndex) {
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= Count() || ToIndex >= Count()) return;
    auto item = std::move(items_[static_cast<size_t>(FromIndex)]);
    items_.erase(items_.begin() + FromIndex);
    items_.insert(items_.begin() + ToIndex, std::move(item));
}

QString TZvGridColumns::GetNamePath() const {
    return (grid_ ? grid_->objectName() : QString()) + QStringLiteral(".Columns");
}

void TZvGridColumns::Changed() {
    // The flag keeps a grid under destruction from rebuilding itself through its columns.
    if (grid_ && !grid_->destroying_) grid_->UpdateColumns();
}

// --- The grid

TCustomZvGrid::TCustomZvGrid(QWidget* AOwner) : TGenericGrid(AOwner) {
    FSaveCellExtents = false;
    // The collection must exist before the setters below, since the grid's overrides for width and
    // scroll changes walk through it.
    FColumns = std::make_unique<TZvGridColumns>(this);
    SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goColMoving |
               goThumbTracking);
    DisableEditModeByEnter = true;
    SetColCount(1);
    // One header row and one data row; the row count is raised first so that a row remains once
    // one is fixed.
    SetRowCount(2);
    SetFixedRows(1);
    SetFixedCols(0);
    // Without tracking, move events arrive only while a button is held, and the columns would miss
    // plain hovering.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

TCustomZvGrid::~TCustomZvGrid() {
    // The order matters: the flag first stops column updates, then the find panel goes, whose
    // callback captures this grid, then the columns, while the sort keys they remove themselves
    // from are still alive.
    destroying_ = true;
    delete FFindDialog.data();
    FColumns.reset();
}

std::unique_ptr<TCustomZvGridColumn> TCustomZvGrid::GetColumnClass() {
    return std::make_unique<TCustomZvGridColumn>(FColumns.get());
}

void TCustomZvGrid::ForgetColumn(TCustomZvGridColumn* column) {
    std::erase_if(FSortCols, [column](const TColumnSorting& s) { return s.Column == column; });
}

void TCustomZvGrid::SetImages(const TImageList* images) {
    FImages = images;
    InvalidateGrid();
}

int32_t TCustomZvGrid::DataRowOf(int32_t ARow) const {
    // Example: with one header row and visible rows 4, 7, 9, grid row 2 gives data row 7, while
    // rows 0 and 4 give -1. The one blank row kept in an empty grid also gives -1, so callers must
    // test for a negative result.
    const int64_t i = int64_t(ARow) - FixedRows();
    const auto& vis = rows_.VisRows();
    return i >= 0 && i < static_cast<int64_t>(vis.size()) ? vis[static_cast<size_t>(i)] : -1;
}

int32_t TCustomZvGrid::DataRowIndex() const { return DataRowOf(Row()); }

int32_t TCustomZvGrid::CurrentVisIndex() const { return DataRowIndex() < 0 ? -1 : Row() - FixedRows(); }

void TCustomZvGrid::MoveToVisIndex(int32_t index) {
    // std::clamp needs its upper bound not below its lower one, so a grid without columns has to
    // leave here. A negative index goes to the first data row.
    if (ColCount() <= 0) return;
    MoveCurrent(std::clamp<int32_t>(Col(), 0, ColCount() - 1), FixedRows() + std::max(0, index), true, true);
}

std::vector<int32_t> TCustomZvGrid::SelectedDataRows() const {
    if (IsEmpty()) return {};
    return rows_.SelectedDataRows(DataRowIndex());
}

void TCustomZvGrid::SetSelectedDataRows(std::vector<int32_t> rows) {
    rows_.SetSelection(std::move(rows));
    InvalidateGrid();
}

void TCustomZvGrid::SetHideHeader(bool Value) {
    if (Value == HideHeader()) return;
    if (Value) {
        SetFixedRows(0);
    } else {
        // A hidden header with one data row leaves a single row, and fixing that one would leave
        // none for data; ApplyRowCount then sets the exact count.
        if (RowCount() < 2) SetRowCount(2);
        SetFixedRows(1);
    }
    ApplyRowCount();
    UpdateFiltersPositions();
}

void TCustomZvGrid::ApplyRowCount() {
    // At least one data row remains even when nothing is visible: with a header, zero visible rows
    // give a count of 2.
    SetRowCount(FixedRows() + std::max<int32_t>(1, static_cast<int32_t>(rows_.VisRows().size())));
}

// Keys are kept as column pointers and turned into indexes only here, so sorting stays with its
// columns when they are dragged to other places. The first key is the main one shown in the
// header.
TSortKeys TCustomZvGrid::SortKeys() const {
    TSortKeys keys;
    for (const TColumnSorting& s : FSortCols) keys.push_back({FColumns->IndexOf(s.Column), s.Descend});
    return keys;
}

int TCustomZvGrid::CompareRows(int32_t col, int32_t a, int32_t b) { return FColumns->Items(col)->CompareRows(a, b); }
bool TCustomZvGrid::CanFilterRow(int32_t col) { return FColumns->Items(col)->CanFilterRow(); }
bool TCustomZvGrid::FilterRow(int32_t col, int32_t dataRow) { return FColumns->Items(col)->FilterRow(dataRow); }

// To be called when the model's row count or contents change; the rows are reset to the new count,
// then filtered and sorted again.
void TCustomZvGrid::ModelChanged(int32_t ARowCount) {
    rows_.Reset(ARowCount);
    Refilter();
}

void TCustomZvGrid::Refilter() {
    KIV_ASSERT_MSG(!FFiltering, "ZvGrid: a refilter started inside another");
    FFiltering = true;
    // The destructor lowers the flag on every way out, including an exception; a flag left raised
    // would trip the assertion at the next refilter.
    struct TEnd {
        bool& flag;
        ~TEnd() { flag = false; }
    } end{FFiltering};
    // Remembered as a data row, since positions in the visible list mean nothing after the
    // rebuild. If rows_.Refilter returns false, the row last saved by SelectedCell is used
    // instead.
    int32_t remembered = DataRowIndex();
    if (!rows_.Refilter(*this)) remembered = FSavedRow;
    // The row count has to fit the new list before the cursor is moved into it.
    ApplyRowCount();
    // Goes to rows_ directly, because the grid's own Resort insists that the remembered row is
    // still visible, and a filter may just have removed it.
    rows_.Resort(*this, SortKeys());
    // A row that was filtered out has a negative position, so the cursor goes to the first visible
    // row.
    MoveToVisIndex(std::max(0, rows_.VisIndexOf(remembered)));
    InvalidateGrid();
}

void TCustomZvGrid::Resort() {
    if (IsEmpty()) return;
    const int32_t remembered = DataRowIndex();
    rows_.Resort(*this, SortKeys());
    // Sorting only reorders the list, so the current data row must still be in it; only its
    // position may differ, and the cursor follows it there.
    const int32_t at = rows_.VisIndexOf(remembered);
    KIV_ASSERT_MSG(remembered < 0 || at >= 0, "sorting can`t change rows set");
    if (at >= 0) MoveToVisIndex(at);
    InvalidateGrid();
}

// Replaces all earlier keys with one. The column must belong to this grid, or SortKeys gives it
// the index -1.
void TCustomZvGrid::SetSorting(TCustomZvGridColumn* AColumn, bool ADescending) {
    FSortCols = {{AColumn, ADescending}};
    if (!HideHeader()) InvalidateRow(0);
    Resort();
}

// Takes a data row; when the filter hides it, returns false and leaves the cursor where it is.
bool TCustomZvGrid::TrySetDataRowIndex(int32_t ARow) {
    const int32_t at = rows_.VisIndexOf(ARow);
    if (at < 0) return false;
    MoveToVisIndex(at);
    return true;
}

int32_t TCustomZvGrid::MouseToDataRowIndex(int X, int Y) const {
    if (IsEmpty()) return -1;
    const TGridCoord cell = MouseCoord(X, Y);
    if (cell.Y < FixedRows()) return -1;
    return DataRowOf(cell.Y);
}

bool TCustomZvGrid::CanMoveRowKind(TRowMoveKind AKind) {
    return rows_.CanMoveRowKind(AKind, CurrentVisIndex(), CanMoveDataRow(), !FSortCols.empty());
}

void TCustomZvGrid::MoveRowKind(TRowMoveKind AKind) {
    if (!CanMoveRowKind(AKind)) return;
    const int32_t from = DataRowIndex();
    // Data row and visible position coincide here, which CanMoveRowKind has to guarantee: from row
    // 5, rmkDown asks the model to move it to 6 and the cursor follows to position 6.
    const int32_t to = from + (AKind == TRowMoveKind::rmkDown ? 1 : -1);
    MoveDataRow(from, to);
    MoveToVisIndex(to);  // nothing is filtered or sorted: shown rows are the model's order
    InvalidateGrid();
}

void TCustomZvGrid::SelectAll() {
    rows_.SelectAllVisible();
    TGenericGrid::SelectAll();
    InvalidateGrid();
}

// --- Columns and widths

void TCustomZvGrid::UpdateColumns() {
    if (destroying_) return;
    // The grid keeps one column even for an empty collection; DrawCell leaves it blank.
    SetColCount(std::max(1, FColumns->Count()));
    for (int i = 0; i < FColumns->Count(); ++i) SetColWidths(i, FColumns->Items(i)->Width());
    // Runs after all the wished widths are set, as the last word on the flexible columns.
    UpdateFlexibleColumns();
    InvalidateGrid();
}

void TCustomZvGrid::UpdateFlexibleColumns() {
    // Setting widths below can come back through ColWidthsChanged; the counter makes that inner
    // call return at once instead of recursing.
    if (FInUpFlC > 0 || destroying_) return;
    ++FInUpFlC;
    struct TEnd {
        int32_t& n;
        TGridModel& m;
        // Undoes both counters on leaving, so the scroll bar updates suspended during the pass are
        // allowed again even after an exception.
        ~TEnd() {
            --n;
            --m.skipUpdateScrollBars;
        }
    } end{FInUpFlC, Model()};
    ++Model().skipUpdateScrollBars;
    std::vector<int32_t> widths;
    std::vector<bool> flexible;
    for (int i = 0; i < FColumns->Count(); ++i) {
        // Starts from the wished widths and not from the pixels now shown, so repeated passes do
        // not build on each other's results.
        widths.push_back(FColumns->Items(i)->Width());
        flexible.push_back(FColumns->Items(i)->Flexible());
    }
    const int32_t lw = (Options() & goVertLine) ? GridLineWidth() : 0;
    // When FlexibleWidths returns no result, the widths stay as they are.
    if (auto out = FlexibleWidths(widths, flexible, viewport()->width(), lw))
        for (size_t i = 0; i < out->size(); ++i) SetColWidths(static_cast<int32_t>(i), (*out)[i]);
}

void TCustomZvGrid::UserChangingColWidth(int32_t ACol, int32_t& Width) {
    if (ACol >= 0 && ACol < FColumns->Count()) {
        ++FInUpFlC;  // the widths set here are the user's, not the flexible pass's
        // Columns to the left of the dragged one are pinned at their present pixels and stop being
        // flexible; otherwise the next pass could resize them and shift the edge being dragged.
        // Columns to the right keep their flexibility and take up the difference. The fields are
        // written directly because the setters would start width updates in the middle of the
        // drag.
        for (int i = 0; i < ACol; ++i) {
            FColumns->Items(i)->FWidth = GetColWidths(i);
            FColumns->Items(i)->FFlexible = false;
        }
        FColumns->Items(ACol)->FWidth = Width;
        FColumns->Items(ACol)->FFlexible = false;
        --FInUpFlC;
    }
    TGenericGrid::UserChangingColWidth(ACol, Width);
}

void TCustomZvGrid::ColWidthsChanged() {
    TGenericGrid::ColWidthsChanged();
    // Flexible widths come first, since the filter panels are placed by the resulting cell
    // rectangles.
    UpdateFlexibleColumns();
    UpdateFiltersPositions();
}

void TCustomZvGrid::ColumnMoved(int32_t FromIndex, int32_t ToIndex) {
    // The collection must follow the grid's new order, or cells would be drawn and sorted by the
    // wrong column.
    FColumns->Move(FromIndex, ToIndex);
    TGenericGrid::ColumnMoved(FromIndex, ToIndex);
    UpdateFiltersPositions();
}

void TCustomZvGrid::TopLeftChanged() {
    TGenericGrid::TopLeftChanged();
    UpdateFiltersPositions();
}

void TCustomZvGrid::UpdateRowHeight() {
    const int h = QFontMetrics(font()).height();
    // Amounts to the font height plus 2 with a minimum of 18: height 14 gives 18, height 20 gives
    // 22.
    SetDefaultRowHeight(h <= 16 ? 18 : h + 2);
}

void TCustomZvGrid::showEvent(QShowEvent* event) {
    TGenericGrid::showEvent(event);
    UpdateRowHeight();
    // Also makes up for SetFlexible calls that did nothing because the widget had not been
    // created.
    UpdateFlexibleColumns();
}

void TCustomZvGrid::changeEvent(QEvent* event) {
    TGenericGrid::changeEvent(event);
    if (event->type() == QEvent::FontChange) UpdateRowHeight();
}

void TCustomZvGrid::resizeEvent(QResizeEvent* event) {
    TGenericGrid::resizeEvent(event);
    UpdateFlexibleColumns();
    UpdateFiltersPositions();
}

void TCustomZvGrid::UpdateFiltersPositions() {
    // Cell rectangles are relative to the viewport while the panels are placed in the grid's own
    // coordinates, hence the shift by this origin at the end.
    const QPoint origin = viewport()->geometry().topLeft();
    const int border = origin.x();
    const int lw = GridLineWidth();
    for (int i = 0; i < FColumns->Count(); ++i) {
        TFilterPanel* panel = FColumns->Items(i)->Filter();
        if (!panel || panel->isHidden()) continue;
        // With the header hidden, the top visible row only supplies the column's horizontal
        // position; its height and top are then set to zero so that the panel sits at the upper
        // edge.
        QRect cell = CellRect(i, HideHeader() ? TopRow() : 0);
        if (cell.isEmpty()) {
            // Scrolled out of view: parked outside the grid, still in force, until it is back.
            panel->move(-10000, -10000);
            continue;
        }
        if (HideHeader()) cell.setHeight(0), cell.moveTop(0);
        const QRect r = FilterPanelRect(cell, lw, panel->height(), border, !HideHeader());
        panel->setGeometry(r.translated(origin));
        panel->raise();
    }
}

bool TCustomZvGrid::FilterHasFocus() const {
    for (int i = 0; i < FColumns->Count(); ++i)
        if (TFilterPanel* p = FColumns->Items(i)->Filter(); p && p->Edit()->hasFocus()) return true;
    return false;
}

bool TCustomZvGrid::eventFilter(QObject* watched, QEvent* event) {
    // Alt combinations typed into a filter stay there instead of opening the form's menu.
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QLineEdit*>(watched) &&
        (static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier)) {
        // Accepting a ShortcutOverride makes Qt send the key to the focused widget as a normal key
        // press instead of firing a shortcut.
        event->accept();
        return true;
    }
    return TGenericGrid::eventFilter(watched, event);
}

// --- Drawing

void TCustomZvGrid::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    if (FColumns->Count() == 0 || ACol >= FColumns->Count() || !Canvas()) return;
    QPainter& p = *Canvas();
    TCustomZvGridColumn* column = FColumns->Items(ACol);
    if (ARow < FixedRows()) {
        DrawHeaderCell(column, p, ARect);
        return;
    }
    // The blank row of an empty grid has no data row, so no column is asked to draw it.
    const int32_t dataRow = DataRowOf(ARow);
    if (dataRow >= 0) column->DrawCell(dataRow, p, ARect, AState);
}

void TCustomZvGrid::DrawHeaderCell(TCustomZvGridColumn* column, QPainter& p, const QRect& ARect) {
    QRect text = ARect.adjusted(1, 1, -1, -1);
    DrawText(p, column->Caption(), text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    int i = -1;
    for (size_t k = 0; k < FSortCols.size(); ++k)
        if (FSortCols[k].Column == column) i = static_cast<int>(k);
    if (i < 0) return;
    // Each further key moves its mark two pixels to the left: in a cell at x = 100 and 80 wide,
    // the first key's mark is at 171 and the second's at 169.
    DrawSortMark(p, ARect.x() + ARect.width() - 2 * i - 9, ARect.top(), FSortCols[static_cast<size_t>(i)].Descend, i);
}

// The column must lie within the grid's selection; the row counts when it is the current one or
// when its data row is marked in rows_. Marks belong to data rows, so they stay with the data
// through sorting.
bool TCustomZvGrid::IsCellSelected(int32_t ACol, int32_t ARow, const TGridRect& Selection) {
    if (ACol < Selection.Left || ACol > Selection.Right || ARow < FixedRows()) return false;
    if (ARow == Row()) return true;
    const int32_t dataRow = DataRowOf(ARow);
    return dataRow >= 0 && rows_.IsSelected(dataRow);
}

void TCustomZvGrid::SelectedCell() {
    TGenericGrid::SelectedCell();
    // Cursor moves made by a refilter must not overwrite the row saved for restoring the position.
    if (!FFiltering) FSavedRow = DataRowIndex();
}

// --- Editing

bool TCustomZvGrid::CanEditShow() {
    return !IsEmpty() && Col() >= 0 && Col() < FColumns->Count() && FColumns->Items(Col())->CanEditText();
}

QString TCustomZvGrid::GetEditText(int32_t ACol, int32_t ARow) {
    const int32_t dataRow = DataRowOf(ARow);
    if (ACol < 0 || ACol >= FColumns->Count() || dataRow < 0) return {};
    return FColumns->Items(ACol)->CellData(dataRow).Text;
}

void TCustomZvGrid::SetEditText(int32_t ACol, int32_t ARow, const QString& Value) {
    const int32_t dataRow = DataRowOf(ARow);
    if (ACol < 0 || ACol >= FColumns->Count() || dataRow < 0) return;
    FColumns->Items(ACol)->SetEditText(dataRow, Value);
}

// --- Keys

void TCustomZvGrid::KeyDown(TVirtualKey& Key, TShiftState Shift) {
    // Only Shift, Alt and Ctrl are compared, and exactly, so Ctrl+Shift+C is not taken as Ctrl+C.
    const TShiftState mods = Shift & (ssShift | ssAlt | ssCtrl);
    auto consume = [&Key] { Key = 0; };
    if (mods == ssCtrl && (Key == VK_UP || Key == VK_DOWN)) {
        const TRowMoveKind kind = Key == VK_DOWN ? TRowMoveKind::rmkDown : TRowMoveKind::rmkUp;
        // The key is consumed even when the row cannot move, so that Ctrl with an arrow does not
        // reach the inherited handling.
        if (CanMoveRowKind(kind)) MoveRowKind(kind);
        return consume();
    }
    if (mods == ssCtrl && Key == 'C') return CopyToClipboard(), consume();
    if (mods == ssCtrl && Key == 'F') return ShowFindDialog(), consume();
    if (mods == ssCtrl && Key == 'A') return SelectAll(), consume();
    if (mods == ssAlt && Key == 'F') {
        if (Col() >= 0 && Col() < FColumns->Count()) FColumns->Items(Col())->ShowFilter(QChar());
        return consume();
    }
    // F3 repeats the last search; until the find panel has been opened once, the key is consumed
    // without effect.
    if (mods == 0 && Key == VK_F1 + 2) {
        if (FFindDialog) DoFind();
        return consume();
    }
    // Escape is taken only while rows are marked; otherwise it goes on to the inherited handling.
    if (mods == 0 && Key == VK_ESCAPE && !rows_.Selection().empty()) {
        rows_.ClearSelection();
        InvalidateGrid();
        return consume();
    }
    if ((Key == VK_UP || Key == VK_DOWN) && (Options() & goRangeSelect)) {
        // The mark is toggled on the row being left, before the inherited handler gets the key.
        // The key is not consumed here, because that handler still has to act on it.
        if (mods == ssShift && DataRowIndex() >= 0) {
            rows_.ToggleRow(DataRowIndex());
            InvalidateGrid();
        } else if (mods == 0 && !rows_.Selection().empty()) {
            rows_.ClearSelection();
            InvalidateGrid();
        }
    }
    TGenericGrid::KeyDown(Key, Shift);
}

void TCustomZvGrid::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Alt combinations go straight to KeyDown and never become typed characters, so Alt+F does not
    // also start a filter with "f". Ctrl+Alt is left to the inherited path, since Windows reports
    // AltGr that way and it types real characters.
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) {
        event->accept();
        TVirtualKey key = VirtualKeyFromQt(event->key());
        if (key) KeyDown(key, ShiftStateFromQt(mods));
        return;
    }
    TGenericGrid::keyPressEvent(event);
}

bool TCustomZvGrid::KeyPress(QChar Ch) {
    // The inherited handler goes first because it may open the editor; only if no editor is open
    // does a character above the space start the column's filter with itself as the first letter.
    const bool taken = TGenericGrid::KeyPress(Ch);
    if (Ch.unicode() > 32 && !EditorMode() && Col() >= 0 && Col() < FColumns->Count()) {
        FColumns->Items(Col())->ShowFilter(Ch);
        return true;
    }
    return taken;
}

// --- Mouse

void TCustomZvGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    // Kept for the release, which counts as a header click only when it ends in the same column's
    // header.
    FMDownCell = cell;
    const int32_t dataRow = IsEmpty() ? -1 : DataRowOf(cell.Y);
    mDownOnData_ = dataRow >= 0;
    const TShiftState shift = ShiftStateFromQt(event->modifiers(), event->buttons());
    if (dataRow >= 0) {
        const TGridRect sel = Selection();
        // A right click inside the selection leaves it and the cursor alone, so a context menu can
        // act on the selected rows.
        const bool insideSelection = cell.Y >= sel.Top && cell.Y <= sel.Bottom;
        if (!(event->button() == Qt::RightButton && insideSelection)) {
            const bool ctrl = shift & ssCtrl;
            // Without Ctrl the earlier marks go first, so Shift alone marks just the new range,
            // while Ctrl+Shift adds a range to the existing marks.
            if (!ctrl) rows_.ClearSelection();
            if (Options() & goRangeSelect) {
                // The range starts at the cursor's old position, so this must precede MoveCurrent.
                // With one header row and the cursor at position 2, Shift with a click on grid row
                // 6 toggles positions 2 to 5.
                if (shift & ssShift)
                    rows_.ToggleRange(std::max(0, CurrentVisIndex()), cell.Y - FixedRows());
                else if (ctrl)
                    rows_.ToggleRow(dataRow);
            }
            InvalidateGrid();
            MoveCurrent(std::clamp<int32_t>(cell.X, 0, ColCount() - 1), cell.Y, true, true);
        }
    }
    TGenericGrid::mousePressEvent(event);
    if (dataRow >= 0 && cell.X >= 0 && cell.X < FColumns->Count()) {
        // Taken after the cursor move, which may have scrolled the grid. X is relative to the
        // cell, but Y is relative to the bottom of the header, not to the cell's top.
        const QRect r = CellRect(cell.X, cell.Y);
        const int headerBottom = HideHeader() ? 0 : GetRowHeights(0) + GridLineWidth();
        FColumns->Items(cell.X)->MouseDown(event->button(), shift, pos.x() - r.left(), pos.y() - headerBottom);
    }
}

void TCustomZvGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click outside the data, such as on the header, is dropped here,
    // so quick header clicks do not act as a row's double click.
    if (!mDownOnData_) return;
    TGenericGrid::mouseDoubleClickEvent(event);
}

void TCustomZvGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    // Read before the inherited handler, which may end the state. A release that ends column
    // sizing thus fails the test below and does not sort; a column drag that ends where it began
    // still counts as a click.
    const TGridState state = FGridState;
    TGenericGrid::mouseReleaseEvent(event);
    const TShiftState shift = ShiftStateFromQt(event->modifiers(), event->buttons());
    const bool header = cell.Y >= 0 && cell.Y < FixedRows() && FMDownCell.Y >= 0 && FMDownCell.Y < FixedRows();
    if (header && cell.X == FMDownCell.X && cell.X >= 0 && cell.X < FColumns->Count() &&
        (state == TGridState::gsNormal || state == TGridState::gsColMoving) && event->button() == Qt::LeftButton) {
        // The keys are turned into indexes for ClickSortKey, which is told whether Ctrl was held,
        // and then back into column pointers for storage.
        TSortKeys keys = SortKeys();
        ClickSortKey(keys, cell.X, shift & ssCtrl);
        FSortCols.clear();
        for (const TSortKey& k : keys) FSortCols.push_back({FColumns->Items(k.column), k.descend});
        InvalidateRow(0);
        Resort();
        return;
    }
    if (!IsEmpty() && DataRowOf(cell.Y) >= 0 && cell.Y >= FixedRows() && cell.X >= 0 && cell.X < FColumns->Count()) {
        const QRect r = CellRect(cell.X, cell.Y);
        FColumns->Items(cell.X)->MouseUp(event->button(), shift, pos.x() - r.left(),
                                         pos.y() - (GetRowHeights(0) + GridLineWidth()));
    }
}

// The column left by the pointer gets a MouseMove with no shift state at 0, 0, so a handler should
// expect that call also when the pointer goes away. -1 stands for no column, and the upper check
// covers columns removed since the last move.
void TCustomZvGrid::MouseLeaveColumn(int32_t col) {
    if (FLastMMCol >= 0 && FLastMMCol != col && FLastMMCol < FColumns->Count())
        FColumns->Items(FLastMMCol)->MouseMove(0, 0, 0);
    FLastMMCol = col;
}

void TCustomZvGrid::mouseMoveEvent(QMouseEvent* event) {
    TGenericGrid::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    const bool onData =
        !IsEmpty() && cell.Y >= FixedRows() && DataRowOf(cell.Y) >= 0 && cell.X >= 0 && cell.X < FColumns->Count();
    // Has to run before the early return, so that moving onto the header or empty space also tells
    // the old column.
    MouseLeaveColumn(onData ? cell.X : -1);
    if (!onData) return;
    const QRect r = CellRect(cell.X, cell.Y);
    FColumns->Items(cell.X)->MouseMove(ShiftStateFromQt(event->modifiers(), event->buttons()), pos.x() - r.left(),
                                       pos.y() - (GetRowHeights(0) + GridLineWidth()));
}

void TCustomZvGrid::leaveEvent(QEvent* event) {
    TGenericGrid::leaveEvent(event);
    MouseLeaveColumn(-1);
}

// --- Hints

QString TCustomZvGrid::HintAt(QPoint Pos, QRect* CellRectOut) {
    const TGridCoord cell = MouseCoord(Pos.x(), Pos.y());
    if (cell.X < 0 || cell.X >= FColumns->Count() || cell.Y < 0) return {};
    TCustomZvGridColumn* column = FColumns->Items(cell.X);
    QString text;
    if (cell.Y < FixedRows()) {
        if (QFontMetrics(font()).horizontalAdvance(column->Caption()) + 2 > GetColWidths(cell.X))
            text = column->Caption();
    } else if (!IsEmpty() && DataRowOf(cell.Y) >= 0) {
        TCustomZvGridColumn::THintInfo info;
        column->GetCellHint(DataRowOf(cell.Y), info);
        text = info.Text;
    }
    if (CellRectOut) *CellRectOut = CellRect(cell.X, cell.Y);
    return text;
}

bool TCustomZvGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(event);
        QRect rect;
        // The cell's rectangle goes to the tool tip, so Qt hides it once the pointer leaves that
        // cell.
        const QString hint = HintAt(he->pos(), &rect);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), hint, viewport(), rect);
        return true;
    }
    return TGenericGrid::viewportEvent(event);
}

// --- Search and copy

void TCustomZvGrid::ShowFindDialog() {
    // The panel is created once and reused, which keeps its text and options at hand for F3.
    if (!FFindDialog) {
        FFindDialog = new TFindPanel(this);
        FFindDialog->OnFind = [this](TFindPanel*) { DoFind(); };
    }
    FFindDialog->Execute();
}

void TCustomZvGrid::DoFind() {
    if (!FFindDialog) return;
    const QString text = FFindDialog->FindText();
    const TFindOptions options = FFindDialog->Options();
    const bool down = options & frDown;
    const int64_t cols = std::max(1, FColumns->Count());
    int64_t found = -1;
    if (!IsEmpty() && FColumns->Count() > 0) {
        // Cells are numbered in reading order as row x columns + column. With 3 columns, one
        // header row and 5 visible rows, the range is 3 to 17, and row 2, column 1 is 7. The
        // 64-bit type keeps the product from overflowing, and at least one column is assumed so
        // that the divisions are valid.
        const int64_t first = int64_t(FixedRows()) * cols;
        const int64_t last = (int64_t(FixedRows()) + int64_t(rows_.VisRows().size())) * cols - 1;
        int64_t start = int64_t(Row()) * cols + std::clamp<int64_t>(Col(), 0, cols - 1);
        // When whole rows are selected, the start is the row's last cell going down and its first
        // going up, so the search does not stop again at another cell of the same row.
        if (Options() & goRowSelect) start = int64_t(Row()) * cols + (down ? cols - 1 : 0);
        found = FindInReadingOrder(start, first, last, down, [&](int64_t p) {
            const auto row = static_cast<int32_t>(p / cols);
            const auto col = static_cast<int32_t>(p % cols);
            // The row must pass through DataRowOf, so the search covers only visible rows, in
            // their sorted order.
            return ContainsText(FColumns->Items(col)->CellData(DataRowOf(row)).Text, text, options);
        });
    }
    if (found < 0) {
        AppUi::Alert(NotFoundText(text));
        return;
    }
    MoveCurrent(static_cast<int32_t>(found % cols), static_cast<int32_t>(found / cols), true, true);
}

std::vector<int32_t> TCustomZvGrid::CopiedColumns() const {
    std::vector<int32_t> out;
    const TGridRect sel = Selection();
    // The selection can reach past the collection, as with the one blank column of an empty
    // collection, so it is cut to the real columns.
    for (int32_t c = std::max(0, sel.Left); c <= sel.Right && c < FColumns->Count(); ++c) out.push_back(c);
    return out;
}

// Fills the two lists in step: one caption and one list of texts for each copied column, every
// list holding the same data rows in the same order.
void TCustomZvGrid::CopiedCells(QStringList& captions, std::vector<QStringList>& columns) {
    const std::vector<int32_t> rows = SelectedDataRows();
    for (int32_t c : CopiedColumns()) {
        TCustomZvGridColumn* column = FColumns->Items(c);
        captions << column->Caption();
        QStringList texts;
        for (int32_t r : rows) texts << column->CellData(r).Text;
        columns.push_back(std::move(texts));
    }
}

QString TCustomZvGrid::GetSelectionAsText() {
    QStringList captions;
    std::vector<QStringList> columns;
    CopiedCells(captions, columns);
    return SelectionAsText(captions, columns, CopyIncludesHeader(SelectedDataRows().size(), columns.size()));
}

QString TCustomZvGrid::GetSelectionAsHtml() {
    QStringList captions;
    std::vector<QStringList> columns;
    CopiedCells(captions, columns);
    return SelectionAsHtml(captions, columns, CopyIncludesHeader(SelectedDataRows().size(), columns.size()));
}

void TCustomZvGrid::CopyToClipboard() {
    auto* mime = new QMimeData;
    mime->setText(GetSelectionAsText());
    mime->setHtml(GetSelectionAsHtml());
    // The clipboard takes ownership of the object, so it must not be deleted here. The receiving
    // program picks plain text or HTML.
    QApplication::clipboard()->setMimeData(mime);
}

// --- The ready-made grid

TZvGrid::TZvGrid(QWidget* AOwner) : TCustomZvGrid(AOwner) {}

std::unique_ptr<TCustomZvGridColumn> TZvGrid::GetColumnClass() { return std::make_unique<TColumn>(&Columns()); }

void TZvGrid::MoveDataRow(int32_t AFromIndex, int32_t AToIndex) {
    if (OnMoveDataRow) OnMoveDataRow(this, AFromIndex, AToIndex);
}

void TZvGrid::SelectedCell() {
    // The inherited part runs first, so the saved row is already up to date when the owner's
    // handler is called.
    TCustomZvGrid::SelectedCell();
    if (OnSelectedCell) OnSelectedCell(this);
}

void TZvGrid::TColumn::GetCellData(int32_t ARow, TCellData& CellData) {
    // Without a handler the cell stays as the caller prepared it, which means default data from
    // CellData.
    if (OnCellData) OnCellData(this, ARow, CellData);
}

int TZvGrid::TColumn::CompareRows(int32_t ARow0, int32_t ARow1) {
    // A handler fully replaces the comparison by text, which suits columns whose text does not
    // sort in the order of their values, such as numbers: as text, "10" can come before "9".
    return OnCompare ? OnCompare(this, ARow0, ARow1) : TCustomZvGridColumn::CompareRows(ARow0, ARow1);
}

void TZvGrid::TColumn::DrawCell(int32_t ARow, QPainter& Canvas, const QRect& Rect, TGridDrawState State) {
    if (OnDrawCell)
        OnDrawCell(this, ARow, Canvas, Rect, State);
    else
        DefaultDrawCell(ARow, Canvas, Rect, State);
}

void TZvGrid::TColumn::GetCellHint(int32_t ARow, THintInfo& HintInfo) {
    if (OnShowHint) OnShowHint(this, ARow, HintInfo);
    // An empty text from the handler falls back to the default hint for clipped cells, so a
    // handler cannot suppress that hint by leaving the text empty.
    if (HintInfo.Text.isEmpty()) TCustomZvGridColumn::GetCellHint(ARow, HintInfo);
}

void TZvGrid::TColumn::SetEditText(int32_t ARow, const QString& Value) {
    if (OnSetText) OnSetText(this, ARow, Value);
}

void TZvGrid::TColumn::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TZvGrid::TColumn::MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TZvGrid::TColumn::MouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

}  // namespace kiv
