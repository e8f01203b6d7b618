/*
 * Checks the parameters page as a widget: its layout, the grid that links fields, the two hosted
 * inspectors, the refresh timer, a failing wizard and the release of the inspectors. Open builds a
 * loaded page over the doubles of PageWorld and hands it a manual timer, so refreshes follow the
 * test's own Tick and not elapsed time. Tests of bare layout or of the default timer construct the
 * page directly, with no node. Because the doubles belong to the fixture, a test can change them
 * before the page loads and inspect them after it is destroyed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "../PageWorld.h"
#include "modules/buildup/design/Bp_FieldsPickListViewer.h"
#include "modules/buildup/design/Bp_ParametersPageModel.h"
#include "modules/buildup/design/Bp_parameters_page.h"
#include "modules/buildup/viewer/Bp_Grid.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/gui/grids/GridModel.h"
#include "rtl/gui/grids/PickLists.h"
#include "../../../support/RecordingImageManager.h"
#include "rtl/core/nodes/core_consts.h"

namespace buildup {
namespace {

class PageFormTest : public ::testing::Test, protected test::PageWorld {
protected:
    // Create, then what the window does: its parts, Init, LoadBpParameters, the timer started.
    std::unique_ptr<TBpParametersPage> Open(double node = test::kFullNode) {
        auto timer = std::make_unique<test::ManualTimer>();
        // Taken before the move, because the page owns the timer afterwards and the local
        // unique_ptr is then null.
        clock = timer.get();
        auto page = std::make_unique<TBpParametersPage>(nullptr, std::move(timer));
        page->SetWindowParts(config.Get(), &save, nullptr);
        page->Init(Global());
        page->LoadBpParameters(Node(node));
        page->UpdateTimer().Start();
        return page;
    }

    // Not owned: it points at the timer of the page opened last, so it dangles once that page is
    // gone, and a second Open redirects it.
    test::ManualTimer* clock = nullptr;
};

TEST_F(PageFormTest, TheSheetsAndTheirControlsAreAsLaidOut) {
    TBpParametersPage page;
    ASSERT_EQ(page.PageControl->count(), 3);
    EXPECT_EQ(page.PageControl->tabText(0), "Параметры");
    EXPECT_EQ(page.PageControl->tabText(1), "Формы наработки");
    EXPECT_EQ(page.PageControl->tabText(2), "Дополнительные параметры");
    EXPECT_EQ(page.PageControl->currentIndex(), 0);
    EXPECT_EQ(page.PageControl->tabShape(), QTabWidget::Triangular);
    page.show();
    // Measured after show, when the tab bar has been polished and laid out.
    EXPECT_EQ(page.PageControl->tabBar()->tabRect(0).height(), 19);

    EXPECT_EQ(page.lbInOutTable->text(), "Таблица, содержащая включения/отключения");
    EXPECT_TRUE(page.edInOutTable->isReadOnly());
    EXPECT_EQ(page.edInOutTable->width(), 245);
    EXPECT_EQ(page.edInOutTable->font().pixelSize(), 12);
    EXPECT_EQ(page.btnChoiseTable->text(), "...");
    EXPECT_EQ(page.btnChoiseTable->toolTip(), "Выбор таблицы, содержащей включения/отключения");
    EXPECT_EQ(page.btnClearTable->text(), "Х");
    EXPECT_EQ(page.btnClearTable->toolTip(), "Очистить");
    EXPECT_EQ(page.PanelTop->height(), 49);
    EXPECT_EQ(page.lbLinkFields->text(), " Сопоставьте поля");

    EXPECT_EQ(page.GridLinkFields->ColCount(), 2);
    EXPECT_EQ(page.GridLinkFields->FixedCols(), 0);
    EXPECT_EQ(page.GridLinkFields->DefaultRowHeight(), 18);
    // Options is a bit set, so these checks ask for single flags and leave the others open.
    EXPECT_TRUE(page.GridLinkFields->Options() & kiv::goColSizing);
    EXPECT_TRUE(page.GridLinkFields->Options() & kiv::goThumbTracking);
    EXPECT_EQ(page.GridLinkFields->GetEditStyle(0, 1), kiv::TEditStyle::esSimple);
    EXPECT_EQ(page.GridLinkFields->GetEditStyle(1, 1), kiv::TEditStyle::esPickList);

    // The dockable panel of the second inspector: alternative minimise with restore, and close.
    EXPECT_EQ(page.InspectorDock->windowTitle(), "Инспектор объектов");
    const kiv::TPanelButtonOptions& o = page.InspectorDock->Options();
    EXPECT_TRUE(o.Minimize);
    EXPECT_EQ(o.MinimizeImageIndex, 0);
    EXPECT_EQ(o.RestoreImageIndex, 1);
    EXPECT_FALSE(o.Maximize);
    EXPECT_TRUE(o.Close);
    EXPECT_EQ(o.CloseImageIndex, 5);
    ASSERT_NE(page.mgMain, nullptr);
    EXPECT_EQ(page.mgMain->parentWidget(), page.PageForm);  // the forms sheet's preview
    EXPECT_GT(page.FAveCharWidth, 0);
}

TEST_F(PageFormTest, TheLinkColumnsShareThePanelLessItsMargins) {
    TBpParametersPage page;
    struct Case {
        int panel, first, second;
    };
    // 24 pixels go to margins and the rest is halved, with an odd pixel going to the second
    // column: 225 - 24 = 201 gives 100 and 101.
    for (const Case c : {Case{224, 100, 100}, Case{225, 100, 101}, Case{124, 50, 50}}) {
        page.PanelGrids->resize(c.panel, page.PanelGrids->height());
        // Qt holds back resize events for a widget that has not been shown, so the handler is
        // called by hand here.
        page.PanelGridsResize();
        EXPECT_EQ(page.GridLinkFields->GetColWidths(0), c.first) << c.panel;
        EXPECT_EQ(page.GridLinkFields->GetColWidths(1), c.second) << c.panel;
    }
    // Shown, the links panel has half its sheet, and its own resizes size the columns.
    page.show();
    EXPECT_EQ(page.PanelGrids->width(), page.PageInOutTable->width() / 2);
    const int spare = page.PanelGrids->width() - 24;
    EXPECT_EQ(page.GridLinkFields->GetColWidths(0), spare / 2);
    EXPECT_EQ(page.GridLinkFields->GetColWidths(1), spare - spare / 2);
}

TEST_F(PageFormTest, TheInspectorsControlsAreHostedOnTheirSheets) {
    auto page = Open();
    EXPECT_EQ(page->inspector_control, Inspector(0).control.data());
    EXPECT_EQ(page->FInspectorControl, Inspector(1).control.data());
    // The comparison covers order as well as content: the panel comes first and the dock's inner
    // widget second, matching inspector indices 0 and 1.
    EXPECT_EQ(inspectors->parents, (std::vector<QWidget*>{page->InspectorPanel, page->InspectorDock->widget()}));
    EXPECT_EQ(page->inspector_control->parentWidget(), page->InspectorPanel);
    EXPECT_TRUE(page->ParamsExPage->isAncestorOf(page->FInspectorControl));
}

TEST_F(PageFormTest, TheEditAndTheGridShowTheLoadedNode) {
    auto page = Open();
    EXPECT_EQ(page->edInOutTable->text(), "События");
    EXPECT_EQ(page->edInOutTable->toolTip(), "Проекты\\События/События");
    // One header row plus the node's six links.
    EXPECT_EQ(page->GridLinkFields->RowCount(), 7);
    EXPECT_EQ(page->GridLinkFields->Row(), 1);
    EXPECT_FALSE(page->Modify());
    EXPECT_EQ(page->Params().NodeID, test::kFullNode);

    page->btnClearTable->click();
    EXPECT_EQ(page->edInOutTable->text(), "");
    // Clearing empties the edit but leaves the former table's ID in FPrevInOutTableID.
    EXPECT_EQ(page->Model().BpParams->FPrevInOutTableID, test::kEvents);
    EXPECT_TRUE(page->Modify());
    EXPECT_TRUE(save.isEnabled());

    auto small = Open(test::kSmallNode);
    // An empty link list still gives two rows, the header and one blank row, so that row 1 remains
    // a valid current row.
    small->Model().BpParams->FieldLinksList.Clear();
    small->SetGridRowCounts();
    EXPECT_EQ(small->GridLinkFields->RowCount(), 2);
    EXPECT_EQ(small->GridLinkFields->Row(), 1);
}

TEST_F(PageFormTest, LinkRowsDrawTheirTypeImagesAndRowsBeyondTheListNothing) {
    auto page = Open();
    kiv::ComPtr<kivtest::RecordingImageManager> images(new kivtest::RecordingImageManager);
    // Put in before the grid paints, so that the type images are recorded as drawn calls instead
    // of going to a real image list.
    page->Model().FImageTypePainter = kiv::ComPtr<kiv::IImageManager>(images.Get());
    page->resize(677, 533);
    page->show();
    // Room for twelve rows of the default height 18, so the header and the six link rows all fit
    // without scrolling.
    page->GridLinkFields->resize(400, 18 * 12);
    // grab paints the grid at once, without the event loop. The pixmap is dropped because the
    // recorded calls are the result.
    page->GridLinkFields->grab();
    std::vector<std::string> expected;
    for (int32_t row = 1; row <= 6; ++row) {
        // Row 0 is the header, so grid row 1 shows list item 0.
        const TFieldLinks& link = page->Model().BpParams->FieldLinksList.GetItem(row - 1);
        const QRect calc = page->GridLinkFields->CellRect(0, row), table = page->GridLinkFields->CellRect(1, row);
        // Each entry reads image@x,y, with the image one pixel inside its cell. The calculated
        // field's type goes through getFieldTypeToImage, while the table field's type is offset by
        // 200, so type 3 would be image 203.
        expected.push_back(std::to_string(kiv::getFieldTypeToImage(link.TypeFieldCalc)) + "@" +
                           std::to_string(calc.left() + 1) + "," + std::to_string(calc.top() + 1));
        expected.push_back(std::to_string(200 + link.TypeFieldTable) + "@" + std::to_string(table.left() + 1) + "," +
                           std::to_string(table.top() + 1));
    }
    // Comparing the whole list also fixes the paint order, row by row and left to right, and fails
    // on any extra image.
    EXPECT_EQ(images->drawn, expected);
}

TEST_F(PageFormTest, TheFieldColumnPicksAmongTheEventsTablesFields) {
    auto page = Open();
    EXPECT_EQ(page->GridLinkFields->GetPickListViewer(0, 2), nullptr);
    kiv::TPickListViewer* viewer = page->GridLinkFields->GetPickListViewer(1, 2);
    ASSERT_EQ(viewer, static_cast<kiv::TPickListViewer*>(page->StringsPickListViewer));
    EXPECT_EQ(viewer->GetRowCount(), 6);
    EXPECT_EQ(viewer->ItemIndex, 1);  // "Время", as the second link holds it
    // PickListClick takes just the index of the picked item, so the target row must be current
    // first. Row 2 is link 1, below the header.
    page->GridLinkFields->SetRow(2);
    page->GridLinkFields->PickListClick(3);
    const TFieldLinks& link = page->Model().BpParams->FieldLinksList.GetItem(1);
    EXPECT_EQ(LinkNameText(link.NameFieldTable), "Вид ремонта");
    EXPECT_EQ(link.IDFieldTable, 604);
    EXPECT_TRUE(page->Modify());
    // The viewer is asked for again because its ItemIndex is set from the link's present field,
    // which has moved from item 1 to item 3.
    EXPECT_EQ(page->GridLinkFields->GetPickListViewer(1, 2)->ItemIndex, 3);
}

TEST_F(PageFormTest, ADeletedEventsTableShowsNotFound) {
    // Erased before Open, so the page already meets an ID with no node behind it while loading.
    world.tree->nodes.erase(test::kEvents);
    auto page = Open();
    test::ExpectEventsTableNotFound(*page);
}

TEST_F(PageFormTest, TheDatamodelIsOfferedOnlyOnTheExtraSheet) {
    auto page = Open();
    kiv::ICommonDesigner* designer = page->Designer();
    // The extra sheet comes first, so the later cases also show that the offer is withdrawn when
    // another sheet becomes current.
    for (const auto& [sheet, offered] : {std::pair{2, true}, std::pair{1, false}, std::pair{0, false}}) {
        page->PageControl->setCurrentIndex(sheet);
        // A fresh pointer for each sheet, so a datamodel from the previous turn cannot pass for
        // this one's answer.
        kiv::ComPtr<kiv::IUnknown> datamodel;
        designer->GetDatamodel(datamodel);
        EXPECT_EQ(datamodel != nullptr, offered) << sheet;
    }
}

TEST_F(PageFormTest, ChangesRefreshTheInspectorsOncePerTick) {
    auto page = Open();
    EXPECT_EQ(TBpPageTimer::kInterval, 200);
    // Opening the page may already have refreshed this inspector, so its later counts are taken
    // relative to this one.
    const int before = Inspector(0).refreshes;
    // Four changes before a tick merge into one refresh, and the second tick finds nothing
    // pending.
    for (int i = 0; i < 4; ++i) page->Designer()->SetModified();
    clock->Tick();
    clock->Tick();
    EXPECT_EQ(Inspector(0).refreshes, before + 1);
    EXPECT_EQ(Inspector(1).refreshes, 1);
    // The window stops the clock of a page it hides: changes wait for the next start.
    page->UpdateTimer().Stop();
    page->Designer()->SetModified();
    clock->Tick();
    EXPECT_EQ(Inspector(0).refreshes, before + 1);
    page->UpdateTimer().Start();
    clock->Tick();
    EXPECT_EQ(Inspector(0).refreshes, before + 2);
}

TEST_F(PageFormTest, ThePagesOwnClockRunsEveryTwoHundredMilliseconds) {
    // Built without a timer argument, the page supplies its own, which stays idle until started.
    // The interval is read, not waited for.
    TBpParametersPage page;
    EXPECT_FALSE(page.UpdateTimer().IsActive());
    EXPECT_EQ(page.UpdateTimer().Interval(), 200);
    page.UpdateTimer().Start();
    EXPECT_TRUE(page.UpdateTimer().IsActive());
}

TEST_F(PageFormTest, AWizardThatFailsIsToldAndChangesNothing) {
    auto page = Open();
    std::vector<std::string> told;
    // The exception arrives as an exception_ptr, so it has to be rethrown to get at its message.
    kiv::AppUi::SetApplicationExceptionHandler([&](const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            told.emplace_back(x.what());
        }
    });
    // Stands in for the wizard and throws instead of returning false, so the page has to catch the
    // failure and pass it to the handler.
    page->Model().TablesFormsWizard = [](kiv::IKivoraKernel*, const kiv::TNodeDescriptor&, TBpParameters*) -> bool {
        throw kiv::Exception("Нет прав на создание таблиц");
    };
    page->action_table_wizardExecute();
    // The handler refers to the local told and is set on AppUi, not on the page, so it must be
    // removed before the test ends.
    kiv::AppUi::SetApplicationExceptionHandler({});
    EXPECT_EQ(told, std::vector<std::string>{"Нет прав на создание таблиц"});
    EXPECT_FALSE(page->Modify());
}

TEST_F(PageFormTest, ThePageLetsItsInspectorsGo) {
    auto page = Open();
    // Destroys the page while the fixture still holds the inspectors. A designer or host left set
    // in them would point into the dead page, and a count above 1 would mean a reference was not
    // released.
    page.reset();
    for (size_t n : {0u, 1u}) {
        EXPECT_EQ(Inspector(n).designer, nullptr);
        EXPECT_EQ(Inspector(n).host, nullptr);
        EXPECT_EQ(Inspector(n).RefCount(), 1) << "only the factory double holds it";
    }
}

}  // namespace
}  // namespace buildup
