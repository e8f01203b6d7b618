// The table commands behind IDocumentTable: the copied selection and its paste, deleting every
// row, the borders of the selected cells, the selection's counts, and the table's own operations
// (set-up, assignment, the items of its cells, the objects of its selection).
#include <gtest/gtest.h>

#include "../../../rtl/intf/InterfaceTable.h"
#include "DocumentTables.h"
#include "modules/pagora/model/dd_style.h"

namespace pagora::test {
namespace {

// The interface in its slot order.
TEST(DocumentTableCommands, TheInterfaceKeepsItsIdentityAndItsOperationsInOrder) {
    kiv::test::ExpectRows({kiv::test::Row<IDocumentTable, kiv::IUnknown>(
        "IDocumentTable", 19, "{23ADBEC8-F30C-4CCE-96C7-C9BAB68A3919}", 19)});
    // The first and the last slot are pinned with two between them, so an operation inserted,
    // removed or moved across one of them shifts a number here.
    EXPECT_EQ(kiv::test::SlotOf<IDocumentTable>(&IDocumentTable::MergeSelectedCells), 1);
    EXPECT_EQ(kiv::test::SlotOf<IDocumentTable>(&IDocumentTable::DeleteSelectedRows), 9);
    EXPECT_EQ(kiv::test::SlotOf<IDocumentTable>(&IDocumentTable::SetSelectedCellsBorders), 13);
    EXPECT_EQ(kiv::test::SlotOf<IDocumentTable>(&IDocumentTable::PasteSelected), 19);
}

TEST(DocumentTableCommands, TheTableAnswersItsInterfacesAndCountsWithoutFreeing) {
    TDocumentText doc;
    TDocumentTable& table = AddTable(doc, doc.Items(), 1, 1);
    for (const kiv::GUID& iid : {IDocumentTable::IID, IDocumentItem::IID, kiv::IUnknown::IID}) {
        void* found = nullptr;
        ASSERT_EQ(table.QueryInterface(iid, &found), kiv::S_OK);
        EXPECT_NE(found, nullptr);
        // QueryInterface adds a reference, which the Release below gives back. The count then
        // falls to 0 but the table lives on, because the document's items own it; the calls after
        // the loop depend on that.
        EXPECT_EQ(table.RefCount(), 1u);
        table.Release();
    }
    EXPECT_EQ(table.RefCount(), 0u);
    EXPECT_EQ(table.GetText(), "");
    EXPECT_EQ(table.GetSelf(), &table);
}

// Each cell holds its letter, row by row ("a", "b", ...).
TDocumentTable& LetteredTable(TDocumentText& doc, size_t rows, size_t cols) {
    TDocumentTable& table = AddTable(doc, doc.Items(), rows, cols);
    char letter = 'a';
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c) AddText(*table.Cell(r, c), std::string(1, letter++));
    return table;
}

// The groups of a copied block: "row,col:text" each.
std::vector<std::string> Groups(const std::vector<uint8_t>& copied, int32_t& rows, int32_t& cols) {
    std::vector<std::string> out;
    kiv::TMemoryTaggedReader reader(copied);
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 1) rows = reader.GetInt();
        if (tag == 2) cols = reader.GetInt();
        if (tag != 4) continue;
        std::unique_ptr<kiv::TMemoryTaggedReader> block;
        // Tag 4 carries no value itself; the stream with the cells follows as the next tag, which
        // has to be taken before GetStream.
        reader.NextTag();
        reader.GetStream(kiv::TagStream, block);
        TDocumentText scratch;
        // A stored body can only be read into a cell, so a scratch table supplies one. Each
        // group's body goes into cell (0, 0), and the expected lists show that it replaces the
        // previous one.
        TDocumentTable& into = AddTable(scratch, scratch.Items(), 10, 10);
        std::string group;
        for (kiv::TBinTag g = block->NextTag(); g != 0; g = block->NextTag()) {
            // Tags have their own meaning inside the block: 3 is the row, 4 the column, 10 the
            // body and 2 the end of a group. The row starts the string anew, so it has to come
            // before the column.
            if (g == 3) group = std::to_string(block->GetInt());
            if (g == 4) group += "," + std::to_string(block->GetInt());
            if (g == 10) {
                std::unique_ptr<kiv::TMemoryTaggedReader> body;
                block->NextTag();
                block->GetStream(kiv::TagStream, body);
                LoadDocumentBody(&scratch, *body, *into.Cell(0, 0), true, nullptr);
                group += ":";
                for (const auto& item : into.Cell(0, 0)->Items()) group += item->Text();
            }
            if (g == 2) out.push_back(group);
        }
    }
    return out;
}

