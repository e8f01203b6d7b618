// The juxtaposition dialog on an offscreen window over kva's demo result table "Расcчитанные
// данные по наработке" (fields 1101 ... 1127, read through the program's "table_metadata"): the
// trees it fills, dragging only onto fields of the same type, a drop that replaces an assignment,
// Delete, the automatic matching, and the caller's map changed only by "Ok".
#include "modules/buildup/design/bp_juxtapose.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "../../../rtl/KernelDouble.h"
#include "../BuildupKvaSuite.h"
#include "../DesignerDoubles.h"
#include "modules/buildup/design/Bp_parameters_page.h"
#include "modules/buildup/design/pe_bp_table_map.h"
#include "rtl/gui/docks/Splitter.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/errors/Bugs.h"

namespace buildup {
namespace {

constexpr double kResults = 17011;
constexpr int32_t kInteger = 1, kText = 3, kDateTime = 4, kInterval = 5, kReference = 6;

// The map's items as {src, dst} in their order.
using TItems = std::vector<std::pair<int32_t, int32_t>>;

TItems Items(const TBpFieldMap& map) {
    TItems items;
    for (int32_t i = 0; i < map.Count(); ++i) items.emplace_back(map.GetByIndex(i).src, map.GetByIndex(i).dst);
    return items;
}

class Juxtaposition : public test::BuildupKvaSuite {
protected:
    // The dialog over the demo table with the descriptions and a map holding the items given.
    std::unique_ptr<TJuxtaposition> Dialog(const kiv::TFieldDescription* fields, int32_t count,
                                           TItems items = {}) {
        TBpFieldMap given;
        for (const auto& [src, dst] : items) given.Add(src, dst);
        auto dialog = std::make_unique<TJuxtaposition>();
        // Tall enough that every row of the calculated fields is in view.
        dialog->resize(688, 700);
        dialog->Init(Kernel(), kResults, fields, count, given);
        dialog->show();
        QCoreApplication::processEvents();
        return dialog;
    }
    std::unique_ptr<TJuxtaposition> ResultsDialog(TItems items = {}) {
        return Dialog(kiv::BuildupDataFields.data(), static_cast<int32_t>(kiv::BuildupDataFields.size()), std::move(items));
    }
    // The centre of the node's row in the tree's viewport.
    static QPoint RowPoint(kiv::TTreeGrid* tree, kiv::TGridNode* node) {
        for (int32_t row = 0; row < tree->Model().RowCount(); ++row)
            if (tree->GetTreeNode(row) == node) return tree->CellRect(0, row).center();
        ADD_FAILURE() << "the node has no row";
        return {-1, -1};
    }
    static TSourceNode* SourceOf(TJuxtaposition& d, int32_t fieldId) {
        for (TSourceNode* n : d.SourceRows())
            if (n->src.ID == fieldId) return n;
        return nullptr;
    }
    static void SelectSource(TJuxtaposition& d, int32_t fieldId) {
        d.src_tree->SetSelectedNode(SourceOf(d, fieldId));
        QCoreApplication::processEvents();
    }
    static bool Drop(TJuxtaposition& d, int32_t fieldId, int32_t position) {
        SelectSource(d, fieldId);
        const QPoint at = RowPoint(d.dst_tree, d.DestinationRows().at(position));
        if (!d.dst_treeDragOver(d.src_tree, at.x(), at.y())) return false;
        d.dst_treeDragDrop(d.src_tree, at.x(), at.y());
        return true;
    }
};

TEST(JuxtapositionWindow, SizesButtonsAndColumns) {
    kiv::testing::App();
    TJuxtaposition d;
    d.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(d.size(), QSize(688, 339));
    EXPECT_EQ(d.src_tree->width(), 209);
    EXPECT_EQ(d.UniversalSplitter->Associate(), d.src_tree);
    EXPECT_EQ(d.UniversalSplitter->x(), d.src_tree->x() + 209);
    EXPECT_EQ(d.dst_tree->x(), d.UniversalSplitter->x() + d.UniversalSplitter->width());
    EXPECT_EQ(d.ButonPanel->height(), 41);
    const struct {
        QPushButton* button;
        const char* text;
        QSize size;
    } buttons[] = {{d.AutoButton, "Автосопоставление", {153, 25}},
                   {d.OkButon, "Ok", {75, 25}},
                   {d.CancelButton, "Отмена", {75, 25}}};
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->text().toStdString(), b.text);
        EXPECT_EQ(b.button->size(), b.size) << b.text;
    }
    EXPECT_TRUE(d.OkButon->isDefault());
    EXPECT_LT(d.AutoButton->x(), d.OkButon->x());
    EXPECT_LT(d.OkButon->x(), d.CancelButton->x());
    EXPECT_EQ(d.CancelButton->geometry().right(), d.ButonPanel->width() - 9) << "anchored to the right";
    EXPECT_EQ(d.src_tree->Columns().Count(), 1);
    ASSERT_EQ(d.dst_tree->Columns().Count(), 2);
    EXPECT_EQ(d.dst_tree->Model().GetColWidths(0), (d.dst_tree->width() - 2 * d.dst_tree->frameWidth()) / 2);
    EXPECT_EQ(d.dst_tree->Model().GetColWidths(0), d.dst_tree->Model().GetColWidths(1));
    EXPECT_FALSE(d.src_tree->AllowDrag()) << "off until a free field is selected";
}

