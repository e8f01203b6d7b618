#include "rtl/gui/nodetypes/NodeTypesGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <vector>

#include <QtTest/QTest>

#include "../../../QtTestApp.h"
#include "../../IniInfoDouble.h"
#include "../../KernelDouble.h"

namespace kiv {
namespace {

// The kernel's 16-pixel images: the empty box (1070) red, the ticked one (1071) green, every other
// image blue.
class TImagesKernel : public test::TKernelDouble {
public:
    class TList : public QObject, public platform::TImageList {
    public:
        TList() : TImageList(16, 16) {
            for (int i = 0; i <= TNodeTypesGrid::kCheckedImage; ++i) {
                QPixmap pm(16, 16);
                pm.fill(i == TNodeTypesGrid::kCheckedImage     ? Qt::green
                        : i == TNodeTypesGrid::kUncheckedImage ? Qt::red
                                                               : Qt::blue);
                Add(pm);
            }
        }
    };
    TList list;
    std::vector<TImageSize> asked;
    void GetImageList(QObject*& imageList, TImageSize size) override {
        asked.push_back(size);
        imageList = &list;
    }
};

struct NodeTypesGridFixture : ::testing::Test {
    QApplication& app = testing::App();
    ComPtr<TImagesKernel> kernel{new TImagesKernel};
    ComPtr<test::IniInfoDouble> ini{new test::IniInfoDouble};
    QWidget window;
    TNodeTypesGrid* grid = new TNodeTypesGrid(&window);
    int changes = 0;

    NodeTypesGridFixture() {
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<IIniInfoProvider*>(ini.Get()));
        for (int32_t id : {2, 5, 7, 9}) ini->Type(id);
        grid->onChange = [this](TNodeTypesGrid* sender) {
            EXPECT_EQ(sender, grid);
            ++changes;
        };
        grid->setGeometry(0, 0, 300, 200);
        window.resize(300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        grid->setFocus();
    }
    void Init() { grid->Init(kernel.Get(), false, true); }
    std::vector<bool> Ticks() const {
        std::vector<bool> ticks;
        for (const TNodeTypeInfoRec& r : grid->NodeTypesInfo) ticks.push_back(r.NodeCheck);
        return ticks;
    }
    QPoint At(int row, int x) const { return {grid->CellRect(0, row).left() + x, grid->CellRect(0, row).center().y()}; }
    void Key(Qt::Key key) { QTest::keyClick(grid, key); }
    // A click, then the double click of a second press at the same place.
    void DoubleClick(QPoint at) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

TEST_F(NodeTypesGridFixture, OneHeaderlessFlexibleColumnWithoutLinesOrSizing) {
    EXPECT_EQ(grid->GridLineWidth(), 0);
    EXPECT_TRUE(grid->HideHeader());
    EXPECT_FALSE(grid->Options() & goColSizing);
    EXPECT_TRUE(grid->Options() & goDrawFocusSelected);
    ASSERT_EQ(grid->Columns().Count(), 1);
    TCustomZvGridColumn* column = grid->Columns().Items(0);
    EXPECT_NE(dynamic_cast<TZvGrid::TColumn*>(column), nullptr);
    EXPECT_TRUE(column->Flexible());
    EXPECT_EQ(column->Alignment(), Qt::AlignLeft);
    Init();
    QApplication::processEvents();
    EXPECT_EQ(grid->GetColWidths(0), grid->viewport()->width()) << "the column fills the grid";
}

TEST_F(NodeTypesGridFixture, InitListsTheTypesWithTheKernelsImages) {
    Init();
    EXPECT_EQ(kernel->asked, std::vector<TImageSize>{size16x16});
    EXPECT_EQ(grid->Images(), &kernel->list);
    ASSERT_EQ(grid->VisibleDataRows(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(grid->DataRowIndex(), 0);
    grid->NodeTypesInfo[1].NodeCheck = false;
    struct Case {
        int32_t row;
        int32_t check;
        int32_t image;
        const char* text;
    };
    const Case cases[] = {{0, 1071, 102, "type 2"}, {1, 1070, 107, "type 7"}, {2, 1071, 109, "type 9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const TCustomZvGridColumn::TCellData data = grid->Columns().Items(0)->CellData(c.row);
        ASSERT_EQ(data.FImagesCount, 2);
        EXPECT_EQ(data.FImages[0], c.check);
        EXPECT_EQ(data.FImages[1], c.image);
        EXPECT_EQ(data.Text, c.text);
    }
}

TEST_F(NodeTypesGridFixture, InitPassesItsFlagsToTheTypeList) {
    const int32_t make = ini->Constructor(1);
    ini->Type(1, {make});
    ini->Page({make});
    struct Case {
        bool creatable;
        bool push_trush;
        std::vector<int32_t> types;
    };
    const Case cases[] = {{false, true, {1, 2, 7, 9}}, {false, false, {2, 7, 9}}, {true, true, {1}}, {true, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.creatable << c.push_trush);
        grid->Init(kernel.Get(), c.creatable, c.push_trush);
        std::vector<int32_t> types;
        for (const TNodeTypeInfoRec& r : grid->NodeTypesInfo) types.push_back(r.NodeType);
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(grid->VisibleDataRows().size(), c.types.size());
    }
}

TEST_F(NodeTypesGridFixture, APressTogglesOnTheCheckBoxAndOnTheTitleOnlySelects) {
    Init();
    struct Case {
        int x;
        Qt::MouseButton button;
        bool toggles;
    };
    const Case cases[] = {{2, Qt::LeftButton, false},  {3, Qt::LeftButton, true},   {15, Qt::LeftButton, true},
                          {16, Qt::LeftButton, false}, {60, Qt::LeftButton, false}, {5, Qt::RightButton, false},
                          {5, Qt::MiddleButton, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " " << c.button);
        ASSERT_TRUE(grid->TrySetDataRowIndex(0));
        changes = 0;
        QTest::mouseClick(grid->viewport(), c.button, Qt::NoModifier, At(2, c.x));
        EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, !c.toggles}));
        EXPECT_EQ(changes, c.toggles ? 1 : 0);
        if (c.button == Qt::LeftButton) {
            EXPECT_EQ(grid->DataRowIndex(), 2) << "the pressed row becomes current";
        }
        grid->NodeTypesInfo[2].NodeCheck = true;
    }
}

TEST_F(NodeTypesGridFixture, ADoubleClickEnterSpaceAndF2ToggleTheCurrentRow) {
    Init();
    DoubleClick(At(1, 60));
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(changes, 1);
    Key(Qt::Key_Space);
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, true}));
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->DataRowIndex(), 2);
    EXPECT_EQ(changes, 2) << "moving does not toggle";
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_F2, Qt::Key_Enter}) Key(key);
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(changes, 5);
    EXPECT_FALSE(grid->EditorMode()) << "F2 opens no editor";
}

