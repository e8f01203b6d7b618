// A table's stored form: the record and its cells block spelled out for tables of every kind,
// read back into the same table and written again the same; spans past the table's edge; and
// tables that outside data makes too large, too deep or malformed failing the load with the
// document's format error, never half-built.
#include <gtest/gtest.h>

#include <functional>

#include "../../../support/GoldenBytes.h"
#include "DocumentTables.h"

namespace pagora::test {
namespace {

// The record of a table with the default fields of InitCustomTable: rows, columns, both colours,
// then what the case adds before the cells, the cells, and the paragraph fields.
struct StoredCase {
    const char* name;
    // Runs on the live table before it is stored, so whatever it changes has to be matched by
    // beforeCells and groups, or the byte comparison fails.
    std::function<void(TDocumentText&, TDocumentTable&)> build;  // on a 2 × 2 table
    // A null function means the record goes straight from the two colours to the cells block,
    // which is how a table with its defaults is stored.
    std::function<void(kiv::TTaggedWriter&)> beforeCells;
    std::vector<GroupFields> groups;
    // Rows are parted by " | ". A cell reads as row span x column span, with ":" and its text when
    // it has some, and "-" stands for a position covered by a merge. "1x2:слитая -" is thus one
    // cell two columns wide.
    const char* layout;
};

// The result is a bare body entry, tag 5 and the record, without signature or document around it,
// so it can be set against SpelledEntry byte for byte.
std::vector<uint8_t> Entry(TDocumentTable& table) {
    kiv::TMemoryTaggedWriter writer;
    table.Store(table, writer);
    return writer.ToByteArray();
}

// Builds the expected bytes from literal tag numbers and does not go through Store, so a change of
// a tag, of its type or of the order of fields shows as a difference. The order of the calls below
// is therefore part of what is tested.
std::vector<uint8_t> SpelledEntry(const StoredCase& c, int32_t rows = 2, int32_t cols = 2) {
    kiv::TMemoryTaggedWriter record;
    record.PutInt(1, rows);
    record.PutInt(2, cols);
    // Both colours are written even when they are clNone, unlike the fields 13 to 19, which appear
    // in a record when they differ from their defaults.
    record.PutUint(11, rt::clNone);
    record.PutUint(12, rt::clNone);
    if (c.beforeCells) c.beforeCells(record);
    kiv::TMemoryTaggedWriter block;
    for (const GroupFields& g : c.groups) PutGroup(block, g);
    // A nested block takes two items: an empty tag that says what follows, then the stream with
    // the bytes. The pair must stay together. Tag 5 of the entry below works the same way.
    record.PutEmpty(4);
    record.PutStream(block);
    record.PutEmpty(5);  // the first item of the body starts its paragraph
    record.PutInt(6, 0);
    kiv::TMemoryTaggedWriter entry;
    entry.PutEmpty(5);
    entry.PutStream(record);
    return entry.ToByteArray();
}

const StoredCase kStoredCases[] = {
    {"every side visible: no hidden borders, every cell's sides shown",
     [](TDocumentText&, TDocumentTable&) {},
     nullptr,
     {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
     "1x1 1x1 | 1x1 1x1"},
    {"the top side hidden",
     [](TDocumentText&, TDocumentTable& t) { t.VisibleBorders.Top = false; },
     [](kiv::TTaggedWriter& w) { w.PutInt(19, 16711680); },
     {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
     "1x1 1x1 | 1x1 1x1"},
    {"every side hidden, the fields away from their defaults",
     [](TDocumentText&, TDocumentTable& t) {
         // The sides go in the order left, top, right, bottom, as the cell cases further down
         // show: {true, false, false, true} is left and bottom.
         t.VisibleBorders = {false, false, false, false};
         t.BestWidth = 300;
         t.BorderWidth = 2;
         t.CellHSpacing = 3;
         t.CellVSpacing = 0;
         t.CellHPadding = 4;
         t.CellVPadding = 0;
     },
     [](kiv::TTaggedWriter& w) {
         // Zeros are written here for tags 16 and 18 because zero is not the default of these
         // fields: an untouched table has -1 for CellVSpacing and 1 for CellVPadding. Leaving a
         // zero out would bring the default back on reading.
         w.PutInt(13, 300);
         w.PutInt(14, 2);
         w.PutInt(15, 3);
         w.PutInt(16, 0);
         w.PutInt(17, 4);
         w.PutInt(18, 0);
         // Tag 19 holds a byte of FF for a hidden side. With four hidden that fills the word; with
         // the top alone, as in the case before, it is 16711680 = 0x00FF0000. The tag is left out
         // when no side is hidden.
         w.PutUint(19, 0xFFFFFFFF);
     },
     {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
     "1x1 1x1 | 1x1 1x1"},
    {"cells with sides hidden, sizes, colours of their own and of the table",
     [](TDocumentText&, TDocumentTable& t) {
         // In a cell's tag 9 the logic is the reverse of the table's tag 19: a shown side has a
         // byte of 01. Left and bottom are the two outer bytes, hence 0x01000001, and four shown
         // sides give 0x01010101.
         t.Cell(0, 0)->VisibleBorders = {true, false, false, true};  // left and bottom shown
         // With no side shown the group still carries tag 9, with the value 0.
         t.Cell(0, 1)->VisibleBorders = {false, false, false, false};
         t.Cell(0, 1)->BestWidth = 40;
         t.Cell(0, 1)->BestHeight = 12;
         // A cell's colour is stored when it is the cell's own. This group has tag 11 but no tag
         // 12, since the border colour still follows the table.
         t.Cell(1, 0)->Color = 0x00FF00;
         t.Cell(1, 1)->BorderColor = 0x0000FF;
     },
     nullptr,
     {{.row = 0, .col = 0, .borders = 0x01000001},
      {.row = 0, .col = 1, .width = 40, .height = 12, .borders = 0},
      {.row = 1, .col = 0, .color = 0x00FF00},
      {.row = 1, .col = 1, .borderColor = 0x0000FF}},
     "1x1 1x1 | 1x1 1x1"},
    {"a merged cell written once with its spans, texts only where a cell holds some",
     [](TDocumentText&, TDocumentTable& t) {
         AddText(*t.Cell(0, 0), "слитая");
         // MergeCells takes the column span before the row span: 2, 1 makes a cell two columns
         // wide and one row high. The covered position (0, 1) gets no group of its own, so three
         // groups are expected for four positions.
         ASSERT_TRUE(t.MergeCells(0, 0, 2, 1, true));
         AddText(*t.Cell(1, 1), "ячейка");
     },
     nullptr,
     {{.row = 0, .col = 0, .colSpan = 2, .text = "слитая"}, {.row = 1, .col = 0}, {.row = 1, .col = 1, .text = "ячейка"}},
     "1x2:слитая - | 1x1 1x1:ячейка"},
    {"a cell merged over both rows and columns",
     [](TDocumentText&, TDocumentTable& t) { ASSERT_TRUE(t.MergeCells(0, 0, 2, 2, true)); },
     nullptr,
     {{.row = 0, .col = 0, .rowSpan = 2, .colSpan = 2}},
     "2x2 - | - -"},
};

TEST(DocumentTables, StoreTheirRecordAsSpelledOutAndReadBackTheSame) {
    for (const StoredCase& c : kStoredCases) {
        SCOPED_TRACE(c.name);
        TDocumentText doc;
        TDocumentTable& table = AddTable(doc, doc.Items(), 2, 2);
        c.build(doc, table);
        // The entry is checked before anything is read back, so an error made alike by writer and
        // reader cannot cancel out in the round trip below.
        EXPECT_EQ(Hex(Entry(table)), Hex(SpelledEntry(c)));

        const std::vector<uint8_t> bytes = Saved(doc);
        TDocumentText read;
        read.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
        // Must stop the test when it fails, since Item(0) is taken right after.
        ASSERT_EQ(read.Items().ItemCount(), 1u);
        auto* back = dynamic_cast<TDocumentTable*>(&read.Items().Item(0));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Layout(*back), c.layout);
        EXPECT_EQ(back->VisibleBorders, table.VisibleBorders);
        // Positions that give no cell, such as those under a merge, are skipped. For the 2 x 2
        // merge just (0, 0) is compared. The same position exists in the table read back when the
        // layouts above agree.
        for (size_t r = 0; r < 2; ++r)
            for (size_t col = 0; col < 2; ++col)
                if (const rt::TRVTableCellData* cell = table.Cell(r, col)) {
                    EXPECT_EQ(back->Cell(r, col)->VisibleBorders, cell->VisibleBorders);
                    EXPECT_EQ(back->Cell(r, col)->Color, cell->Color);
                    EXPECT_EQ(back->Cell(r, col)->BorderColor, cell->BorderColor);
                    EXPECT_EQ(back->Cell(r, col)->BestWidth, cell->BestWidth);
                }
        // Saving once more and getting equal bytes also covers what the field checks leave out,
        // such as BestHeight and the table's own widths and paddings.
        EXPECT_EQ(Hex(Saved(read)), Hex(bytes));
    }
}

TEST(DocumentTables, TheBodyReaderSetsThemUpAndTheRecordOverridesOnlyWhatItHolds) {
    struct Case {
        bool editMode;
        // The expected BorderVSpacing and BorderHSpacing. They follow from the edit mode handed to
        // the reader and not from the record: 4 when editing, 0 otherwise.
        int32_t spacing;
    };
    for (const Case& c : {Case{true, 4}, Case{false, 0}}) {
        TDocumentText doc;
        TDocumentTable& table = AddTable(doc, doc.Items(), 1, 1);
        // The one field moved from its default, so it is the one that the record carries. It comes
        // back as the 6 in the list of values below, while its neighbours there keep what the
        // setup gave them.
        table.CellHPadding = 6;
        kiv::TMemoryTaggedWriter body;
        table.Store(table, body);
        // A list apart from the document's own, which already holds the source table; Item(0) of
        // this list can then be nothing but the table just read.
        rt::TCustomRVData list(&doc.Style());
        kiv::TMemoryTaggedReader reader(body.Memory(), body.MemorySize());
        LoadDocumentBody(&doc, reader, list, c.editMode, nullptr);
        auto& read = dynamic_cast<TDocumentTable&>(list.Item(0));
        EXPECT_EQ(read.EditMode(), c.editMode);
        EXPECT_EQ(read.OwnerDocument(), &doc);
        EXPECT_EQ(read.BorderVSpacing, c.spacing);
        EXPECT_EQ(read.BorderHSpacing, c.spacing);
        // Comparing the fields as one vector prints the whole set when a single value is off. The
        // order is that of the expected vector: border width 0, style 2, cell border width 1, both
        // spacings -1, paddings 6 and 1.
        EXPECT_EQ((std::vector<int32_t>{read.BorderWidth, read.CellBorderStyle, read.CellBorderWidth, read.CellHSpacing,
                                        read.CellVSpacing, read.CellHPadding, read.CellVPadding}),
                  (std::vector<int32_t>{0, 2, 1, -1, -1, 6, 1}));
    }
}

// A table record over a body entry, whose fields the case writes.
std::vector<uint8_t> DocumentWithTable(const std::function<void(kiv::TTaggedWriter&)>& fields) {
    kiv::TMemoryTaggedWriter record;
    fields(record);
    kiv::TMemoryTaggedWriter body;
    body.PutEmpty(5);
    body.PutStream(record);
    kiv::TMemoryTaggedWriter doc;
    // Makes a complete document out of the record: signature, empty tag 1, then the body, whose
    // single entry is the table. That way the cases go through LoadRawData as real input does.
    doc.PutKivoraMTDSignature();
    doc.PutEmpty(1);
    doc.PutStream(body);
    return doc.ToByteArray();
}

std::function<void(kiv::TTaggedWriter&)> SizedWithCells(int32_t rows, int32_t cols, std::vector<GroupFields> groups) {
    // Captures by value because the returned function runs later, from within DocumentWithTable,
    // when the arguments of this call are gone.
    return [=](kiv::TTaggedWriter& w) {
        w.PutInt(1, rows);
        w.PutInt(2, cols);
        kiv::TMemoryTaggedWriter block;
        for (const GroupFields& g : groups) PutGroup(block, g);
        w.PutEmpty(4);
        w.PutStream(block);
    };
}

TEST(DocumentTables, CellGroupsReadAsTheirFieldsSayAndSpansStopAtTheEdge) {
    struct Case {
        const char* name;
        std::function<void(kiv::TTaggedWriter&)> fields;
        const char* layout;
    };
    // A span is cut to what is left of the table. In 2 x 3 the cell (0, 1) asks for 5 x 9 and gets
    // 2 - 0 = 2 rows and 3 - 1 = 2 columns. In 3 x 2 the cell (1, 0) asks for 1000 rows and gets 3
    // - 1 = 2; without a column span it stays one column wide.
    const Case cases[] = {
        {"spans past the last row and column merge up to the edge",
         SizedWithCells(2, 3, {{.row = 0, .col = 1, .rowSpan = 5, .colSpan = 9}}), "1x1 2x2 - | 1x1 - -"},
        {"a span past the last row alone",
         SizedWithCells(3, 2, {{.row = 1, .col = 0, .rowSpan = 1000}}), "1x1 1x1 | 2x1 1x1 | - 1x1"},
        {"groups at positions outside the table or covered are passed over",
         SizedWithCells(2, 2,
                        {{.row = 0, .col = 0, .rowSpan = 2, .text = "верх"},
                         {.row = 1, .col = 0, .text = "под слиянием"},
                         {.row = 7, .col = 0, .text = "вне"},
                         {.row = -1, .col = 1, .text = "вне"}}),
         "2x1:верх 1x1 | - 1x1"},
        {"a span of 0 or less merges nothing",
         SizedWithCells(2, 2, {{.row = 0, .col = 0, .rowSpan = 0, .colSpan = -3}}), "1x1 1x1 | 1x1 1x1"},
        {"no cells block at all", [](kiv::TTaggedWriter& w) {
             w.PutInt(1, 1);
             w.PutInt(2, 2);
         },
         "1x1 1x1"},
        {"a cells tag without its record reads nothing", [](kiv::TTaggedWriter& w) {
             w.PutInt(1, 1);
             w.PutInt(2, 1);
             // Tag 4 is followed here by an ordinary field instead of the stream, so there is no
             // block to read and the table stays at one plain cell.
             w.PutEmpty(4);
             w.PutInt(6, 0);
         },
         "1x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentText doc;
        doc.LoadRawData(DocumentWithTable(c.fields), TDocumentCodePage::UTF8, true);
        ASSERT_EQ(doc.Items().ItemCount(), 1u);
        // The layout includes the texts, so text from a group that had to be passed over would
        // show up here if it landed in another cell.
        EXPECT_EQ(Layout(dynamic_cast<const rt::TRVTableItemInfo&>(doc.Items().Item(0))), c.layout);
    }
}

TEST(DocumentTables, AGroupWithoutBordersHasEverySideHiddenAndTakesTheTablesColours) {
    TDocumentText doc;
    doc.LoadRawData(DocumentWithTable([](kiv::TTaggedWriter& w) {
                        w.PutInt(1, 1);
                        w.PutInt(2, 2);
                        w.PutUint(11, 0x112233);
                        w.PutUint(12, 0x445566);
                        kiv::TMemoryTaggedWriter block;
                        // The explicit nullopt is needed: GroupFields gives borders 0x01010101 by
                        // default, and PutGroup leaves tag 9 out when the field is empty.
                        PutGroup(block, {.row = 0, .col = 0, .borders = std::nullopt});
                        // The colour 7 is the cell's own and wins over the table's 0x112233. In
                        // the borders the byte of the top side is the third from the low end, so
                        // 0x00010000 shows the top alone.
                        PutGroup(block, {.row = 0, .col = 1, .color = 7, .borders = 0x00010000});
                        w.PutEmpty(4);
                        w.PutStream(block);
                    }),
                    TDocumentCodePage::UTF8, true);
    const auto& table = dynamic_cast<const TDocumentTable&>(doc.Items().Item(0));
    EXPECT_EQ(table.Cell(0, 0)->VisibleBorders, (rt::TRVBooleanRect{false, false, false, false}));
    EXPECT_EQ(table.Cell(0, 0)->Color, 0x112233u);
    EXPECT_EQ(table.Cell(0, 0)->BorderColor, 0x445566u);
    EXPECT_EQ(table.Cell(0, 1)->VisibleBorders, (rt::TRVBooleanRect{false, true, false, false}));  // top only
    EXPECT_EQ(table.Cell(0, 1)->Color, 7u);
}

// Tables nested depth deep, each 1 × 1 with the next in its cell.
std::vector<uint8_t> NestedRecord(int depth) {
    // Calls itself from the outside in: each level writes a 1 x 1 table and puts the record of
    // depth - 1 into its cell as a body with one table entry. At depth 1 the cell has no body,
    // which ends the recursion.
    kiv::TMemoryTaggedWriter record;
    record.PutInt(1, 1);
    record.PutInt(2, 1);
    kiv::TMemoryTaggedWriter block;
    block.PutEmpty(1);
    // Row and column come before tag 10, because a cell field met before its position makes the
    // load fail.
    block.PutInt(3, 0);
    block.PutInt(4, 0);
    if (depth > 1) {
        kiv::TMemoryTaggedWriter body;
        body.PutEmpty(5);
        body.PutStream(NestedRecord(depth - 1));
        block.PutEmpty(10);
        block.PutStream(body);
    }
    block.PutEmpty(2);
    record.PutEmpty(4);
    record.PutStream(block);
    return record.ToByteArray();
}

// Counts levels along the cell (0, 0) of each table, which is enough for the 1 x 1 tables of
// NestedRecord. A list without tables gives 0; a table inside a table gives 1 + (1 + 0) = 2.
int Depth(const rt::TCustomRVData& list) {
    int deepest = 0;
    for (const auto& item : list.Items())
        if (auto* table = dynamic_cast<const rt::TRVTableItemInfo*>(item.get()))
            deepest = std::max(deepest, 1 + Depth(*table->Cell(0, 0)));
    return deepest;
}

TEST(DocumentTables, NestedTablesRoundTripUpTo32Levels) {
    const std::vector<uint8_t> bytes = DocumentWithTable([](kiv::TTaggedWriter& w) {
        // NestedRecord returns a finished table record, and DocumentWithTable has already opened
        // one. The items are copied over one by one, until NextTag gives 0, so that the outermost
        // level is not wrapped twice.
        kiv::TMemoryTaggedReader nested(NestedRecord(kMaxTableLevels));
        while (nested.NextTag() != 0) nested.TransferTag(w);
    });
    TDocumentText doc;
    doc.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
    EXPECT_EQ(Depth(doc.Items()), kMaxTableLevels);
    TDocumentText again;
    again.LoadRawData(Saved(doc), TDocumentCodePage::UTF8, true);
    EXPECT_EQ(Depth(again.Items()), kMaxTableLevels);
    EXPECT_EQ(Hex(Saved(again)), Hex(Saved(doc)));
}

// Outside data that no table may hold: the load fails with the document's format error and the
// document is left empty.
TEST(DocumentTables, OutsideDataBeyondATablesBoundsFailsTheLoadAndLeavesNothing) {
    struct Case {
        const char* name;
        std::function<void(kiv::TTaggedWriter&)> fields;
    };
    auto sized = [](int32_t rows, int32_t cols) {
        return [=](kiv::TTaggedWriter& w) {
            w.PutInt(1, rows);
            w.PutInt(2, cols);
        };
    };
    // Makes a 2 x 2 table whose group has one field too early: right after the group opens, or,
    // with rowGiven, between row and column. The full position follows, so what is wrong with the
    // group is the order and not a lacking row or column.
    auto fieldBeforePosition = [](kiv::TBinTag tag, bool rowGiven) {
        return [=](kiv::TTaggedWriter& w) {
            w.PutInt(1, 2);
            w.PutInt(2, 2);
            kiv::TMemoryTaggedWriter block;
            block.PutEmpty(1);
            if (rowGiven) block.PutInt(3, 0);
            // Tag 10 announces a body and needs a stream after it; an empty one will do, as the
            // load must fail on the order before the content matters.
            if (tag == 10) {
                block.PutEmpty(10);
                block.PutStream(std::span<const uint8_t>{});
            } else {
                block.PutInt(tag, 1);
            }
            block.PutInt(3, 0);
            block.PutInt(4, 0);
            block.PutEmpty(2);
            w.PutEmpty(4);
            w.PutStream(block);
        };
    };
    // Each oversized case goes past a single bound. 100,001 x 1 has too many rows but few cells,
    // while 10,001 x 100 has modest sides and a product of 1,000,100 cells.
    std::vector<Case> cases = {
        {"no rows", sized(0, 2)},
        {"negative rows", sized(-5, 2)},
        {"no columns", sized(2, 0)},
        {"negative columns", sized(2, -1)},
        {"columns before rows",
         [](kiv::TTaggedWriter& w) {
             w.PutInt(2, 3);
             w.PutInt(1, 3);
         }},
        {"no size at all", [](kiv::TTaggedWriter& w) { w.PutInt(6, 0); }},
        {"rows but no columns", [](kiv::TTaggedWriter& w) { w.PutInt(1, 3); }},
        {"100,001 rows", sized(100'001, 1)},
        {"1,001 columns", sized(1, 1'001)},
        {"1,000,100 cells", sized(10'001, 100)},
        {"sizes after the cells", [](kiv::TTaggedWriter& w) {
             // The row count is set to 1 after a cell was already merged over two rows, so a late
             // size would cut through existing cells.
             SizedWithCells(2, 2, {{.row = 0, .col = 0, .rowSpan = 2}})(w);
             w.PutInt(1, 1);
         }},
        {"33 levels of tables",
         [](kiv::TTaggedWriter& w) {
             kiv::TMemoryTaggedReader nested(NestedRecord(kMaxTableLevels + 1));
             while (nested.NextTag() != 0) nested.TransferTag(w);
         }},
    };
    // Adds 8 tags x 2 places = 16 cases. The trace name tells the place but not the tag.
    for (kiv::TBinTag tag : {5, 6, 7, 8, 9, 10, 11, 12})
        for (bool rowGiven : {false, true})
            cases.push_back({rowGiven ? "a cell field before the column" : "a cell field before the row",
                             fieldBeforePosition(tag, rowGiven)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentText doc;
        // Earlier content shows that a failed load drops what the document held, and does not
        // merely leave an empty document empty.
        Builder(doc).Text("прежнее содержимое");
        try {
            doc.LoadRawData(DocumentWithTable(c.fields), TDocumentCodePage::UTF8, true);
            ADD_FAILURE() << "loaded";
        } catch (const EDocumentFormat& e) {
            EXPECT_STREQ(e.what(), "Неверный формат документа: текст документа");
        }
        EXPECT_EQ(doc.Items().ItemCount(), 0u);
    }
}

// The cells of all the tables one load reads count together: two tables of 501,000 cells each
// (or one inside the other) are more than one document may make from its bytes.
TEST(DocumentTables, TheCellsOfAllTablesOfOneLoadCountTogether) {
    kiv::TMemoryTaggedWriter big;
    // The record holds two sizes and no cells block: a few bytes asking for 501 x 1000 = 501,000
    // cells. This is why the count has to be bounded apart from the length of the data.
    big.PutInt(1, 501);
    big.PutInt(2, 1000);
    kiv::TMemoryTaggedWriter body;
    body.PutEmpty(5);
    body.PutStream(big);
    TDocumentText doc;
    {
        // The reader works on the writer's memory, so it lives in a scope of its own and is gone
        // before the second entry is appended to body.
        kiv::TMemoryTaggedReader reader(body.Memory(), body.MemorySize());
        LoadDocumentBody(&doc, reader, doc.Items(), true, nullptr);
        EXPECT_EQ(doc.Items().ItemCount(), 1u);  // one alone is within the bounds
    }
    body.PutEmpty(5);
    body.PutStream(big);
    kiv::TMemoryTaggedReader reader(body.Memory(), body.MemorySize());
    // Body now has both entries, 2 x 501,000 = 1,002,000 cells in one load. The first read proved
    // that each table passes alone, so the sum is what fails.
    EXPECT_THROW(LoadDocumentBody(&doc, reader, doc.Items(), true, nullptr), EDocumentFormat);
}

// A document of text, a table with a merged cell, hidden sides, colours and a table in a cell, and
// text after it; and the copied selection of that table's first two rows.
void TablesDocument(TDocumentText& doc) {
    Builder(doc).Text("Перед таблицей");
    TDocumentTable& table = AddTable(doc, doc.Items(), 3, 3);
    table.Color = 0xFFFFFF;
    table.CellBorderColor = 0x808080;
    table.BestWidth = 600;
    table.VisibleBorders.Bottom = false;
    AddText(*table.Cell(0, 0), "Заголовок");
    // Three columns wide and one row high, which the layout shows as "1x3:Заголовок - -".
    ASSERT_TRUE(table.MergeCells(0, 0, 3, 1, true));
    table.Cell(1, 0)->Color = 0xE0E0FF;
    table.Cell(1, 1)->VisibleBorders = {true, true, false, false};
    AddText(*table.Cell(1, 2), "текст");
    // The outer layout does not show what a nested table holds; its cell reads as a plain 1x1. The
    // golden test therefore takes this table out of cell (2, 1) and checks its layout separately.
    TDocumentTable& inner = AddTable(doc, *table.Cell(2, 1), 2, 2);
    AddText(*inner.Cell(1, 1), "вложенная");
    // One column wide and two rows high, so (1, 0) is covered and the text in (1, 1) stays: "2x1
    // 1x1 | - 1x1:вложенная".
    ASSERT_TRUE(inner.MergeCells(0, 0, 1, 2, true));
    Builder(doc).Text("После таблицы");
}

TEST(DocumentTables, AGoldenDocumentAndAGoldenCopiedSelection) {
    TDocumentText doc;
    TablesDocument(doc);
    const std::vector<uint8_t> bytes = Saved(doc);
    // The stored bytes are held against a file kept with the tests, so a change of format is
    // caught even when writer and reader change together and the round trip still works.
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(bytes, "pagora/tables.bin"));
    TDocumentText read;
    read.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
    ASSERT_EQ(read.Items().ItemCount(), 3u);
    const auto& table = dynamic_cast<const TDocumentTable&>(read.Items().Item(1));
    EXPECT_EQ(Layout(table), "1x3:Заголовок - - | 1x1 1x1 1x1:текст | 1x1 1x1 1x1");
    EXPECT_EQ(Layout(dynamic_cast<const TDocumentTable&>(table.Cell(2, 1)->Item(0))), "2x1 1x1 | - 1x1:вложенная");
    EXPECT_EQ(Hex(Saved(read)), Hex(bytes));

    auto& first = dynamic_cast<TDocumentTable&>(doc.Items().Item(1));
    first.SelectRows(1, 2);
    kiv::TMemoryTaggedWriter copied;
    first.CopySelected(copied);
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(copied.ToByteArray(), "pagora-clipboard/table-selection.bin"));
}

}  // namespace
}  // namespace pagora::test