std::vector<uint8_t> Copied(TDocumentTable& table) {
    kiv::TMemoryTaggedWriter writer;
    table.CopySelected(writer);
    return writer.ToByteArray();
}

TEST(DocumentTableCommands, CopyWritesTheSelectionRelativeToItsTopLeftAndNothingForOneCell) {
    TDocumentText doc;
    TDocumentTable& table = LetteredTable(doc, 3, 4);
    EXPECT_TRUE(Copied(table).empty());  // no selection
    // The last two arguments of Select count the rows and columns beyond the first cell, so 0, 0
    // is a single cell.
    table.Select(1, 2, 0, 0);
    EXPECT_TRUE(Copied(table).empty());  // one cell

    table.Select(1, 1, 1, 2);  // rows 1-2, columns 1-3
    int32_t rows = 0, cols = 0;
    EXPECT_EQ(Groups(Copied(table), rows, cols),
              (std::vector<std::string>{"0,0:f", "0,1:g", "0,2:h", "1,0:j", "1,1:k", "1,2:l"}));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 3);

    // A merged cell is copied once; the edited cell joins the selection.
    ASSERT_TRUE(table.MergeCells(0, 0, 2, 1, true));
    table.Deselect();
    table.SetEditedCell(0, 1);  // inside the merged cell
    // Only e is selected, but the edited cell widens the block to rows 0-1 and columns 0-1. That
    // brings in f as well, and the merged cell counts once, at its own top left.
    table.Select(1, 0, 0, 0);
    // Cleared so that the counts of the previous copy cannot satisfy the check.
    rows = cols = 0;
    EXPECT_EQ(Groups(Copied(table), rows, cols), (std::vector<std::string>{"0,0:ab", "1,0:e", "1,1:f"}));
    EXPECT_EQ((std::vector<int32_t>{rows, cols}), (std::vector<int32_t>{2, 2}));
}

