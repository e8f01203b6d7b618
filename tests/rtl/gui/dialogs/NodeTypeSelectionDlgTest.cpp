/*
 * Checks how node types are read from ini sections and how the selection dialog ticks, toggles and
 * returns them. The base fixture writes an ini file, loads it and hangs the result on the kernel
 * double; the derived one opens the dialog on that kernel and replaces its alert with a recorder.
 * Mouse and key events go straight to the grid, and the tests compare the ticks row by row, so the
 * order of the sections matters throughout.
 */
#include "rtl/gui/dialogs/NodeTypeSelectionDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include "../../../QtTestApp.h"
#include "../../KernelDouble.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {
namespace {

using NodeTypeSelectionDlg::TNodeTypeInfo;
using NodeTypeSelectionDlg::TNodeTypesInfo;

// Node types of every kind the reading must tell apart, in one ini file of a temporary folder.
constexpr const char* kIni = R"([module]
name = metabase
[image]
name = folder_img
id = 300
[node_type]
name = folder
id = 0
title = Папка
image = folder_img
[node_type]
name = link
id = 5
title = Ссылка
image = folder_img
[node_type]
name = noid
title = Без номера
[node_type]
name = big
id = 61
title = Лишний
[node_type]
name = negative
id = -1
title = Отрицательный
[node_type]
name = table
id = $3C
title = Таблица
[node_type]
name = lost
id = 8
title = Потерянный
image = missing_img
)";

// A base class, because bases are built before members: the application is set up before the
// temporary folder, the kernel and the dialog widget of the derived fixture come to life.
struct WithApp {
    WithApp() { kiv::testing::App(); }
};

struct NodeTypesFixture : ::testing::Test, WithApp {
    QTemporaryDir dir;
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();

    NodeTypesFixture() {
        QFile file(dir.filePath("metabase.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kIni);
        // Closing flushes the buffered text to disk; otherwise the loader could read an empty or
        // cut file.
        file.close();
        ComPtr<TIniLoader> ini(new TIniLoader());
        ini->LoadFromDirectory(dir.path().toStdString());
        kernel->iniEnvironment = ComPtr<IIniEnvironment>(ini.Get());
    }
};

// In the ini environment's order of the sections (by name).
TEST_F(NodeTypesFixture, TheSectionsOfIdsZeroToSixtyGiveTheTypes) {
    TNodeTypesInfo items;
    NodeTypeSelectionDlg::GetNodeTypesInfo(kernel.Get(), items);
    struct Row {
        const char* name;
        int id;
        int image;
    };
    // Sorted by section name: folder, link, lost, noid, table. Ids 61 and -1 fall outside 0 to 60
    // and are dropped, $3C is hexadecimal for 60 and just fits, and a missing id reads as 0. An
    // unknown image gives 0. The type with id 5 is expected with 107 although its section names
    // the image with id 300.
    const Row expected[] = {
        {"Папка", 0, 300}, {"Ссылка", 5, 107}, {"Потерянный", 8, 0}, {"Без номера", 0, 0}, {"Таблица", 60, 0},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].Name, expected[i].name);
        EXPECT_EQ(items[i].Id, expected[i].id);
        EXPECT_EQ(items[i].Img, expected[i].image);
        EXPECT_FALSE(items[i].IsSelected);
    }
    auto bare = test::MakeKernelDouble();
    // The list still holds five types when passed in, so the empty result shows that the reading
    // clears it even when the kernel has no ini environment.
    NodeTypeSelectionDlg::GetNodeTypesInfo(bare.Get(), items);
    EXPECT_TRUE(items.empty());
}

struct DialogFixture : NodeTypesFixture {
    // Built after the base fixture has given the kernel its ini environment, so the dialog finds
    // the node types.
    TNodeTypeSelectionDialog dialog{nullptr, kernel.Get()};
    std::vector<QString> alerts;