TEST_F(Juxtaposition, TheTreesShowTheTableTheCalculatedFieldsAndTheMap) {
    auto d = ResultsDialog({{1102, 1}, {1115, 14}});
    EXPECT_EQ(d->windowTitle().toStdString(), "Сопоставление полей с расчетными значениями");
    auto* srcRoot = dynamic_cast<kiv::TGridNodeEx*>(d->src_tree->RootNode());
    auto* dstRoot = dynamic_cast<kiv::TGridNodeEx*>(d->dst_tree->RootNode());
    ASSERT_TRUE(srcRoot && dstRoot);
    EXPECT_EQ(srcRoot->Text.toStdString(), "Расcчитанные данные по наработке");
    EXPECT_EQ(srcRoot->ImageIndex(), 6);
    EXPECT_EQ(dstRoot->Text.toStdString(), "Расчетные поля:");
    EXPECT_EQ(dstRoot->ImageIndex(), 2001);
    EXPECT_TRUE(srcRoot->Expanded() && dstRoot->Expanded());

    const QList<TSourceNode*> sources = d->SourceRows();
    ASSERT_EQ(sources.size(), 27);
    EXPECT_EQ(sources.front()->src.ID, 1101);
    EXPECT_EQ(sources.front()->Text.toStdString(), "Наименование периода");
    EXPECT_EQ(sources.back()->src.ID, 1127);
    EXPECT_EQ(sources.back()->Text.toStdString(), "Число простоев во вне ремонта общее");

    const QList<TDestinationNode*> rows = d->DestinationRows();
    ASSERT_EQ(rows.size(), 27);
    for (int32_t i = 0; i < 27; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->dst, &kiv::BuildupDataFields[static_cast<size_t>(i)]);
        EXPECT_EQ(rows[i]->Text.toStdString(), kiv::BuildupDataFields[static_cast<size_t>(i)].FName);
        EXPECT_EQ(rows[i]->src.ID, i == 1 ? 1102 : i == 14 ? 1115 : 0);
    }
    EXPECT_EQ(rows[14]->src.Name, "Вид ремонта");
    EXPECT_EQ(Items(*d->map), (TItems{{1102, 1}, {1115, 14}}));
}

