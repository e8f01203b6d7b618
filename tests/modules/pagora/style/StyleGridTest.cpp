// A style library in a tree grid: a row per node captioned with its text, a link drawn with its
// target's image under the link's, the rows following adds, pastes and deletes with the selection
// the library asks for, renaming through the cell editor.
#include <gtest/gtest.h>

#include "../../../QtTestApp.h"
#include "modules/pagora/style/dd_doc_style_grid.h"
#include "modules/pagora/style/dd_doc_style_nodes.h"
#include "rtl/gui/trees/TreeGrid.h"

namespace pagora::style {
namespace {

// The tree, its rows and the grid over them, stacked in that order: the grid points at the rows
// and the rows at the tree. The node pointers refer into root, so a test must not use one after
// deleting its node.
struct StyleGrid : ::testing::Test {
    TRootNode root;
    TAbstractNode* para = nullptr;
    TAbstractNode* text = nullptr;
    TAbstractNode* link = nullptr;
    std::unique_ptr<TStyleGridRoot> rows;
    std::unique_ptr<kiv::TTreeGrid> grid;

    void SetUp() override {
        // Qt needs its application object before a widget is created.
        kiv::testing::App();
        root.CanModify = true;
        root.SetDescription("Стили");
        para = root.AddNode(kParaStyleType);
        para->SetDescription("Обычный");
        // Left without a description on purpose of the caption test: such a node shows its default
        // text, "шрифт" followed by its id.
        text = para->AddNode(kFontStyleType);
        link = root.AddSymLink(*para);
        // The nodes exist already, so these rows come from reading a finished tree; rows for later
        // changes come from the tree's notifications.
        rows = std::make_unique<TStyleGridRoot>(root);
        grid = std::make_unique<kiv::TTreeGrid>();
        grid->SetRootNode(rows.get());
    }
    void TearDown() override {
        // The grid holds a bare pointer to the rows, so it lets go of them before either is
        // destroyed.
        grid->SetRootNode(nullptr);
        grid.reset();
        rows.reset();
    }
    static std::vector<std::string> Captions(kiv::TGridNode& row) {
        std::vector<std::string> captions;
        // Direct children only: the text style's row lies under its paragraph and does not show up
        // in the root's list.
        for (int i = 0; i < row.Count(); ++i) captions.push_back(row.Items(i)->GetCaption().toStdString());
        return captions;
    }
};

TEST_F(StyleGrid, ARowPerNodeWithItsTextAndImages) {
    EXPECT_EQ(rows->GetCaption().toStdString(), "Стили");
    EXPECT_EQ(Captions(*rows), (std::vector<std::string>{"Обычный", "ссылка на Обычный"}));
    TStyleGridNode* textRow = rows->RowOf(*text);
    ASSERT_NE(textRow, nullptr);
    EXPECT_EQ(textRow->Parent(), rows->RowOf(*para));
    EXPECT_EQ(textRow->GetCaption().toStdString(), "шрифт" + std::to_string(text->ID()));
    EXPECT_EQ(textRow->ImageIndex(), kFontStyleImage);
    TStyleGridNode* linkRow = rows->RowOf(*link);
    ASSERT_NE(linkRow, nullptr);
    EXPECT_EQ(linkRow->ImageIndexCount, 2);
    // The order matters: the target's image lies at index 0 and the link mark at 1 is drawn over
    // it.
    EXPECT_EQ(linkRow->ImageIndices[0], kParaStyleImage);
    EXPECT_EQ(linkRow->ImageIndices[1], kSymLinkImage);
}

TEST_F(StyleGrid, RowsFollowTheTreeAndTheSelectionItAsksFor) {
    TAbstractNode* added = para->AddNode(kFontStyleType);
    ASSERT_NE(rows->RowOf(*added), nullptr);
    // The test selects nothing itself; the selection moved because AddNode asked the view for it.
    EXPECT_EQ(grid->SelectedNode(), rows->RowOf(*added));
    EXPECT_EQ(rows->RowOf(*para)->Count(), 2);
    para->DelNode(added);
    EXPECT_EQ(rows->RowOf(*para)->Count(), 1);
    // The deleted row was second of two, so the selection falls back to the sibling before it.
    EXPECT_EQ(grid->SelectedNode(), rows->RowOf(*text));
    // The text style goes with its paragraph. The link survives as the sole row under the root and
    // keeps its caption, which is its own text and not read from the target.
    root.DelNode(para);
    EXPECT_EQ(Captions(*rows), std::vector<std::string>{"ссылка на Обычный"});
    EXPECT_EQ(rows->RowOf(*link)->ImageIndexCount, 1);  // its target went
    EXPECT_EQ(grid->SelectedNode(), rows->RowOf(*link));
}

TEST_F(StyleGrid, RenamingOpensTheEditorAndTheEditedTextBecomesTheDescription) {
    int opened = 0;
    rows->OnEditCell = [&opened] { ++opened; };
    text->PerformAction(kActionRename);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(grid->SelectedNode(), rows->RowOf(*text));
    TStyleGridNode& row = *rows->RowOf(*text);
    EXPECT_TRUE(row.CanEditShow(0, 0));
    // The edit goes straight through to the node, and the caption then reads it back from there.
    row.SetEditText(0, 0, "Жирный");
    EXPECT_EQ(text->Description(), "Жирный");
    EXPECT_EQ(row.GetCaption().toStdString(), "Жирный");
    // The root's row is not editable even while the library may be modified. The other rows ask
    // CanModify at the time of the call, so clearing it takes effect at once.
    EXPECT_FALSE(rows->CanEditShow(0, 0));
    root.CanModify = false;
    EXPECT_FALSE(row.CanEditShow(0, 0));
}

}  // namespace
}  // namespace pagora::style
