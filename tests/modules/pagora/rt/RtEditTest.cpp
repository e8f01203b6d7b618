// The model's editor: scripted edits compared with the text they leave, each taken back to the
// document it began with and made again; linear positions; cells of nested tables; lists; style
// conversions; search; a group that fails; our copy format read back, and refused when broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "RtEditLines.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rt/RtClip.h"
#include "modules/pagora/rt/RtEdit.h"

namespace pagora::rt {
namespace {

using test::Lines;

// A document of its own sheet: text styles 0 (plain) and 1 (bold), paragraph styles 0 and 1, one
// decimal list.
struct TDoc {
    // The sheet is declared before the list because the list is given its address: it must be
    // built first and destroyed last.
    TRVStyle style;
    TCustomRVData data{&style};

    TDoc() {
        style.TextStyles.resize(2);
        style.TextStyles[1].Style.set(kiv::fsBold);
        style.ParaStyles.resize(2);
        style.ParaStyles[1].Alignment = rvaCenter;
        TRVListInfo list;
        TRVListLevel level;
        level.ListType = rvlstDecimal;
        level.FormatString = "%s.";
        list.Levels = {level, level};
        style.ListStyles.push_back(list);
    }
    // The text goes to the document unless a list, such as a table cell, is passed. That holds for
    // one call only, so each chained call names its own cell.
    TDoc& Text(std::string text, int32_t textStyle = 0, bool newPara = true, int32_t para = 0, TCustomRVData* in = nullptr) {
        auto item = std::make_unique<TRVTextItemInfo>();
        item->StyleNo = textStyle;
        item->ParaNo = para;
        item->SameAsPrev = !newPara;
        item->SetText(std::move(text));
        (in ? *in : data).AddItem(std::move(item));
        return *this;
    }
    TDoc& Picture() {
        auto item = std::make_unique<TRVGraphicItemInfo>();
        // A picture continues the paragraph of the item before it, so it needs no text style or
        // paragraph argument.
        item->SameAsPrev = true;
        item->Image = {1, 2, 3};
        data.AddItem(std::move(item));
        return *this;
    }
    TRVTableItemInfo& Table(size_t rows, size_t cols, TCustomRVData* in = nullptr) {
        auto table = std::make_unique<TRVTableItemInfo>(rows, cols, &style);
        // AddItem returns the item it was given, so the cast gives back the table just made. The
        // list owns it.
        return static_cast<TRVTableItemInfo&>((in ? *in : data).AddItem(std::move(table)));
    }
};

// The item lines are indented by twice the depth and a cell's line by one more, and each cell's
// own items follow one level deeper. Covered positions have no cell and are skipped. Two dumps
// compare only what is printed here; image bytes, cell spans and marker texts are not.
void DumpList(const TCustomRVData& list, std::ostringstream& out, int depth) {
    for (const auto& item : list.Items()) {
        out << std::string(static_cast<size_t>(depth) * 2, ' ') << item->StyleNo << "/" << item->TextStyleNo() << "/"
            << item->ParaNo << (item->SameAsPrev ? " cont" : "") << (item->BR ? " br" : "")
            << (item->PageBreakBefore ? " page" : "") << " \"" << item->Text() << "\"";
        if (item->Checkpoint) out << " cp " << item->Checkpoint->Tag;
        if (auto* m = dynamic_cast<const TRVMarkerItemInfo*>(item.get())) out << " list " << m->ListNo << ":" << m->Level;
        out << "\n";
        if (auto* t = dynamic_cast<const TRVTableItemInfo*>(item.get()))
            for (size_t r = 0; r < t->RowCount(); ++r)
                for (size_t c = 0; c < t->ColCount(); ++c)
                    if (const TRVTableCellData* cell = t->Cell(r, c)) {
                        out << std::string(static_cast<size_t>(depth) * 2 + 1, ' ') << "cell " << r << "," << c << "\n";
                        DumpList(*cell, out, depth + 1);
                    }
    }
}

// Everything an edit may change: the items, cells included, and the sizes of the sheet.
std::string Dump(const TDoc& doc) {
    std::ostringstream out;
    // The sizes of the sheet show a style that an undone or cancelled edit left behind.
    out << "styles " << doc.style.TextStyles.size() << "/" << doc.style.ParaStyles.size() << "\n";
    DumpList(doc.data, out, 0);
    return out.str();
}

struct TEditCase {
    const char* name;
    std::function<void(TDoc&)> build;
    std::function<void(TRtEditor&)> edit;
    const char* expected;
};

TEST(RtEditor, EditsLeaveTheirTextAndUndoRedoRestoreEveryState) {
    // Item 0 is "Hello" and item 1 is " world" in bold, both in the first paragraph. Item 2,
    // "Second", starts the next one. The cases address places by item number and offset within the
    // item.
    const auto twoParas = [](TDoc& d) { d.Text("Hello").Text(" world", 1, false).Text("Second"); };
    // This returns a function, so that a case can place the caret in its own editor, which doesn't
    // exist yet. The item and offset are captured by value because they are gone by then.
    const auto at = [](size_t item, int32_t offset) {
        return [=](TRtEditor& e) { e.SetCaret({&e.Root(), item, offset}); };
    };
    // Expected texts follow from the offsets. Deleting from item 0, offset 3, to item 2, offset 2,
    // leaves "Hel" and "cond". Typing "i" over item 0, offset 1, to item 1, offset 3, leaves "H",
    // "i" and "rld". In inserted text a line feed starts a paragraph and a tab becomes an item of
    // its own.
    const std::vector<TEditCase> cases = {
        {"typing in the middle", twoParas, [&](TRtEditor& e) { at(0, 2)(e); e.InsertText(u"XY"); }, "HeXYllo world¶Second"},
        {"typing at a style edge continues the style before", twoParas,
         [&](TRtEditor& e) { at(0, 5)(e); e.InsertText(u"!"); }, "Hello! world¶Second"},
        {"typing in another style splits the item", twoParas,
         [&](TRtEditor& e) { at(0, 2)(e); e.SetCurTextStyleNo(1); e.InsertText(u"B"); }, "HeBllo world¶Second"},
        {"backspace at a paragraph start joins it to the one before", twoParas,
         [&](TRtEditor& e) { at(2, 0)(e); e.DeleteBack(); }, "Hello worldSecond"},
        {"delete at a paragraph end joins the next", twoParas,
         [&](TRtEditor& e) { at(1, 6)(e); e.DeleteForward(); }, "Hello worldSecond"},
        {"backspace removes one character", twoParas, [&](TRtEditor& e) { at(0, 3)(e); e.DeleteBack(); }, "Helo world¶Second"},
        {"deleting across items and paragraphs", twoParas,
         [](TRtEditor& e) { e.SetSelection({&e.Root(), 0, 3}, {&e.Root(), 2, 2}); e.DeleteSelection(); }, "Helcond"},
        {"deleting a whole paragraph leaves it empty", twoParas,
         [](TRtEditor& e) { e.SetSelection({&e.Root(), 2, 0}, {&e.Root(), 2, 6}); e.DeleteSelection(); }, "Hello world¶"},
        {"deleting across a picture", [](TDoc& d) { d.Text("ab").Picture().Text("cd", 0, false); },
         [](TRtEditor& e) { e.SetSelection({&e.Root(), 0, 1}, {&e.Root(), 2, 1}); e.DeleteSelection(); }, "ad"},
        {"backspace after a picture removes it", [](TDoc& d) { d.Text("ab").Picture().Text("cd", 0, false); },
         [&](TRtEditor& e) { at(2, 0)(e); e.DeleteBack(); }, "abcd"},
        {"enter in the middle", twoParas, [&](TRtEditor& e) { at(0, 2)(e); e.InsertParagraph(); }, "He¶llo world¶Second"},
        {"enter at a paragraph start", twoParas, [&](TRtEditor& e) { at(2, 0)(e); e.InsertParagraph(); }, "Hello world¶¶Second"},
        {"enter at a paragraph end", twoParas, [&](TRtEditor& e) { at(2, 6)(e); e.InsertParagraph(); e.InsertText(u"x"); },
         "Hello world¶Second¶x"},
        {"shift+enter starts a line", twoParas, [&](TRtEditor& e) { at(0, 5)(e); e.InsertLineBreak(); }, "Hello| world¶Second"},
        {"text with line feeds makes paragraphs", twoParas,
         [&](TRtEditor& e) { at(2, 6)(e); e.InsertText(u"a\nb\tc"); }, "Hello world¶Seconda¶b\\tc"},
        {"a tab item", twoParas, [&](TRtEditor& e) { at(0, 1)(e); e.InsertTab(); }, "H\\tello world¶Second"},
        {"typing over a selection", twoParas,
         [](TRtEditor& e) { e.SetSelection({&e.Root(), 0, 1}, {&e.Root(), 1, 3}); e.InsertText(u"i"); }, "Hirld¶Second"},
        {"select all and delete", twoParas, [](TRtEditor& e) { e.SelectAll(); e.DeleteSelection(); }, ""},
        {"typing into an empty document", [](TDoc&) {}, [](TRtEditor& e) { e.InsertText(u"new"); e.InsertParagraph(); },
         "new¶"},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDoc doc;
        c.build(doc);
        // The dump is taken after the build, because undo must lead back to the built document and
        // not to an empty one.
        const std::string before = Dump(doc);
        TRtEditor editor(doc.data);
        c.edit(editor);
        EXPECT_EQ(Lines(doc.data), c.expected);
        EXPECT_TRUE(editor.Modified());
        // Some cases make several undo steps, so the loops run until none is left. The assertion
        // inside ends a loop in which Undo fails while CanUndo stays true.
        const std::string after = Dump(doc);
        while (editor.CanUndo()) ASSERT_TRUE(editor.Undo());
        EXPECT_EQ(Dump(doc), before);
        while (editor.CanRedo()) ASSERT_TRUE(editor.Redo());
        EXPECT_EQ(Dump(doc), after);
    }
}

TEST(RtEditor, LinearPositionsNumberEveryPlaceOnceCellsIncluded) {
    TDoc doc;
    doc.Text("ab").Text("cd", 1, false);
    TRVTableItemInfo& table = doc.Table(2, 2);
    doc.Text("x", 0, true, 0, table.Cell(0, 0)).Text("yz", 0, true, 0, table.Cell(1, 1));
    TRVTableItemInfo& inner = doc.Table(1, 2, table.Cell(0, 1));
    doc.Text("in", 0, true, 0, inner.Cell(0, 1));
    doc.Text("end");
    TRtEditor editor(doc.data);
    const int32_t n = editor.TextLength();
    // This makes sure that the loop below really walks a document with cells and doesn't pass on a
    // handful of positions.
    ASSERT_GT(n, 10);
    std::vector<TRtPos> seen;
    for (int32_t i = 0; i <= n; ++i) {
        const TRtPos pos = editor.FromLinear(i);
        // If every number comes back from its position, no two numbers can stand for the same
        // place. The end, n, is a valid position too.
        EXPECT_EQ(editor.ToLinear(pos), i) << i;
        seen.push_back(pos);
    }
    // The inner table's cell is reached, and the caret set there opens the chain down to it.
    const auto it = std::find_if(seen.begin(), seen.end(), [&](const TRtPos& p) { return p.list == inner.Cell(0, 1); });
    ASSERT_NE(it, seen.end());
    editor.SetCaret(*it);
    // The chain runs from the outermost table inwards, and InplaceData is the list at its end,
    // where the caret is.
    ASSERT_EQ(editor.InplaceChain().size(), 2u);
    EXPECT_EQ(editor.InplaceChain()[0].table, &table);
    EXPECT_EQ(editor.InplaceChain()[1].table, &inner);
    EXPECT_EQ(&editor.InplaceData(), inner.Cell(0, 1));
    int row = -1, col = -1;
    // The table itself also knows which of its cells is edited, so the editor has to keep the two
    // in step.
    EXPECT_TRUE(inner.GetEditedCell(row, col));
    EXPECT_EQ(col, 1);
}

TEST(RtEditor, EditsInANestedCellStayThereAndUndo) {
    TDoc doc;
    doc.Text("top");
    TRVTableItemInfo& table = doc.Table(1, 1);
    TRVTableItemInfo& inner = doc.Table(1, 2, table.Cell(0, 0));
    doc.Text("cell", 0, true, 0, inner.Cell(0, 0));
    const std::string before = Dump(doc);
    TRtEditor editor(doc.data);
    ASSERT_TRUE(editor.EditCell(inner, 0, 0));
    // The caret goes behind "cell" first, so that the exclamation mark lands at the end.
    editor.MoveLineEnd(false);
    editor.InsertText(u"!");
    editor.InsertParagraph();
    editor.InsertText(u"next");
    EXPECT_EQ(Lines(*inner.Cell(0, 0)), "cell!¶next");
    EXPECT_EQ(Lines(doc.data), "top¶[table]");
    const TRtDirty dirty = editor.TakeDirty();
    EXPECT_TRUE(dirty.any);
    EXPECT_EQ(dirty.first, 1u);  // the outer table stands for its cells
    // A paragraph was added only inside the cell. The root list kept the same items, so this is no
    // change of structure.
    EXPECT_FALSE(dirty.structure);
    while (editor.CanUndo()) editor.Undo();
    EXPECT_EQ(Dump(doc), before);
    EXPECT_TRUE(editor.LeaveCell());
    // Leaving goes up one level, from the inner table's cell to the outer cell that holds that
    // table, and not straight to the root.
    EXPECT_EQ(&editor.InplaceData(), static_cast<TCustomRVData*>(table.Cell(0, 0)));
}

TEST(RtEditor, ListsApplyToTheSelectedParagraphsAndGoAgain) {
    TDoc doc;
    doc.Text("one").Text("two").Text("three");
    const std::string before = Dump(doc);
    TRtEditor editor(doc.data);
    // The selection covers only parts of the first two paragraphs, yet each gets its marker at its
    // start. The third isn't touched.
    editor.SetSelection({&doc.data, 0, 1}, {&doc.data, 1, 1});
    ASSERT_TRUE(editor.ApplyListStyle(0, 0, 1, true, false));
    EXPECT_EQ(Lines(doc.data), "[*]one¶[*]two¶three");
    ASSERT_EQ(doc.data.Markers().Count(), 2u);
    EXPECT_EQ(doc.data.Markers().Marker(1).DisplayString, "2.");
    editor.SelectAll();
    ASSERT_TRUE(editor.RemoveLists(false));
    EXPECT_EQ(Lines(doc.data), "one¶two¶three");
    EXPECT_EQ(doc.data.Markers().Count(), 0u);
    EXPECT_EQ(Dump(doc), before);
    // Each list command is one undo step: the first Undo brings back the markers that were
    // removed, the second takes away those that were applied.
    editor.Undo();
    EXPECT_EQ(doc.data.Markers().Count(), 2u);
    editor.Undo();
    EXPECT_EQ(Dump(doc), before);
    // Recursively, the paragraphs of a selected table's cells too.
    TRVTableItemInfo& table = doc.Table(1, 1);
    doc.Text("c", 0, true, 0, table.Cell(0, 0));
    // The table was put straight into the list and not through the first editor, so a second
    // editor, with no history of its own, goes on from here.
    TRtEditor second(doc.data);
    second.SelectAll();
    ASSERT_TRUE(second.ApplyListStyle(0, 1, 1, false, true));
    EXPECT_EQ(Lines(*table.Cell(0, 0)), "[*]c");
}

TEST(RtEditor, ConversionsAskOncePerStyleAndNewStylesLeaveWithUndo) {
    TDoc doc;
    doc.Text("a").Text("b", 1, false).Text("c", 0, false).Text("d", 1, false);
    const std::string before = Dump(doc);
    TRtEditor editor(doc.data);
    editor.SelectAll();
    std::vector<int32_t> asked;
    // The function is called once for each style found, in order of appearance, and its result
    // serves every item of that style. Four items with styles 0, 1, 0, 1 therefore ask only for 0
    // and 1.
    ASSERT_TRUE(editor.ApplyStyleConversion(7, [&](int32_t style, int32_t data) {
        asked.push_back(style);
        EXPECT_EQ(data, 7);
        // A copy is changed and added as a new style. The entry in the sheet must stay as it is,
        // since other items may use it.
        TFontInfo f = editor.Style().TextStyles[static_cast<size_t>(style)];
        f.Style.set(kiv::fsItalic);
        return editor.AddTextStyle(f);
    }));
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1}));
    // Two styles were there and two were added, numbered 2 and 3.
    ASSERT_EQ(doc.style.TextStyles.size(), 4u);
    for (const auto& item : doc.data.Items()) EXPECT_GE(item->StyleNo, 2);
    // One Undo takes back both the items' style numbers and the two added styles.
    editor.Undo();
    EXPECT_EQ(Dump(doc), before);
    // Paragraph styles the same way; a style past the sheet is refused.
    ASSERT_TRUE(editor.ApplyParaStyle(1));
    // The four items form one paragraph, so the last takes the new paragraph style with the
    // others.
    EXPECT_EQ(doc.data.Item(3).ParaNo, 1);
    EXPECT_FALSE(editor.ApplyParaStyle(5));
    EXPECT_FALSE(editor.ApplyTextStyle(9));
}

