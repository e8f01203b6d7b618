/*
 * Drives the sheet model over a real form list and checks the field tree, the forms' own field
 * lists and, at the end, a preview grid's columns against each other. A test fills the list,
 * builds the tree and calls the model's editing methods; results come back through the list and
 * through callbacks that count modifications and report grid rows. Forms are added before the
 * build, because building ticks the first form's fields. SelectForm counts rows from 1 under a
 * heading row, while the list and the selected index count from 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "modules/buildup/design/Bp_FormsSheetModel.h"
#include "modules/buildup/viewer/Bp_Grid.h"
#include "rtl/core/CommonExceptions.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/core_consts.h"

namespace buildup {
namespace {

// Default widths are multiples of this: a field of size 8 gets 8 * 7 = 56.
constexpr uint16_t kAve = 7;

// Kind 1 is also the kind the catalogue's nodes carry. The type is not set here, so tests that
// check a field's type add it through ToggleField instead.
TBpFieldForm Field(int32_t fid, const std::string& name, int32_t width = 0) {
    TBpFieldForm f;
    f.FID = fid;
    f.FName = name;
    f.FKind = 1;
    f.ColumnWidth = width;
    return f;
}

class FormsSheetTest : public ::testing::Test {
protected:
    // The sheet edits this very list and not a copy, so the tests can read every edit back from
    // forms.
    FormsSheetTest() : sheet(forms) {
        sheet.FAveCharWidth = kAve;
        // Counts calls rather than setting a flag, so a test can also prove that a step reported
        // nothing.
        sheet.OnModified = [this] { ++modified; };
        // Both numbers are in grid terms with the heading counted: two forms with the second
        // current arrive as 3 and 2.
        sheet.OnFormsChanged = [this](int32_t r, int32_t row) {
            rows = r;
            currentRow = row;
        };
        sheet.SelectedNode = [this] { return selected; };
    }

    // Writes to the list directly and bypasses the sheet, so it raises no callback and leaves an
    // already built tree as it was. The id is drawn after Add, when the new form is already in the
    // list.
    TBpForm& AddForm(const std::string& name, std::vector<TBpFieldForm> fields = {}) {
        TBpForm& form = forms.Add();
        form.IDForm = forms.GetIniqueID();
        SetFormName(form, name);
        for (TBpFieldForm& f : fields) form.Fields->AddItem(f);
        return form;
    }
    // The catalogue nodes keep the address of checks as their state images, so the image list has
    // to live as long as the tree.
    void Build() { sheet.BuildFieldsTree(nullptr, &checks); }
    // The form is given by its index from 0, not by the grid row that SelectForm takes. The ids
    // come in the form's own order, which is the order of the preview's columns.
    std::vector<int32_t> FieldIds(int32_t form) const {
        std::vector<int32_t> out;
        const TBpFieldFormList& fields = *forms.GetItem(form).Fields;
        for (int32_t i = 0; i < fields.Count(); ++i) out.push_back(fields.GetItem(i).FID);
        return out;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < forms.Count(); ++i) out.push_back(FormName(forms.GetItem(i)));
        return out;
    }

    // The order of these members matters: the image list and the forms are constructed before the
    // sheet that refers to them and destroyed after it.
    kiv::platform::TImageList checks{13, 13};
    TBpFormList forms;
    TBpFormsSheetModel sheet;
    TGridNodeBpFields* selected = nullptr;
    int modified = 0;
    // No real report has the value -1, so a callback that never ran cannot pass for one that did.
    int32_t rows = -1;
    int32_t currentRow = -1;
};

TEST(FormsCatalogueTest, OffersTheThirtySixConstantFieldsInOrder) {
    // The order is not numeric: -23 stands between -9 and -8, and -24 between -5 and -4. It is
    // also the order in which AddAllFields fills an empty form, so a reordering here shows up in
    // the forms as well.
    const std::vector<int32_t> expected = {-15, -14, -13, -12, -11, -10, -9,  -23, -8,  -7,  -6,  -5,
                                           -24, -4,  -3,  -2,  -1,  -39, -38, -37, -36, -35, -34, -31,
                                           -29, -26, -33, -32, -30, -28, -27, -25, -43, -42, -21, -20};
    const std::vector<TBpCatalogueField>& catalogue = BpFormFieldCatalogue();
    // Has to stop the test on a mismatch, since the loop and the samples below index the catalogue
    // without a check.
    ASSERT_EQ(catalogue.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(catalogue[i].FID, expected[i]) << i;

    struct Row {
        size_t index;
        const char* caption;
        int32_t type, size;
    };
    // Samples both ends and some entries between; index 0 is field -15 and index 35 is field -20.
    for (const Row& r : {Row{0, "Период", 4, 8}, Row{1, "Время включения", 3, 20}, Row{3, "Число часов в работе общее", 5, 0},
                         Row{8, "Число включений общее", 1, 0}, Row{18, "Число ремонов по видам", 1, 0},
                         Row{34, "Число часов вне резерва общее", 5, 0},
                         Row{35, "Число отключений вне резерва общее", 1, 0}}) {
        EXPECT_EQ(catalogue[r.index].caption, r.caption) << r.index;
        EXPECT_EQ(catalogue[r.index].type, r.type) << r.index;
        EXPECT_EQ(catalogue[r.index].size, r.size) << r.index;
    }
}

TEST_F(FormsSheetTest, DefaultColumnWidthFollowsSizeThenType) {
    // The two widths lie on either side of the limit of 40 that the table expects for type 3: 25
    // is kept, 60 is cut to 40.
    sheet.TextWidth = [](const std::string& text) { return text == "узко" ? 25 : 60; };
    struct Case {
        const char* name;
        int32_t size, type;
        uint16_t width;
    };
    // A size other than zero wins over the type: size 20 with type 3 gives 140 and no text is
    // measured into it. Without a size, type 2 takes 10 characters (70) and types 4 and 5 take 12
    // (84). The last case overflows the 16-bit width: 10000 * 7 = 70000 wraps to 70000 - 65536 =
    // 4464.
    for (const Case& c : {Case{"Период", 8, 4, 8 * kAve}, Case{"", 20, 3, 20 * kAve}, Case{"x", 0, 2, 10 * kAve},
                          Case{"узко", 0, 3, 25}, Case{"широкое имя", 0, 3, 40}, Case{"", 0, 3, 40},
                          Case{"x", 0, 4, 12 * kAve}, Case{"x", 0, 5, 12 * kAve}, Case{"x", 0, 1, 40},
                          Case{"x", 0, 0, 40}, Case{"x", 10000, 1, static_cast<uint16_t>(10000 * kAve)}})
        EXPECT_EQ(sheet.DefaultColumnWidth(c.name, c.size, c.type), c.width) << c.name << " " << c.size << " " << c.type;
}

// Built over an empty form list: the nodes all exist and can be looked up, but ShownRoot stays
// null until there is a form to show.
TEST_F(FormsSheetTest, TheTreeIsTheFormOverTheGroupOverTheCatalogue) {
    Build();
    TGridNodeBpFields* root = sheet.RootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Text, "Форма");
    EXPECT_EQ(root->ImageIndex, 2001);
    // Without state images a node has no tick to show; of these nodes just the catalogue's fields
    // get them.
    EXPECT_EQ(root->ImagesState, nullptr);
    ASSERT_EQ(root->Count(), 1);
    TGridNodeBpFields* group = sheet.GroupNode();
    EXPECT_EQ(root->Items(0), group);
    EXPECT_EQ(group->Text, "Постоянные поля");
    EXPECT_EQ(group->ImageIndex, 6);
    EXPECT_EQ(group->ImagesState, nullptr);
    // Zero is no catalogue id, which tells the group apart from a field node.
    EXPECT_EQ(group->BpField.FID, 0);
    EXPECT_TRUE(group->Expanded());
    // No form: the tree shows no root.
    EXPECT_EQ(sheet.ShownRoot(), nullptr);

    const auto& catalogue = BpFormFieldCatalogue();
    ASSERT_EQ(group->Count(), static_cast<int>(catalogue.size()));
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const auto* node = static_cast<TGridNodeBpFields*>(group->Items(static_cast<int>(i)));
        EXPECT_EQ(node->BpField.FID, catalogue[i].FID);
        EXPECT_EQ(node->Text.toStdString(), catalogue[i].caption);
        EXPECT_EQ(node->BpField.FName, catalogue[i].caption);
        EXPECT_EQ(node->BpField.FOriginalName, catalogue[i].caption);
        EXPECT_EQ(node->BpField.FType, catalogue[i].type);
        EXPECT_EQ(node->BpField.FKind, 1);
        // Expects whatever DefaultColumnWidth returns, so this checks only that the node received
        // it; the number itself is checked for field -15 after the loop.
        EXPECT_EQ(node->BpField.ColumnWidth,
                  sheet.DefaultColumnWidth(catalogue[i].caption, catalogue[i].size, catalogue[i].type));
        EXPECT_EQ(node->ImageIndex, kiv::getFieldTypeToImage(catalogue[i].type));
        EXPECT_EQ(node->ImagesState, &checks);
        EXPECT_EQ(node->StateIndex, 0);
        // The name still equals FOriginalName, so there is nothing to restore.
        EXPECT_FALSE(TBpFormsSheetModel::CanRestoreName(node)) << i;
    }
    EXPECT_EQ(sheet.FieldNode(-15)->BpField.ColumnWidth, 8 * kAve);
    // Building fills the nodes but edits no form, so it must not count as a modification.
    EXPECT_EQ(modified, 0);
}

// All forms share one set of nodes. Selecting a form rewrites the ticks, and the names and widths
// of the ticked nodes, so a node's values belong to the form that ticked it last.
TEST_F(FormsSheetTest, MarkingTicksTheFormsFieldsWithTheirNamesAndWidths) {
    AddForm("Основная", {Field(-14, "Пуск", 77), Field(-20, "Резерв")});
    AddForm("Вторая", {Field(-15, "Дата", 50)});
    Build();
    EXPECT_EQ(sheet.ShownRoot(), sheet.RootNode());
    EXPECT_EQ(sheet.RootNode()->Text, "Основная");
    EXPECT_EQ(sheet.IndexSelectedCell, 0);
    // Collects in catalogue order, not in the form's order; -14 comes before -20 because it stands
    // earlier in the catalogue.
    const auto ticked = [this] {
        std::vector<int32_t> out;
        for (const auto& f : BpFormFieldCatalogue())
            if (sheet.FieldNode(f.FID)->StateIndex == 1) out.push_back(f.FID);
        return out;
    };
    EXPECT_EQ(ticked(), (std::vector<int32_t>{-14, -20}));
    EXPECT_EQ(sheet.FieldNode(-14)->Text, "Пуск");
    EXPECT_EQ(sheet.FieldNode(-14)->BpField.ColumnWidth, 77);
    // "Пуск" comes from the form and differs from the catalogue's caption, which is what makes the
    // name restorable.
    EXPECT_TRUE(TBpFormsSheetModel::CanRestoreName(sheet.FieldNode(-14)));

    // Row 2 is the form at index 1. Field -14 loses its tick here and -15 gains one.
    sheet.SelectForm(2);
    EXPECT_EQ(sheet.RootNode()->Text, "Вторая");
    EXPECT_EQ(ticked(), (std::vector<int32_t>{-15}));
    // An unticked node keeps the name the last form gave it.
    EXPECT_EQ(sheet.FieldNode(-14)->Text, "Пуск");
    EXPECT_EQ(sheet.FieldNode(-15)->BpField.ColumnWidth, 50);
    EXPECT_EQ(modified, 0);
}

// Follows one field through add, rename, restore and remove; each step reports exactly one
// modification, so the counter runs 1, 2, 3, 4.
TEST_F(FormsSheetTest, TogglingRenamingAndRestoringEditTheCurrentForm) {
    AddForm("Основная");
    Build();
    TGridNodeBpFields* period = sheet.FieldNode(-15);
    sheet.ToggleField(period);
    EXPECT_EQ(period->StateIndex, 1);
    ASSERT_EQ(FieldIds(0), (std::vector<int32_t>{-15}));
    // A reference into the form's list, usable only while the field stays there; the last toggle
    // of this test removes it.
    const TBpFieldForm& item = forms.GetItem(0).Fields->GetItem(0);
    EXPECT_EQ(item.FName, "Период");
    EXPECT_EQ(item.FType, 4);
    EXPECT_EQ(item.FKind, 1);
    EXPECT_EQ(item.ColumnWidth, 8 * kAve);
    EXPECT_EQ(modified, 1);

    // The root and the group are no fields: nothing changes.
    sheet.ToggleField(sheet.RootNode());
    sheet.ToggleField(sheet.GroupNode());
    EXPECT_EQ(FieldIds(0), (std::vector<int32_t>{-15}));
    EXPECT_EQ(sheet.RootNode()->StateIndex, 0);
    EXPECT_EQ(modified, 1);

    // The caller writes the new name into the node first; RenameFormField then carries it to the
    // form's field with the same id.
    period->BpField.FName = "Месяц";
    sheet.RenameFormField(period);
    EXPECT_EQ(forms.GetItem(0).Fields->GetItem(0).FName, "Месяц");
    EXPECT_EQ(modified, 2);
    ASSERT_TRUE(TBpFormsSheetModel::CanRestoreName(period));
    // Puts the original name back in three places: the node's text, its field and the form's
    // field.
    sheet.RestoreName(period);
    EXPECT_EQ(period->Text, "Период");
    EXPECT_EQ(forms.GetItem(0).Fields->GetItem(0).FName, "Период");
    EXPECT_FALSE(TBpFormsSheetModel::CanRestoreName(period));
    EXPECT_EQ(modified, 3);

    sheet.ToggleField(period);
    EXPECT_EQ(period->StateIndex, 0);
    EXPECT_TRUE(FieldIds(0).empty());
    EXPECT_EQ(modified, 4);
}

TEST_F(FormsSheetTest, AddAllAndRemoveAllModifyOnlyWhenSomethingToggled) {
    AddForm("Основная", {Field(-13, "Стоп")});
    Build();
    sheet.RemoveAllFields();
    EXPECT_TRUE(FieldIds(0).empty());
    // The number of reports a bulk edit makes is left open; the test requires at least one when
    // something changes and none when nothing does.
    const int afterRemove = modified;
    EXPECT_GT(afterRemove, 0);
    sheet.RemoveAllFields();
    EXPECT_EQ(modified, afterRemove);

    sheet.AddAllFields();
    std::vector<int32_t> all;
    for (const auto& f : BpFormFieldCatalogue()) all.push_back(f.FID);
    // The form was empty, so the added fields stand in plain catalogue order.
    EXPECT_EQ(FieldIds(0), all);
    const int afterAdd = modified;
    EXPECT_GT(afterAdd, afterRemove);
    sheet.AddAllFields();
    EXPECT_EQ(modified, afterAdd);
    EXPECT_EQ(FieldIds(0), all);
}

// The first copy gets the bare prefix and later ones a number, 1 and then 2, which here equals the
// number of copies already in the list.
TEST_F(FormsSheetTest, DuplicatesAreNamedCopyThenCopyWithANumber) {
    AddForm("Основная", {Field(-12, "Работа", 90)});
    Build();
    sheet.DuplicateForm();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Основная", "Копия Основная"}));
    EXPECT_EQ(FieldIds(1), (std::vector<int32_t>{-12}));
    EXPECT_EQ(forms.GetItem(1).Fields->GetItem(0).ColumnWidth, 90);
    // The copy needs a field list of its own; with a shared one, toggling a field in the copy
    // would change the source form too.
    EXPECT_NE(forms.GetItem(1).Fields, forms.GetItem(0).Fields);
    EXPECT_NE(forms.GetItem(1).IDForm, forms.GetItem(0).IDForm);
    EXPECT_EQ(sheet.IndexSelectedCell, 1);
    // Two forms and the heading make 3 rows, and index 1 is row 2.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(currentRow, 2);
    EXPECT_TRUE(sheet.FormNameEditing);
    sheet.FormNameEditing = false;

    // Goes back to the source, whose plain copy name is taken by now, so the copy gets the number
    // 1.
    sheet.SelectForm(1);
    sheet.DuplicateForm();
    EXPECT_EQ(Names().back(), "Копия1 Основная");
    sheet.FormNameEditing = false;
    // No form is selected before this call, so it copies the current one, the copy just made, and
    // the prefixes pile up.
    sheet.DuplicateForm();
    EXPECT_EQ(Names().back(), "Копия2 Копия1 Основная");
    EXPECT_EQ(sheet.RootNode()->Text, "Копия2 Копия1 Основная");
}

TEST_F(FormsSheetTest, NamesAreCutAtTheRecordAndRefusedOutsideTheCodePage) {
    AddForm(std::string(250, 'a'));
    Build();
    sheet.DuplicateForm();
    const std::string copy = Names().back();
    // Counted in characters: the 6 of "Копия " and 250 letters make 256. The UTF-8 string is
    // longer, 261 bytes, because each of the five Cyrillic letters takes two.
    EXPECT_EQ(QString::fromStdString(copy).size(), 256);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(copy.rfind("Копия ", 0), 0u);

    sheet.RenameForm("Итоги");
    EXPECT_EQ(Names().back(), "Итоги");
    EXPECT_FALSE(sheet.FormNameEditing);
    // The name has to be converted before anything is stored: after the exception the form still
    // bears the old one.
    EXPECT_THROW(sheet.RenameForm("日本"), kiv::EConvertError);
    EXPECT_EQ(Names().back(), "Итоги");
}

TEST_F(FormsSheetTest, OnlyANameWiderThanItsCellHasAHint) {
    AddForm("Короткая");
    AddForm("Очень длинное имя формы");
    Build();
    // Ten units per character, counted through QString because bytes would double the Cyrillic
    // letters: the two names measure 80 and 230.
    const auto width = [](const std::string& text) { return static_cast<int32_t>(QString::fromStdString(text).size()) * 10; };
    struct Case {
        int32_t col, row, cell;
        const char* hint;
    };
    // The comparison is strict: at 230 the long name just fits and has no hint, at 229 it has one.
    // Column 0, the heading row 0 and row 3 past the last form give an empty hint, however narrow
    // the cell.
    for (const Case& c : {Case{1, 1, 241, ""}, Case{1, 2, 241, ""}, Case{1, 2, 229, "Очень длинное имя формы"},
                          Case{1, 2, 230, ""}, Case{1, 1, 79, "Короткая"}, Case{0, 2, 10, ""}, Case{1, 0, 10, ""},
                          Case{1, 3, 10, ""}})
        EXPECT_EQ(sheet.FormNameHint(c.col, c.row, c.cell, width), c.hint) << c.col << " " << c.row << " " << c.cell;
}

TEST_F(FormsSheetTest, MovingSwapsNeighboursAndStopsAtTheEnds) {
    AddForm("A");
    AddForm("B");
    AddForm("C");
    Build();
    struct Case {
        int32_t row;
        bool up, down;
    };
    for (const Case& c : {Case{1, false, true}, Case{2, true, true}, Case{3, true, false}}) {
        sheet.SelectForm(c.row);
        EXPECT_EQ(sheet.CanMoveFormUp(), c.up) << c.row;
        EXPECT_EQ(sheet.CanMoveFormDown(), c.down) << c.row;
    }
    // The loop left row 3 current, so this moves C. The selection travels with the form, which
    // lets the next call move C again.
    sheet.MoveFormUp();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(currentRow, 2);
    sheet.MoveFormUp();
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_FALSE(sheet.CanMoveFormUp());
    const int before = modified;
    // C is already first: the call is ignored and reports no modification.
    sheet.MoveFormUp();
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(modified, before);
    sheet.MoveFormDown();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(currentRow, 2);
}

// Three attempts: refused by the answer, blocked by an open name edit, and carried out. Only the
// last one changes the list and counts as a modification.
TEST_F(FormsSheetTest, DeletingAsksAndTheOnlyFormLeavesAnEmptyTree) {
    AddForm("Основная", {Field(-15, "Период")});
    Build();
    EXPECT_EQ(sheet.DeleteQuestion(), "Удалить форму \"Основная\"?");
    int asked = 0;
    sheet.DeleteForm([&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(forms.Count(), 1);
    EXPECT_EQ(modified, 0);

    sheet.FormNameEditing = true;
    // The comma expression counts the question and then agrees to it. The count staying at 1 shows
    // that during a name edit the question is not even asked.
    sheet.DeleteForm([&] { return ++asked, true; });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(forms.Count(), 1);
    sheet.FormNameEditing = false;

    sheet.DeleteForm([&] { return ++asked, true; });
    EXPECT_EQ(forms.Count(), 0);
    // The grid keeps one empty row under the heading when no form is left, so it has 2 rows with
    // no form and also with one.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(sheet.ShownRoot(), nullptr);
    // The tree is only hidden, so its ticks have to be cleared too; otherwise the next form would
    // start with those of the deleted one.
    EXPECT_EQ(sheet.FieldNode(-15)->StateIndex, 0);
    EXPECT_EQ(modified, 1);
    EXPECT_FALSE(sheet.CanDeleteForm());
    EXPECT_EQ(sheet.FormRowCount(), 2);

    sheet.AddForm();
    EXPECT_EQ(forms.Count(), 1);
    EXPECT_EQ(sheet.ShownRoot(), sheet.RootNode());
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(currentRow, 1);
    EXPECT_TRUE(sheet.FormNameEditing);
}

// --- The preview over the page's grid

class FormsPreviewTest : public FormsSheetTest {
protected:
    FormsPreviewTest() {
        // Starts with one column and one row beyond the fixed ones, the same shape the preview
        // keeps for a form without fields.
        grid.SetColCount(grid.FixedCols() + 1);
        grid.SetRowCount(grid.FixedRows() + 1);
        sheet.Preview = &grid;
        // The way back from the grid: a width changed there reaches the form through
        // ColWidthsChanged.
        grid.OnColumnWidthsStored = [this](TBpFieldFormList& c) { sheet.ColWidthsChanged(c); };
    }
    // Skips the entries of the fixed columns; the column list and the grid share their indexes.
    std::vector<int32_t> ColumnIds() const {
        std::vector<int32_t> out;
        for (int32_t i = grid.FixedCols(); i < grid.Columns().Count(); ++i) out.push_back(grid.Columns().GetItem(i).FID);
        return out;
    }
    // The grid is made once the application is there.
    struct AppFirst {
        AppFirst() { kiv::testing::App(); }
    } appFirst;
    // Members are constructed in the order of declaration, so this has to stay below appFirst.
    TMultiLineTitleGrid grid;
};

TEST_F(FormsPreviewTest, ThePreviewsColumnsFollowTheFormAndItsToggles) {
    AddForm("Основная", {Field(-12, "Работа", 90), Field(-8, "Пуски", 55)});
    AddForm("Пустая");
    Build();
    const int32_t fixed = grid.FixedCols();
    EXPECT_EQ(ColumnIds(), (std::vector<int32_t>{-12, -8}));
    EXPECT_EQ(grid.ColCount(), fixed + 2);
    EXPECT_EQ(grid.GetColWidths(fixed), 90);
    EXPECT_EQ(grid.GetColWidths(fixed + 1), 55);
    // Showing a form makes the first column current.
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(sheet.PreviewColumnOf(sheet.FieldNode(-8)), fixed + 1);
    EXPECT_EQ(sheet.PreviewColumnOf(sheet.FieldNode(-15)), -1);
    EXPECT_GT(sheet.FTitleHeight, 0);
    EXPECT_EQ(grid.GetRowHeights(0), sheet.FTitleHeight);

    // A new field goes to the end of the form and its column becomes current, although -15 is
    // first in the catalogue.
    sheet.ToggleField(sheet.FieldNode(-15));
    EXPECT_EQ(ColumnIds(), (std::vector<int32_t>{-12, -8, -15}));
    EXPECT_EQ(grid.GetColWidths(fixed + 2), 8 * kAve);
    EXPECT_EQ(grid.GetColWidths(fixed + 1), 55);
    EXPECT_EQ(grid.Col(), fixed + 2);

    // Removing the first column must shift the widths along with the fields: 55 and 56 each move
    // one column to the left.
    sheet.ToggleField(sheet.FieldNode(-12));
    EXPECT_EQ(ColumnIds(), (std::vector<int32_t>{-8, -15}));
    EXPECT_EQ(grid.ColCount(), fixed + 2);
    EXPECT_EQ(grid.GetColWidths(fixed), 55);
    EXPECT_EQ(grid.GetColWidths(fixed + 1), 8 * kAve);
    EXPECT_EQ(FieldIds(0), (std::vector<int32_t>{-8, -15}));

    // An empty form keeps one empty column; its first field takes it.
    sheet.SelectForm(2);
    EXPECT_TRUE(ColumnIds().empty());
    EXPECT_EQ(grid.ColCount(), fixed + 1);
    sheet.ToggleField(sheet.FieldNode(-13));
    EXPECT_EQ(ColumnIds(), (std::vector<int32_t>{-13}));
    EXPECT_EQ(grid.ColCount(), fixed + 1);
    sheet.ToggleField(sheet.FieldNode(-13));
    EXPECT_TRUE(ColumnIds().empty());
    EXPECT_EQ(grid.ColCount(), fixed + 1);
}

TEST_F(FormsPreviewTest, WidthsAndMovesOfThePreviewReachTheForm) {
    AddForm("Основная", {Field(-12, "Работа", 90), Field(-8, "Пуски", 55),
                         Field(-7, "Стопы", 44)});
    Build();
    const int32_t fixed = grid.FixedCols();
    // Starts the count after the build, so that only the edits below are measured.
    modified = 0;
    grid.SetColWidths(fixed + 1, 120);
    EXPECT_EQ(forms.GetItem(0).Fields->GetItem(1).ColumnWidth, 120);
    EXPECT_GT(modified, 0);

    // While the sheet sets a width itself nothing is copied back.
    sheet.ColumnWidthEditing = true;
    grid.SetColWidths(fixed, 33);
    EXPECT_EQ(forms.GetItem(0).Fields->GetItem(0).ColumnWidth, 90);
    sheet.ColumnWidthEditing = false;

    // Moves the third field to the front; the handler reorders the preview's columns and the
    // form's fields alike, and each width stays with its field, so the 120 of -8 is now at index
    // 2.
    sheet.GridFieldsColumnMoved(fixed + 2, fixed);
    EXPECT_EQ(ColumnIds(), (std::vector<int32_t>{-7, -12, -8}));
    EXPECT_EQ(FieldIds(0), (std::vector<int32_t>{-7, -12, -8}));
    EXPECT_EQ(forms.GetItem(0).Fields->GetItem(2).ColumnWidth, 120);

    sheet.FieldNode(-8)->BpField.FName = "Включения";
    sheet.RenameFormField(sheet.FieldNode(-8));
    EXPECT_EQ(grid.Columns().GetItem(fixed + 2).FName, "Включения");
    EXPECT_EQ(forms.GetItem(0).Fields->GetItem(2).FName, "Включения");
}

TEST_F(FormsPreviewTest, ANarrowColumnsLongTitleRaisesTheTitleRow) {
    AddForm("Основная", {Field(-12, "Работа", 300)});
    AddForm("Узкая", {Field(-12, "Число часов в работе общее за весь период", 40)});
    Build();
    // The height for a short title in a column 300 wide, the measure for the 40 wide column with
    // the long title.
    const uint16_t oneLine = sheet.FTitleHeight;
    ASSERT_GT(oneLine, 0);
    sheet.SelectForm(2);
    EXPECT_GT(sheet.FTitleHeight, oneLine);
    EXPECT_EQ(grid.GetRowHeights(0), sheet.FTitleHeight);
    // Back to the short title: the row is not lowered again.
    const uint16_t raised = sheet.FTitleHeight;
    sheet.SelectForm(1);
    EXPECT_EQ(sheet.FTitleHeight, raised);
}

}  // namespace
}  // namespace buildup