    DialogFixture() {
        dialog.ShowAlert = [this](const QString& text) { alerts.push_back(text); };
        dialog.show();
        // Lets pending layout events run, since the width of the last column depends on the final
        // width of the viewport.
        QApplication::processEvents();
    }
    std::vector<bool> Ticks() const {
        std::vector<bool> ticks;
        for (const TNodeTypeInfo& item : dialog.Items()) ticks.push_back(item.IsSelected);
        return ticks;
    }
    // Coordinates are those of the viewport, as CellRect gives them; a scroll area receives its
    // mouse events there, while keys go to the grid itself.
    void Press(int x, int y) {
        QWidget* viewport = dialog.grNodeTypes->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), viewport->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), viewport->mapToGlobal(QPointF(x, y)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }
    void Key(int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(dialog.grNodeTypes, &e);
    }
};

TEST_F(DialogFixture, EveryTypeIsTickedAtFirstInAGridOfThreeColumns) {
    EXPECT_EQ(dialog.windowTitle(), "Выберите типы узлов...");
    EXPECT_EQ(dialog.minimumSize(), QSize(277, 361));
    // The reading leaves IsSelected false, so it is the dialog that ticks all five.
    EXPECT_EQ(Ticks(), std::vector<bool>(5, true));
    EXPECT_EQ(dialog.grNodeTypes->ColCount(), 3);
    EXPECT_EQ(dialog.grNodeTypes->RowCount(), 5);
    EXPECT_EQ(dialog.grNodeTypes->DefaultRowHeight(), 18);
    EXPECT_EQ(dialog.grNodeTypes->GetColWidths(0), 25);
    EXPECT_EQ(dialog.grNodeTypes->GetColWidths(1), 24);
    // The first two columns take 25 + 24 = 49 pixels and the last one gets the rest.
    EXPECT_EQ(dialog.grNodeTypes->GetColWidths(2), dialog.grNodeTypes->viewport()->width() - 49);
}

TEST_F(DialogFixture, APressTogglesItsRowAndOneBelowTheLastRowNothing) {
    const QRect second = dialog.grNodeTypes->Model().CellRect(2, 1);
    Press(second.center().x(), second.center().y());
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true, true, true}));
    const QRect last = dialog.grNodeTypes->Model().CellRect(0, 4);
    // Twenty pixels under the last row no cell is hit, and the press must not fall back to the
    // nearest row.
    Press(last.center().x(), last.bottom() + 20);
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true, true, true}));
}

TEST_F(DialogFixture, SpaceTogglesTheCurrentRowAndEnterPressesOk) {
    dialog.grNodeTypes->Model().SetRow(3);
    Key(Qt::Key_Space);
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, true, false, true}));
    Key(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(DialogFixture, OkWithNothingTickedKeepsTheDialogAndCancelClosesIt) {
    dialog.tbiSelectNone->trigger();
    EXPECT_EQ(Ticks(), std::vector<bool>(5, false));
    dialog.OKBtn->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(alerts, std::vector<QString>{"Не выбран ни один тип узлов!"});
    // Cancel skips the check for an empty choice, so the count of alerts stays at one.
    dialog.CancelBtn->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(DialogFixture, DefaultsComeByIdAndTheTickedItemsGoOutInOrder) {
    dialog.tbiSelectAll->trigger();
    // Defaults are matched by id and their false flag is copied. Id 8 unticks one type, id 0
    // unticks two ("Папка" and the one without a number), and id 42 matches nothing and is
    // ignored. That leaves ids 5 and 60.
    TNodeTypesInfo defaults{{"", 8, 0, false}, {"", 42, 0, false}, {"", 0, 0, false}};
    dialog.InitDefaultValues(defaults);
    TNodeTypesInfo selected;
    dialog.GetSelectedNodeTypes(selected);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].Name, "Ссылка");
    EXPECT_EQ(selected[1].Name, "Таблица");
}

}  // namespace
}  // namespace kiv