// A table field may be dropped on a calculated field of its own type only, never on the root, and
// only when it comes from the source tree.
TEST_F(Juxtaposition, ADragIsAcceptedOnlyOverAFieldOfTheSameType) {
    auto d = ResultsDialog();
    const struct {
        int32_t field;
        int32_t type;
    } cases[] = {{1101, kText}, {1102, kDateTime}, {1105, kInterval}, {1109, kInteger}, {1115, kReference}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        SelectSource(*d, c.field);
        ASSERT_EQ(SourceOf(*d, c.field)->src.DataType, c.type);
        int accepted = 0;
        for (TDestinationNode* row : d->DestinationRows()) {
            const QPoint at = RowPoint(d->dst_tree, row);
            const bool accept = d->dst_treeDragOver(d->src_tree, at.x(), at.y());
            EXPECT_EQ(accept, row->dst->FType == c.type) << row->dst->FName;
            accepted += accept;
            EXPECT_FALSE(d->dst_treeDragOver(d->dst_tree, at.x(), at.y())) << "a drag from elsewhere";
        }
        EXPECT_GT(accepted, 0);
        const QPoint root = RowPoint(d->dst_tree, d->dst_tree->RootNode());
        EXPECT_FALSE(d->dst_treeDragOver(d->src_tree, root.x(), root.y()));
    }
    // Leaving the source tree the drag carries the field's id.
    SelectSource(*d, 1105);
    ASSERT_TRUE(d->src_tree->OnGetDragNodeIDs);
    EXPECT_EQ(d->src_tree->OnGetDragNodeIDs(d->src_tree), kiv::TNodeIDDynArray{1105});
    // The source root selected: nothing to drag.
    d->src_tree->SetSelectedNode(d->src_tree->RootNode());
    QCoreApplication::processEvents();
    EXPECT_TRUE(d->src_tree->OnGetDragNodeIDs(d->src_tree).empty());
    const QPoint first = RowPoint(d->dst_tree, d->DestinationRows().front());
    EXPECT_FALSE(d->dst_treeDragOver(d->src_tree, first.x(), first.y()));
    EXPECT_FALSE(d->src_tree->AllowDrag());
}

