// The node-type strip of the filter forms: the plural of its count label, and its layout and hints
// for all types, more than eight and a few, over the node types of a small ini environment.
#include "kiv/tree/nodes/NodeTypesStrip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/ScratchFolders.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {
namespace {

TEST(NodeTypesStrip, TheCountLabelTakesThePluralOfItsNumber) {
    const std::pair<int, const char*> endings[] = {{-1, ""},   {0, "ов"},  {1, ""},    {2, "а"}, {4, "а"},  {5, "ов"},
                                                   {11, "ов"}, {14, "ов"}, {19, "ов"}, {21, ""}, {22, "а"}, {25, "ов"}};
    for (const auto& [n, ending] : endings) EXPECT_EQ(PluralRu(n), ending) << n;
    EXPECT_EQ(NodeTypesCountLabel(9), "[9 типов]");
    EXPECT_EQ(NodeTypesCountLabel(21), "[21 тип]");
    EXPECT_EQ(NodeTypesCountLabel(22), "[22 типа]");
}

// Twelve node types "Тип 0" ... "Тип 11"; the dialog's choice by the rows the case ticks.
TEST(NodeTypesStrip, LayoutAndHintsFollowTheChoice) {
    testing::App();
    test::ScratchFolder scratch;
    {
        std::ofstream ini(scratch.Folder("Modules") + "/a.ini");
        ini << "[module]\nname = metabase\n";
        for (int id = 0; id < 12; ++id)
            ini << "[node_type]\nid = " << id << "\nname = t" << id << "\ntitle = Тип " << id << "\n";
    }
    ComPtr<test::TKernelDouble> kernel(new test::TKernelDouble);
    ComPtr<TIniLoader> loader(new TIniLoader);
    loader->LoadFromDirectory(scratch.Path("Modules"));
    kernel->iniEnvironment = ComPtr<IIniEnvironment>(static_cast<IIniEnvironment*>(loader.Get()));
    TNodeTypesStrip strip(nullptr, kernel.Get());
    ASSERT_EQ(strip.Dialog().Items().size(), 12u);
    struct Case {
        std::vector<int> rows;
        bool all;
        int columns;
        QString label;  // empty: cells of 20 pixels
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true, 1, QStringLiteral("Все типы узлов")},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, false, 1, QStringLiteral("[9 типов]")},
        {{2, 5, 7}, false, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        strip.RunDialog = [&](TNodeTypeSelectionDialog& d) {
            d.SetAll(false);
            for (int row : c.rows) d.ToggleRow(row);
            return true;
        };
        strip.Choose();
        EXPECT_EQ(strip.AllSelected(), c.all);
        EXPECT_EQ(strip.ColumnCount(), c.columns);
        EXPECT_EQ(strip.Selected().size(), c.rows.size());
        if (c.label.isEmpty())
            EXPECT_EQ(strip.width(), 20 * c.columns);
        else
            EXPECT_EQ(strip.width(), strip.fontMetrics().horizontalAdvance(c.label) + 10);
    }
    // Three types: each cell's hint is its type's name; past the cells none.
    // (the dialog lists the types in the environment's order)
    const auto name = [&](size_t row) { return QString::fromStdString(strip.Dialog().Items().at(row).Name); };
    EXPECT_EQ(strip.HintAt(5), name(2));
    EXPECT_EQ(strip.HintAt(25), name(5));
    EXPECT_EQ(strip.HintAt(45), name(7));
    EXPECT_TRUE(name(2).startsWith(QStringLiteral("Тип ")));
    EXPECT_EQ(strip.HintAt(65), "");
    // A cancelled dialog keeps the choice.
    strip.RunDialog = [](TNodeTypeSelectionDialog& d) {
        d.SetAll(true);
        return false;
    };
    strip.Choose();
    EXPECT_EQ(strip.ColumnCount(), 3);
    // All types: no hint.
    strip.RunDialog = [](TNodeTypeSelectionDialog& d) {
        d.SetAll(true);
        return true;
    };
    strip.Choose();
    EXPECT_EQ(strip.HintAt(5), "");
}

}  // namespace
}  // namespace kiv