TEST(RtEditor, SearchFindsFromTheCaretByTheOptions) {
    struct TCase {
        const char* name;
        std::u16string text;
        // The three options are, in order, down, match case and whole words. The default searches
        // down, ignores case and accepts parts of words.
        TRtSearchOptions options;
        TRtPos caret;  // list filled in below
        bool found;
        size_t item;
        int32_t offset;
    };
    TDoc doc;
    doc.Text("Word words").Text("a WORD here");
    TRVTableItemInfo& table = doc.Table(1, 1);
    doc.Text("cell word", 0, true, 0, table.Cell(0, 0));
    // The text "Word words" has matches at 0 and 5. From offset 1 the first is already behind the
    // caret, so 5 is found. With whole words "words" doesn't count, and the search goes on to
    // "WORD" in item 1 at offset 2. Upwards from item 1 the nearest match is again the one at 5.
    const std::vector<TCase> cases = {
        {"down, any case", u"word", {}, {nullptr, 0, 1}, true, 0, 5},
        {"down, match case", u"WORD", {true, true, false}, {nullptr, 0, 0}, true, 1, 2},
        {"down, whole words skips the longer word", u"word", {true, false, true}, {nullptr, 0, 1}, true, 1, 2},
        {"up from the second paragraph", u"word", {false, false, false}, {nullptr, 1, 0}, true, 0, 5},
        {"into a cell", u"cell", {}, {nullptr, 1, 3}, true, 0, 0},
        {"not there", u"absent", {}, {nullptr, 0, 0}, false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRtEditor editor(doc.data);
        TRtPos caret = c.caret;
        caret.list = &doc.data;
        editor.SetCaret(caret);
        EXPECT_EQ(editor.SearchText(c.text, c.options), c.found);
        if (!c.found) continue;
        TRtPos s, e;
        editor.GetSelectionBounds(s, e);
        // For a match in a cell, item and offset count within the cell's own list, so "cell" is
        // found at 0, 0.
        EXPECT_EQ(s.item, c.item);
        EXPECT_EQ(s.offset, c.offset);
        // The match is left selected, from its first character to just after its last.
        EXPECT_EQ(e.offset - s.offset, static_cast<int32_t>(c.text.size()));
    }
}

TEST(RtEditor, ReadOnlyRefusesEditsAndACancelledGroupLeavesNothing) {
    TDoc doc;
    doc.Text("text");
    const std::string before = Dump(doc);
    TRtEditor editor(doc.data);
    editor.SetReadOnly(true);
    EXPECT_FALSE(editor.InsertText(u"x"));
    EXPECT_FALSE(editor.InsertParagraph());
    EXPECT_FALSE(editor.DeleteBack());
    EXPECT_EQ(Dump(doc), before);
    editor.SetReadOnly(false);
    // Everything up to CancelGroup is taken back together, the added text style included. Nothing
    // remains to undo, since a cancelled group is no step.
    editor.BeginGroup();
    editor.InsertText(u"abc");
    editor.InsertParagraph();
    editor.AddTextStyle(TFontInfo{});
    editor.CancelGroup();
    EXPECT_EQ(Dump(doc), before);
    EXPECT_FALSE(editor.CanUndo());
}

TEST(RtEditor, ATableCommandIsOneStepOnACopyOfTheTable) {
    TDoc doc;
    doc.Text("до");
    TRVTableItemInfo& table = doc.Table(2, 2);
    doc.Text("a", 0, true, 0, table.Cell(0, 0)).Text("b", 1, true, 0, table.Cell(1, 1));
    doc.Text("после");
    const std::string before = Dump(doc);
    TRtEditor editor(doc.data);
    // CloneItem wants a list it may change, while the callback gets a const one. The cast is valid
    // because the document's list isn't const itself.
    const auto clone = [](const TCustomRVData& list, size_t index) {
        return CloneItem(list, index, const_cast<TCustomRVData&>(list), nullptr);
    };
    // The caret is put into a cell so that the test can see it follow into the copy.
    ASSERT_TRUE(editor.EditCell(table, 1, 1));
    // A command that refuses leaves everything, the table included.
    EXPECT_EQ(editor.ModifyTable(table, [](TRVTableItemInfo&) { return false; }, clone), nullptr);
    EXPECT_EQ(&doc.data.Item(1), &table);
    EXPECT_FALSE(editor.CanUndo());
    // The command works on a copy, which replaces the table in the document. The caller must go on
    // with the returned pointer, since the earlier reference names the table that left the
    // document.
    TRVTableItemInfo* now = editor.ModifyTable(table, [](TRVTableItemInfo& t) {
        t.InsertRowsBelow(1);
        return true;
    }, clone);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(&doc.data.Item(1), now);
    EXPECT_EQ(now->RowCount(), 3u);
    EXPECT_EQ(Lines(*now->Cell(1, 1)), "b");
    // The caret stays in its cell, of the copy now.
    EXPECT_EQ(&editor.InplaceData(), static_cast<TCustomRVData*>(now->Cell(1, 1)));
    const std::string after = Dump(doc);
    ASSERT_TRUE(editor.Undo());
    // Undo puts back the original object and not another copy, so it has to stay alive while the
    // step can be undone. Redo likewise brings back the same copy.
    EXPECT_EQ(&doc.data.Item(1), &table);
    EXPECT_EQ(Dump(doc), before);
    ASSERT_TRUE(editor.Redo());
    EXPECT_EQ(&doc.data.Item(1), now);
    EXPECT_EQ(Dump(doc), after);
}

TEST(RtClip, ABlockReadsBackIntoAnotherSheetReusingEqualStyles) {
    TDoc from;
    from.Text("Hello").Text(" bold", 1, false).Picture().Text("next");
    TRVTableItemInfo& table = from.Table(2, 2);
    from.Text("in cell", 1, true, 0, table.Cell(1, 0));
    table.MergeCells(0, 0, 2, 1, true);
    from.data.Item(3).Checkpoint = std::make_unique<TRVCheckpoint>(TRVCheckpoint{"n", "4", false});
    // The block begins inside "Hello", so only "llo" is taken. It ends at offset 1 of item 4,
    // behind the table, so the table is included whole.
    const std::vector<uint8_t> block =
        SaveClip({&from.data, 0, 2}, {&from.data, 4, 1}, from.style, nullptr);
    TDoc to;
    TFontInfo italic;
    italic.Style.set(kiv::fsItalic);
    // Plain is style 0 in the source and style 1 here, so a load that kept the old numbers would
    // turn the plain text italic.
    to.style.TextStyles = {italic, from.style.TextStyles[0]};  // bold is missing there
    TCustomRVData items(&to.style);
    ASSERT_TRUE(LoadClip(block, items, to.style, nullptr));
    EXPECT_EQ(Lines(items), "llo bold[pic]¶next¶[table]");
    EXPECT_EQ(items.Item(0).StyleNo, 1);  // plain: the equal style of the other sheet
    EXPECT_EQ(items.Item(1).StyleNo, 2);  // bold: added
    // Only bold was missing, so the sheet grows from two styles to three.
    ASSERT_EQ(to.style.TextStyles.size(), 3u);
    EXPECT_TRUE(to.style.TextStyles[2].Style.test(kiv::fsBold));
    ASSERT_TRUE(items.Item(3).Checkpoint);
    EXPECT_EQ(items.Item(3).Checkpoint->Tag, "4");
    auto* copied = dynamic_cast<TRVTableItemInfo*>(&items.Item(4));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Cell(0, 0)->ColSpan, 2);
    // A covered position has no cell after loading either: the span of two at (0,0) takes in
    // (0,1).
    EXPECT_EQ(copied->Cell(0, 1), nullptr);
    EXPECT_EQ(Lines(*copied->Cell(1, 0)), "in cell");
    EXPECT_EQ(dynamic_cast<TRVGraphicItemInfo&>(items.Item(2)).Image, (std::vector<uint8_t>{1, 2, 3}));
    // Offset 5 is the end of " bold", and the plain text of the two items is joined without a
    // break.
    EXPECT_EQ(ClipText({&from.data, 0, 0}, {&from.data, 1, 5}), u"Hello bold");
}