// A drag that does not come from the source tree (another program's) is refused by the tree.
TEST_F(Juxtaposition, ADropFromElsewhereIsRefused) {
    auto d = ResultsDialog();
    SelectSource(*d, 1105);
    const QPoint at = RowPoint(d->dst_tree, d->DestinationRows()[4]);
    std::unique_ptr<QMimeData> data(kiv::NewNodeIDsDragData({1105}));
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(d->dst_tree->viewport(), &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(d->dst_tree->viewport(), &drop);
    EXPECT_EQ(d->map->Count(), 0);
    EXPECT_EQ(d->DestinationRows()[4]->src.ID, 0);
}

// The second column shows the assigned field (its image and name); an unassigned row nothing.
TEST_F(Juxtaposition, TheSecondColumnDrawsOnlyAnAssignment) {
    auto d = ResultsDialog({{1105, 4}});
    const QImage shot = d->dst_tree->viewport()->grab().toImage();
    const auto drawn = [&](int position) {
        const QPoint at = RowPoint(d->dst_tree, d->DestinationRows()[position]);
        QRect cell;
        for (int32_t row = 0; row < d->dst_tree->Model().RowCount(); ++row)
            if (d->dst_tree->GetTreeNode(row) == d->DestinationRows()[position]) cell = d->dst_tree->CellRect(1, row);
        EXPECT_TRUE(cell.contains(QPoint(cell.left() + 1, at.y())));
        // Inside the grid lines: any pixel other than the cell's background was drawn.
        const QRgb background = shot.pixel(cell.left() + 2, cell.top() + 2);
        for (int y = cell.top() + 1; y < cell.bottom(); ++y)
            for (int x = cell.left() + 1; x < cell.right(); ++x)
                if (shot.pixel(x, y) != background) return true;
        return false;
    };
    EXPECT_TRUE(drawn(4));
    EXPECT_FALSE(drawn(5));
}

// A calculated field of a type the table has no field of can be filled in no way.
TEST_F(Juxtaposition, AFieldOfATypeTheTableLacksStaysEmpty) {
    const kiv::TFieldDescription fields[] = {{99, "Число часов в работе общее", {}, 0, 0}};
    auto d = Dialog(fields, 1);
    SelectSource(*d, 1105);
    EXPECT_FALSE(Drop(*d, 1105, 0));
    d->AutoButtonClick();
    EXPECT_EQ(d->map->Count(), 0);
}

TEST_F(Juxtaposition, ADropReplacesTheAssignmentAndFreesTheOldField) {
    auto d = ResultsDialog({{1105, 4}});
    SelectSource(*d, 1105);
    EXPECT_FALSE(d->src_tree->AllowDrag()) << "an assigned field cannot be dragged again";
    SelectSource(*d, 1106);
    EXPECT_TRUE(d->src_tree->AllowDrag());
    ASSERT_TRUE(Drop(*d, 1106, 4));
    EXPECT_EQ(d->DestinationRows()[4]->src.ID, 1106);
    EXPECT_EQ(d->dst_tree->SelectedNode(), d->DestinationRows()[4]);
    EXPECT_EQ(Items(*d->map), (TItems{{1106, 4}}));
    EXPECT_FALSE(d->src_tree->AllowDrag()) << "the dropped field is taken";
    SelectSource(*d, 1105);
    EXPECT_TRUE(d->src_tree->AllowDrag()) << "the replaced field is free again";
    ASSERT_TRUE(Drop(*d, 1105, 5));
    EXPECT_EQ(Items(*d->map), (TItems{{1106, 4}, {1105, 5}}));
}

// Delete without modifiers frees the selected calculated field; with a modifier, or on the root
// or an unassigned row, nothing changes.
TEST_F(Juxtaposition, DeleteWithoutModifiersFreesTheSelectedRow) {
    const struct {
        Qt::KeyboardModifiers modifiers;
        int row;  // -1 the root
        bool freed;
    } cases[] = {
        {Qt::NoModifier, 2, true},       {Qt::ShiftModifier, 2, false}, {Qt::ControlModifier, 2, false},
        {Qt::AltModifier, 2, false},     {Qt::NoModifier, -1, false},   {Qt::NoModifier, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modifiers.toInt() << " row " << c.row);
        auto d = ResultsDialog({{1103, 2}, {1101, 0}});
        d->dst_tree->SetSelectedNode(c.row < 0 ? d->dst_tree->RootNode() : d->DestinationRows()[c.row]);
        QCoreApplication::processEvents();
        QTest::keyClick(d->dst_tree, Qt::Key_Delete, c.modifiers);
        if (c.freed) {
            EXPECT_EQ(d->DestinationRows()[2]->src.ID, 0);
            EXPECT_EQ(d->DestinationRows()[2]->src.Name, "Время включения") << "the rest of the field stays";
            EXPECT_EQ(Items(*d->map), (TItems{{1101, 0}}));
        } else {
            EXPECT_EQ(Items(*d->map), (TItems{{1101, 0}, {1103, 2}}));
        }
    }
}

TEST_F(Juxtaposition, AutomaticMatchingByTypeAndNameLeavesAssignedRows) {
    const kiv::TFieldDescription fields[] = {
        {kInterval, "Число часов", {}, 0, 0},                 // 0: several fit, the earliest wins
        {kInterval, "Число часов в работе общее", {}, 0, 0},  // 1: its only fit is taken by row 0
        {kInteger, "Нечто иное", {}, 0, 0},                   // 2: no substring either way
        {kInteger, "", {}, 0, 0},                             // 3: an empty text occurs nowhere
        {kText, "Наименование периода (полное)", {}, 0, 0},   // 4: the field's name in the row's
        {kDateTime, "Число часов в простое общее", {}, 0, 0}, // 5: the name fits, the type not
        {kInteger, "Число включений общее", {}, 0, 0},        // 6: assigned: untouched
        {kInteger, "Число отключений общее", {}, 0, 0},       // 7: its field is row 6's
    };
    auto d = Dialog(fields, 8, {{1110, 6}});
    d->AutoButton->click();
    EXPECT_EQ(Items(*d->map), (TItems{{1105, 0}, {1101, 4}, {1110, 6}}));
    EXPECT_EQ(d->DestinationRows()[0]->src.Name, "Число часов в работе общее");
    // A second run finds nothing more.
    d->AutoButtonClick();
    EXPECT_EQ(d->map->Count(), 3);
}

TEST_F(Juxtaposition, TheSelectionFollowsTheFocusedTree) {
    auto d = ResultsDialog({{1107, 3}});
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    d->OkButon->setFocus();
    SelectSource(*d, 1107);  // the source tree without the focus: the destination stays
    EXPECT_EQ(d->dst_tree->SelectedNode(), d->dst_tree->RootNode());
    d->src_tree->setFocus();
    SelectSource(*d, 1106);
    SelectSource(*d, 1107);
    EXPECT_EQ(d->dst_tree->SelectedNode(), d->DestinationRows()[3]);
    SelectSource(*d, 1108);  // unassigned: the destination stays
    EXPECT_EQ(d->dst_tree->SelectedNode(), d->DestinationRows()[3]);

    d->dst_tree->setFocus();
    d->dst_tree->SetSelectedNode(d->DestinationRows()[5]);  // unassigned: the source stays
    QCoreApplication::processEvents();
    EXPECT_EQ(d->src_tree->SelectedNode(), SourceOf(*d, 1108));
    d->dst_tree->SetSelectedNode(d->DestinationRows()[3]);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->src_tree->SelectedNode(), SourceOf(*d, 1107));
}