TEST(DocumentTableCommands, PasteReplacesTheCellsAtTheSelectionAndAppendsRowsLikeTheLast) {
    TDocumentText source;
    TDocumentTable& from = LetteredTable(source, 3, 2);
    from.Cell(1, 1)->Clear();  // an empty cell: the target keeps its content
    from.Cell(2, 0)->Color = 9;
    from.SelectRows(0, 3);
    const std::vector<uint8_t> block = Copied(from);

    TDocumentText doc;
    TDocumentTable& table = AddTable(doc, doc.Items(), 3, 3);
    for (size_t c = 0; c < 3; ++c) AddText(*table.Cell(2, c), "было");
    table.Cell(2, 0)->Color = 4;
    table.Cell(2, 0)->VisibleBorders.Bottom = false;
    // The block of three rows and two columns lands with its top left here, so it covers rows 2 to
    // 4 and columns 1 to 2, and two rows have to be appended.
    table.Select(2, 1, 0, 0);  // the last row
    kiv::TMemoryTaggedReader reader(block);
    EXPECT_TRUE(table.PasteSelected(reader));
    // In row 2 the old text stays in column 0 and gives way to a and b. The appended rows take
    // over the last row's cell properties but not its text, so (3, 2) is empty: the cleared source
    // cell had nothing to put there.
    EXPECT_EQ(Layout(table), "1x1 1x1 1x1 | 1x1 1x1 1x1 | 1x1:было 1x1:a 1x1:b | 1x1 1x1:c 1x1 | 1x1 1x1:e 1x1:f");
    // The appended rows copy the last one and are selected.
    EXPECT_EQ(table.Cell(3, 0)->Color, 4u);
    EXPECT_FALSE(table.Cell(4, 0)->VisibleBorders.Bottom);
    // The pasted cells take the block's colours: their own, or the table's where they had the source table's.
    EXPECT_EQ(table.Cell(4, 1)->Color, 9u);
    EXPECT_EQ(table.Cell(3, 2)->Color, table.Color);
    // Only the appended rows 3 and 4 are selected, not row 2, although the paste changed it too.
    int sr = 0, sc = 0, er = 0, ec = 0;
    ASSERT_TRUE(table.GetSelectionBounds(sr, sc, er, ec));
    EXPECT_EQ((std::vector<int>{sr, er}), (std::vector<int>{3, 4}));

    // Without a selection nothing happens.
    table.Deselect();
    // The first paste has read its reader to the end, so the second needs a fresh one. Pasting
    // without a selection still returns true.
    kiv::TMemoryTaggedReader again(block);
    EXPECT_TRUE(table.PasteSelected(again));
    EXPECT_EQ(table.RowCount(), 5u);
}

// Pastes the block into a 1 × 1 table with its one cell selected.
bool PasteIntoOneCell(TDocumentText& doc, kiv::TMemoryTaggedWriter& block, TDocumentTable*& pastedInto) {
    TDocumentTable& table = AddTable(doc, doc.Items(), 1, 1);
    table.Select(0, 0, 0, 0);
    // Set before the paste, so the caller can look at the table even when the block is refused.
    // The document owns it.
    pastedInto = &table;
    kiv::TMemoryTaggedReader reader(block.Memory(), block.MemorySize());
    return table.PasteSelected(reader);
}

TEST(DocumentTableCommands, PastedBlocksAreBoundedAsStoredTablesAre) {
    struct Case {
        const char* name;
        int32_t rows, cols;
        size_t tableRows, tableCols;
    };
    // Each limit is tried on its own: 250,000 rows stop at 100,000 and 7,000 columns at 1,000,
    // while -4 leaves the one row and one column in place.
    for (const Case& c : {Case{"rows up to 100,000", 250'000, 1, 100'000, 1}, Case{"columns up to 1,000", 1, 7'000, 1, 1'000},
                          Case{"negative counts add nothing", -4, -4, 1, 1}}) {
        SCOPED_TRACE(c.name);
        kiv::TMemoryTaggedWriter block;
        block.PutInt(1, c.rows);
        block.PutInt(2, c.cols);
        kiv::TMemoryTaggedWriter groups;
        // The span is far larger than any of the resulting tables, so it has to be cut to the grid
        // instead of being taken as stored.
        PutGroup(groups, {.row = 0, .col = 0, .rowSpan = 1'000'000, .colSpan = 1'000'000});
        block.PutEmpty(4);
        block.PutStream(groups);
        TDocumentText doc;
        TDocumentTable* pasted = nullptr;
        EXPECT_TRUE(PasteIntoOneCell(doc, block, pasted));
        const TDocumentTable& table = *pasted;
        EXPECT_EQ(table.RowCount(), c.tableRows);
        EXPECT_EQ(table.ColCount(), c.tableCols);
        // The pasted span reached the table's edge.
        EXPECT_EQ(static_cast<size_t>(table.Cell(0, 0)->RowSpan), c.tableRows);
        EXPECT_EQ(static_cast<size_t>(table.Cell(0, 0)->ColSpan), c.tableCols);
    }
}