TEST(RtClip, ABrokenBlockIsRefusedWholeWithTheSheetKept) {
    TDoc from;
    from.Text("ab").Text("cd", 1, false);
    TRVTableItemInfo& table = from.Table(1, 2);
    from.Text("x", 0, true, 0, table.Cell(0, 1));
    const std::vector<uint8_t> block = SaveClip({&from.data, 0, 0}, {&from.data, 2, 1}, from.style, nullptr);
    TDoc to;
    // One style is left here, so bold is missing and a complete load has to add it. A refused load
    // that had already added it would show in the size.
    to.style.TextStyles.resize(1);
    const size_t styles = to.style.TextStyles.size();
    // Every cut of the block, and the block with a byte changed to an absurd count.
    for (size_t cut = 0; cut < block.size(); ++cut) {
        TCustomRVData items(&to.style);
        // The cuts run from an empty block to one that lacks only its last byte. Each must be
        // refused whole, with no item loaded and no style added.
        EXPECT_FALSE(LoadClip({block.data(), cut}, items, to.style, nullptr)) << cut;
        EXPECT_EQ(items.ItemCount(), 0u);
        EXPECT_EQ(to.style.TextStyles.size(), styles);
    }
    std::vector<uint8_t> extra = block;
    // A block that goes on after its end is refused as well, even by a single byte.
    extra.push_back(0);
    TCustomRVData items(&to.style);
    EXPECT_FALSE(LoadClip(extra, items, to.style, nullptr));
    // The uncut block loads into the same list and sheet, so the refusals above come from the
    // damage and left both usable.
    EXPECT_TRUE(LoadClip(block, items, to.style, nullptr));
}

}  // namespace
}  // namespace pagora::rt