// The caller's map changes only when the user confirms; a field the table no longer has is then
// gone from it.
TEST_F(Juxtaposition, OnlyOkChangesTheCallersMap) {
    const struct {
        const char* how;
        std::function<void(TJuxtaposition&)> end;
        bool confirmed;
        TItems after;
    } cases[] = {
        {"Отмена", [](TJuxtaposition& d) { d.CancelButton->click(); }, false, {{9999, 0}, {1102, 1}}},
        {"close button", [](TJuxtaposition& d) { d.close(); }, false, {{9999, 0}, {1102, 1}}},
        {"Ok", [](TJuxtaposition& d) { d.OkButon->click(); }, true, {{1102, 1}, {1105, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TBpFieldMap map;
        map.Add(9999, 0);
        map.Add(1102, 1);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TJuxtaposition*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            shown = true;
            EXPECT_EQ(d->DestinationRows()[0]->src.ID, 0) << "shown unassigned";
            ASSERT_TRUE(Drop(*d, 1105, 4));
            c.end(*d);
        });
        EXPECT_EQ(ExecuteJuxtaposition(Kernel(), kiv::BuildupDataFields.data(), 27, map, kResults), c.confirmed);
        EXPECT_TRUE(shown);
        EXPECT_EQ(Items(map), c.after);
    }
}

// The inspector's field-map editor opens this dialog over the settings' map and its table: a
// confirmed change reaches the designer once, a cancelled one not at all.
TEST_F(Juxtaposition, TheFieldMapEditorOpensTheDialogOverTheSettingsMap) {
    TBpParameters settings;
    TDesignBuildupTableMap view(settings.BuildupDataMap);
    view.SetNodeID({kResults});
    kiv::ComPtr<test::CountingDesigner> designer(new test::CountingDesigner);
    kiv::TPropertyEditorEnv env;
    env.objects = {&view};
    env.prop_name = "FieldMap";
    env.designer = kiv::ComPtr<kiv::ICommonDesigner>(designer.Get());
    auto editor = TBpFieldMapPropertyEditorFactory(Kernel()).CreatePropertyEditor(env);
    const struct {
        bool confirm;
        int modified;
        TItems after;
    } cases[] = {{false, 0, {}}, {true, 1, {{1105, 4}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.confirm);
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TJuxtaposition*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->DestinationRows().size(), 27);
            ASSERT_TRUE(Drop(*d, 1105, 4));
            (c.confirm ? d->OkButon : d->CancelButton)->click();
        });
        editor->EditButtonClick();
        EXPECT_EQ(designer->modified, c.modified);
        EXPECT_EQ(Items(*settings.BuildupDataMap), c.after);
    }
    EXPECT_EQ(editor->GetValue(), "настроено");
}

// Without the metadata component, or without the table's metadata, no dialog opens and the map
// stays: confirming empty trees would have emptied it.
TEST_F(Juxtaposition, WithoutMetadataTheDialogDoesNotOpen) {
    kiv::ComPtr<kiv::test::TKernelDouble> bare(new kiv::test::TKernelDouble);
    const struct {
        kiv::IKivoraKernel* kernel;
        double table;
        const char* text;
    } cases[] = {
        {bare.Get(), kResults, "Компонент \"table_metadata\" недоступен в этой сборке"},
        {Kernel(), 12345, "Отсутствуют метаданные таблицы 12345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TBpFieldMap map;
        map.Add(1101, 0);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (auto* d = QApplication::activeModalWidget()) {
                shown = true;
                d->close();
            }
        });
        try {
            ExecuteJuxtaposition(c.kernel, kiv::BuildupDataFields.data(), 27, map, c.table);
            ADD_FAILURE() << "no error";
        } catch (const kiv::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(shown);
        EXPECT_EQ(Items(map), (TItems{{1101, 0}}));
    }
}

}  // namespace
}  // namespace buildup