TEST(DocumentTableCommands, AMalformedPastedBlockIsRefused) {
    kiv::TMemoryTaggedWriter groups;
    // Tag 1 opens the group, and the block then breaks the order by giving tag 5 before tags 3 and
    // 4 have named the cell.
    groups.PutEmpty(1);
    groups.PutInt(5, 10);  // a width before the row and column
    kiv::TMemoryTaggedWriter block;
    block.PutEmpty(4);
    block.PutStream(groups);
    TDocumentText doc;
    TDocumentTable* table = nullptr;
    EXPECT_FALSE(PasteIntoOneCell(doc, block, table));
    // The copy loses its last two bytes, so its data ends early. Both kinds of damage are reported
    // by the return value, not by an exception reaching the caller.
    std::vector<uint8_t> cut(block.Memory(), block.Memory() + block.MemorySize() - 2);
    kiv::TMemoryTaggedReader truncated(cut);
    EXPECT_FALSE(table->PasteSelected(truncated));
}

TEST(DocumentTableCommands, DeletingEveryRowOrColumnIsLeftToTheCaller) {
    TDocumentText doc;
    TDocumentTable& table = LetteredTable(doc, 3, 2);
    bool all = false;
    table.SelectRows(0, 3);
    table.DeleteSelectedRows(all);
    // When the selection covers the whole table, nothing is deleted and the flag tells the caller,
    // who has to decide about the table itself.
    EXPECT_TRUE(all);
    EXPECT_EQ(table.RowCount(), 3u);
    table.SelectCols(0, 2);
    table.DeleteSelectedCols(all);
    EXPECT_TRUE(all);
    EXPECT_EQ(table.ColCount(), 2u);

    // SelectRows and SelectCols take the first index and a count, so 1, 2 means rows 1 and 2, and
    // only the row with a and b is left.
    table.SelectRows(1, 2);
    table.DeleteSelectedRows(all);
    EXPECT_FALSE(all);
    EXPECT_EQ(Layout(table), "1x1:a 1x1:b");
    table.SelectCols(1, 1);
    table.DeleteSelectedCols(all);
    EXPECT_FALSE(all);
    EXPECT_EQ(Layout(table), "1x1:a");
    table.Deselect();
    // Set to true first, so that the check below proves the call writes the flag even when nothing
    // is selected.
    all = true;
    table.DeleteSelectedRows(all);
    EXPECT_FALSE(all);
    EXPECT_EQ(table.RowCount(), 1u);
}

TEST(DocumentTableCommands, TheSelectedCellsShowTheSidesAskedForAndWithoutASelectionABeep) {
    int beeps = 0;
    SetTableBeep([&] { ++beeps; });
    struct Case {
        TCellBorders borders;
        rt::TRVBooleanRect sides;  // left, top, right, bottom
    };
    // The sides asked for replace all four of each selected cell. cbOuter therefore gives every
    // cell its full frame, including the edge between (0, 0) and (0, 1), not just the outline of
    // the selection.
    for (const Case& c : {Case{cbLeft, {true, false, false, false}}, Case{cbRight, {false, false, true, false}},
                          Case{cbTop, {false, true, false, false}}, Case{cbBottom, {false, false, false, true}},
                          Case{cbOuter, {true, true, true, true}}, Case{cbNon, {false, false, false, false}}}) {
        SCOPED_TRACE(c.borders);
        TDocumentText doc;
        TDocumentTable& table = AddTable(doc, doc.Items(), 2, 3);
        ASSERT_TRUE(table.MergeCells(0, 1, 2, 1, true));
        // Nothing is selected yet, so this call is refused and beeps. It runs once in each of the
        // six cases, which gives the six beeps counted at the end.
        EXPECT_FALSE(table.SetSelectedCellsBorders(c.borders));
        table.Select(0, 0, 0, 1);
        EXPECT_TRUE(table.SetSelectedCellsBorders(c.borders));
        EXPECT_EQ(table.Cell(0, 0)->VisibleBorders, c.sides);
        EXPECT_EQ(table.Cell(0, 1)->VisibleBorders, c.sides);
        EXPECT_EQ(table.Cell(1, 0)->VisibleBorders, (rt::TRVBooleanRect{}));  // not selected
    }
    EXPECT_EQ(beeps, 6);
    // The handler refers to the local counter, so it must be removed before the test returns.
    SetTableBeep(nullptr);
}

