// The dialog "Сопоставление полей с расчетными значениями": the fields of a result table on the
// left, the calculated fields on the right; a table field is assigned to a calculated field of its
// type by dragging, an assignment removed with Delete, or the fields matched by type and name.
#pragma once

#include <QDialog>
#include <cstdint>

#include "modules/buildup/settings/bp_field_map.h"
#include "rtl/gui/trees/GridNodes.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/kernel/core_intf.h"

class QPushButton;

namespace kiv {
class TTreeGrid;
class TCustomUniversalSplitter;
}  // namespace kiv

namespace buildup {

// A row of the source tree: one field of the table.
class TSourceNode : public kiv::TGridNodeEx {
public:
    using TGridNodeEx::TGridNodeEx;
    kiv::TFieldDescriptor src;
};

// A row of the destination tree: one calculated field and the table field assigned to it (an ID
// below 1 means none; Delete sets the ID to 0 and keeps the rest).
class TDestinationNode : public kiv::TGridNodeEx {
public:
    using TGridNodeEx::TGridNodeEx;
    kiv::PFieldDescription dst = nullptr;
    kiv::TFieldDescriptor src;

    bool Assigned() const { return src.ID >= 1; }
    // The second column shows the assigned field with its type's image; an unassigned row nothing.
    void DrawCell(QPainter& Canvas, int ACol, int ColumnID, const QRect& Rect, kiv::TGridDrawState State) override;
};

class TJuxtaposition : public QDialog {
    Q_OBJECT

public:
    explicit TJuxtaposition(QWidget* parent = nullptr);
    ~TJuxtaposition() override;

    kiv::TTreeGrid* src_tree;
    kiv::TTreeGrid* dst_tree;
    kiv::TCustomUniversalSplitter* UniversalSplitter;
    QWidget* ButonPanel;
    QPushButton* OkButon;
    QPushButton* CancelButton;
    QPushButton* AutoButton;
    // The working map, unbound: it mirrors the destination rows after every change.
    TBpFieldMap* map;

    // Both trees from the table's metadata, the descriptions and the map. Raises the program's
    // text when the kernel has no "table_metadata" (confirming empty trees would empty the
    // caller's map) and the missing metadata's text when the table has none.
    void Init(kiv::IKivoraKernel* kernel, double tableId, kiv::PBpFieldArray fields, int32_t count,
              const TBpFieldMap& aMap);

    void FormCreate();
    void src_treeSelectedNode();
    void dst_treeSelectedNode();
    // Whether a drag from source (the widget it started in) may drop at the viewport point.
    bool dst_treeDragOver(QObject* source, int x, int y);
    void dst_treeDragDrop(QObject* source, int x, int y);
    void dst_treeKeyDown(int key, Qt::KeyboardModifiers shift);
    void AutoButtonClick();
    void RebuildMap();

    // The rows in tree order.
    QList<TSourceNode*> SourceRows() const;
    QList<TDestinationNode*> DestinationRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TSourceNode* SelectedSource() const;
    TDestinationNode* DropTarget(QObject* source, int x, int y) const;

    kiv::TGridNodeEx* src_root = nullptr;
    kiv::TGridNodeEx* dst_root = nullptr;
    const kiv::platform::TImageList* images = nullptr;
};

// The dialog over the map (the calculated fields' descriptions and their count, the result
// table): true when the user confirmed with "Ok" and the map took the dialog's result; otherwise
// the map is untouched. A missing component or missing metadata raises before the dialog shows.
bool ExecuteJuxtaposition(kiv::IKivoraKernel* kernel, kiv::PBpFieldArray fields, int32_t count, TBpFieldMap& map,
                          double tableId);

}  // namespace buildup