TEST_F(NodeTypesGridFixture, TheCheckBoxIsDrawnWhereAPressHitsIt) {
    Init();
    auto pixel = [this](int row, int x) {
        const QImage shot = grid->viewport()->grab().toImage();
        return shot.pixelColor(At(row, x));
    };
    EXPECT_EQ(pixel(1, 3), QColor(Qt::green));
    EXPECT_EQ(pixel(1, 16), QColor(Qt::green));
    EXPECT_EQ(pixel(1, 21), QColor(Qt::blue)) << "the type's image after the box";
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, At(1, 8));
    EXPECT_EQ(pixel(1, 8), QColor(Qt::red));
}

TEST_F(NodeTypesGridFixture, AnEmptyGridTogglesNothing) {
    ini->types.Clear();
    Init();
    ASSERT_TRUE(grid->IsEmpty());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, At(0, 8));
    DoubleClick(At(0, 60));
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_F2}) Key(key);
    grid->ToggleCurrent();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(grid->NodeTypesInfo.empty());
}

TEST_F(NodeTypesGridFixture, WithoutImagesNoPressToggles) {
    grid->Init(test::MakeKernelDouble().Get(), false, true);
    EXPECT_EQ(grid->Images(), nullptr);
    EXPECT_TRUE(grid->NodeTypesInfo.empty()) << "that kernel has no metabase module";
    grid->Init(kernel.Get(), false, true);
    grid->SetImages(nullptr);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, At(0, 8));
    EXPECT_EQ(changes, 0);
    Key(Qt::Key_Space);
    EXPECT_EQ(changes, 1) << "keys still toggle";
}

}  // namespace
}  // namespace kiv