TEST(DocumentTableCommands, TheSelectionsCountsAndMergedCells) {
    TDocumentText doc;
    TDocumentTable& table = AddTable(doc, doc.Items(), 3, 3);
    struct State {
        int cols, rows;
        bool selected, merged, canUnmerge, canMerge;
        // Comparing whole states checks all six answers in every step, including those the step
        // should leave alone.
        bool operator==(const State&) const = default;
    };
    auto state = [&] {
        return State{table.SelectedColsCount(), table.SelectedRowsCount(), table.IsSelected(),
                     table.IsMerged(),          table.CanUnMergeSelectedCells(), table.CanMergeSelectedCells(true)};
    };
    EXPECT_EQ(state(), (State{0, 0, false, false, false, false}));
    table.Select(0, 0, 0, 0);
    // One cell counts as one row and one column, but IsSelected stays false until the selection
    // holds more than one cell.
    EXPECT_EQ(state(), (State{1, 1, false, false, false, false}));
    table.Select(0, 0, 1, 1);
    EXPECT_EQ(state(), (State{2, 2, true, false, false, true}));
    ASSERT_TRUE(table.MergeSelectedCells(true));
    // The counts are in grid rows and columns, so the merged cell alone gives 2 and 2, though as a
    // single cell it is not IsSelected.
    EXPECT_EQ(state(), (State{2, 2, false, true, true, false}));  // the merged cell alone
    // Asked for rows and columns 1 to 2, the selection meets the merged cell at 0 to 1 and takes
    // it in whole, which makes it 3 by 3.
    table.Select(1, 1, 1, 1);  // grows over the merged cell
    EXPECT_EQ(state(), (State{3, 3, true, true, true, true}));
    table.Select(0, 0, 0, 0);
    table.UnmergeSelectedCells(true, true);
    EXPECT_EQ(Layout(table), "1x1 1x1 1x1 | 1x1 1x1 1x1 | 1x1 1x1 1x1");

    // The insertions relative to the selection.
    table.Select(1, 1, 0, 0);
    table.InsertRowsAbove(1);
    table.InsertColsRight(2);
    EXPECT_EQ((std::vector<size_t>{table.RowCount(), table.ColCount()}), (std::vector<size_t>{4, 5}));
    table.SelectRows(0, 2);
    EXPECT_EQ(table.SelectedRowsCount(), 2);
    // After two columns were added to three, index 4 is the last column.
    table.SelectCols(4, 1);
    EXPECT_EQ(table.SelectedColsCount(), 1);
}

TEST(DocumentTableCommands, AssignCopiesCellsContentAndSetUp) {
    TDocumentText doc;
    TDocumentTable& src = LetteredTable(doc, 2, 2);
    // Here the column span is 1 and the row span 2, so a and c share one cell.
    ASSERT_TRUE(src.MergeCells(0, 0, 1, 2, true));
    src.Cell(0, 1)->Color = 3;
    src.BestWidth = 120;
    src.ParaNo = 0;
    TDocumentTable& inner = AddTable(doc, *src.Cell(1, 1), 1, 1);
    AddText(*inner.Cell(0, 0), "внутри");

    TDocumentText other;
    // This copy is never added to the other document's items, so this scope owns it. It is
    // declared after that document and is therefore destroyed first.
    TDocumentTable copy(&other.Items());
    copy.InitCustomTable(nullptr, &other, false);
    copy.Assign(src);
    EXPECT_EQ(Layout(copy), Layout(src));
    EXPECT_EQ(copy.EditMode(), true);
    EXPECT_EQ(copy.Cell(0, 1)->Color, 3u);
    EXPECT_EQ(copy.BestWidth, 120);
    kiv::TMemoryTaggedWriter a, b;
    src.Store(src, a);
    copy.Store(copy, b);
    // The stored bytes cover what Layout does not show, so a property that Assign forgets but
    // Store writes is caught here.
    EXPECT_EQ(Hex(a.ToByteArray()), Hex(b.ToByteArray()));

    // The items of every cell, nested tables' included, in order.
    std::vector<std::string> seen;
    EXPECT_FALSE(copy.EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        seen.push_back(item.StyleNo == rt::rvsTable ? "table" : item.Text());
    }));
    // The merged cell gives a and c together before b. A nested table is reported first itself,
    // then its items.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "c", "b", "d", "table", "внутри"}));
}

TEST(DocumentTableCommands, ATableAssignedASmallerOneForgetsItsSelection) {
    TDocumentText doc;
    TDocumentTable& small = AddTable(doc, doc.Items(), 1, 1);
    TDocumentTable& big = AddTable(doc, doc.Items(), 3, 3);
    big.Select(2, 2, 0, 0);
    big.SetEditedCell(1, 2);
    // The selection in row 2 and the edited cell (1, 2) both lie outside the 1 by 1 grid that
    // results. Keeping them would leave indexes to cells that no longer exist.
    big.Assign(small);
    EXPECT_EQ(Layout(big), "1x1");
    EXPECT_EQ(big.SelectedRowsCount(), 0);
    int row = 0, col = 0;
    EXPECT_FALSE(big.GetEditedCell(row, col));
    EXPECT_EQ(big.GetSelectedItems(), (std::vector<TSelectedObject>{{&big, nullptr}}));
}

TEST(DocumentTableCommands, TheSelectedObjectsAreSelectedCellsNestedSelectionsAndTheTable) {
    TDocumentText doc;
    TDocumentTable& table = AddTable(doc, doc.Items(), 2, 2);
    TDocumentTable& inner = AddTable(doc, *table.Cell(1, 1), 2, 1);
    // The table always comes last in its own list, even with nothing selected. Each entry holds
    // either a table or a cell, and the other half is null.
    EXPECT_EQ(table.GetSelectedItems(), (std::vector<TSelectedObject>{{&table, nullptr}}));

    table.Select(0, 0, 0, 1);
    inner.Select(1, 0, 0, 0);
    // The inner table's selection is left out here, because the cell it stands in is neither
    // selected nor being edited.
    EXPECT_EQ(table.GetSelectedItems(), (std::vector<TSelectedObject>{{nullptr, table.Cell(0, 0)},
                                                                      {nullptr, table.Cell(0, 1)},
                                                                      {&table, nullptr}}));
    // The edited cell is not selected: its tables give their own selections.
    table.SetEditedCell(1, 1);
    EXPECT_EQ(table.GetSelectedItems(),
              (std::vector<TSelectedObject>{{nullptr, table.Cell(0, 0)}, {nullptr, table.Cell(0, 1)},
                                            {nullptr, inner.Cell(1, 0)}, {&inner, nullptr}, {&table, nullptr}}));
}

TEST(DocumentTableCommands, TheWidthInMillimetres) {
    TDocumentText doc;
    TDocumentTable& table = AddTable(doc, doc.Items(), 1, 1);
    table.SetMMWidth(53);
    // 53 mm are 201.25 pixels and are kept as 201, so MMWidth gives about 52.93 and not 53. The
    // check below therefore starts from BestWidth, not from the value that was set.
    EXPECT_EQ(table.BestWidth, MillimetresToPixels(53));
    EXPECT_DOUBLE_EQ(table.MMWidth(), PixelsToMillimetres(table.BestWidth));
    table.BestWidth = 805;
    EXPECT_DOUBLE_EQ(table.MMWidth(), 212.0);
}

}  // namespace
}  // namespace pagora::test
