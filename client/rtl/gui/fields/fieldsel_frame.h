// Choosing one field of a table, following reference fields into the tables they point to: a
// tree whose root stands for a table and whose children are its fields; a reference field loads
// the fields of its table when it is first expanded. The chosen field is a path of (table, field)
// steps below the root. The fields come from the designer's field filler when it has one, else
// from the kernel's "table_metadata" component.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "rtl/gui/trees/GridNodes.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/datamodel/datamodel_intf.h"

namespace kiv {

class TTreeGrid;

enum TFieldSelectMode : int32_t { fsNoPrimKey, fsPrimKey, fsNoRootPrim };
using TFieldTypeFilterArray = std::vector<int32_t>;

// Option bits of a field node.
enum TFieldSelectOption : int32_t {
    fsoNoReferenceExpand = 2,  // reference fields cannot be expanded
    fsoNoBlobs = 4,            // no BLOB and BLOB-file fields
    fsoNativeOnly = 8,         // no variant fields and no fields that are not native
    fsoNoBlobsUnless64 = 32,   // no BLOB-file fields, no BLOB fields unless 64 is set (filler only)
    fsoNoBlobFiles = 64,       // no BLOB-file fields (filler only)
};

inline constexpr int32_t kReferenceFieldType = 6;
inline constexpr int32_t kBlobFieldType = 8;
inline constexpr int32_t kBlobFileFieldType = 9;
inline constexpr int32_t kVariantFieldType = 11;
inline constexpr int32_t kPrimaryKeyFieldId = -1;

// The fifteen field types a selector offers: 1 to 14 and the primary key.
inline TFieldTypeFilterArray AllFieldTypes() {
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, kPrimaryKeyFieldId};
}

class TFieldGridNode : public TGridNodeEx {
public:
    explicit TFieldGridNode(QObject* AOwner = nullptr);

    void Init(IKivoraKernel* kernel, ICommonDesigner* designer, const platform::TImageList* image_list);

    // What the node stands for; the caller sets them on the root.
    int32_t Options() const { return m_options; }
    void SetOptions(int32_t value) { m_options = value; }
    TFieldSelectMode FieldSelectMode() const { return m_field_sel_mode; }
    void SetFieldSelectMode(TFieldSelectMode value) { m_field_sel_mode = value; }
    double TableId() const { return m_table_id; }
    int32_t FieldId() const { return m_field_id; }
    int32_t FieldType() const { return m_field_type; }
    double FieldRef() const { return m_field_ref; }
    void SetField(double table_id, int32_t field_id, int32_t field_type, double field_ref);
    void SetFieldFilter(TFieldTypeFilterArray filter) { m_field_filter = std::move(filter); }
    const TFieldTypeFilterArray& FieldFilter() const { return m_field_filter; }
    void SetDirRoot(bool value) { m_dir_root = value; }
    void SetChildClear(bool value) { m_set_child_clear = value; }
    void SetNotSelectChild(bool value) { m_not_select_child = value; }
    bool NotSelectChild() const { return m_not_select_child; }
    // Empty: every field is listed.
    void SetVisibleFields(const std::vector<int32_t>& ids) { visibleFields = {ids.begin(), ids.end()}; }

    // --- Added after the operations of TGridNodeEx
    virtual void SelectChildFields(int32_t options, ITableFieldFiller* tableFieldFilter);

    // One step per node from the topmost node below the root down to this one; empty for the root.
    void GetNodePath(TTableFieldPath& TableFieldPath) const;
    bool HasChildren() override;
    void SetExpanded(bool Value) override;
    // More than five ancestors belong to the table: the guard against endless reference chains.
    bool CheckTableAllreadyExists(double table_id) const;

protected:
    // The fields of one table as a source lists them.
    struct TListedFields {
        bool fromFiller = false;
        std::vector<TShotField> fields;
        std::vector<std::string> identifiers;  // the metadata's field identifiers; empty from a filler
        std::vector<bool> textBlobs;           // BLOBs that hold text (metadata only)
    };
    // The table whose fields this node lists: the referenced one for a reference field.
    double ListedTable() const { return m_field_type == kReferenceFieldType ? m_field_ref : m_table_id; }
    // The filler given, else the designer's. Nil when there is none.
    ComPtr<ITableFieldFiller> FillerOf(ITableFieldFiller* tableFieldFilter) const;
    // The fields from the filler (with fillerFilter) or from the table metadata; false when neither
    // gives the table, and then nothing is to change. An error of the component lookup passes on.
    bool ListFields(ITableFieldFiller* filler, const TFieldTypeFilterArray& fillerFilter, TListedFields& listed) const;
    // Copies what every child shares with its parent.
    void InitChild(TFieldGridNode& child) const;
    // Whether the tree manipulator can read the node of a referenced table.
    bool CanReadNode(double node_id) const;

    ComPtr<IKivoraKernel> m_kernel;
    ComPtr<ITreeManipulator> m_TreeManipulator;
    bool m_not_select_child = false;
    int32_t m_options = 0;
    double m_table_id = 0;
    int32_t m_field_id = 0;
    int32_t m_field_type = 0;
    double m_field_ref = 0;
    TFieldTypeFilterArray m_field_filter;
    ComPtr<ICommonDesigner> m_designer;
    bool m_dir_root = false;
    bool m_set_child_clear = false;
    TFieldSelectMode m_field_sel_mode = fsNoPrimKey;
    std::unordered_set<int32_t> visibleFields;
};

// The tree grid of a field selector: one column, 16-pixel rows, no fixed rows or columns, column
// sizing and thumb tracking, no one-click action and no dragging.
void SetUpFieldTreeGrid(TTreeGrid* grid);

// Hooks the control into its form's wheel handling for the control's lifetime: a wheel that
// nothing under the form took goes to the control under the mouse pointer.
void ChainFormMouseWheel(QWidget* control);

class TFrameFieldSelect : public QWidget {
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TFrameFieldSelect(QWidget* AOwner = nullptr);

    TTreeGrid* TreeGrid;

    double RootTableID() const { return fRootTableID; }
    void SetRootTableID(double value) { fRootTableID = value; }
    TNotifyEvent OnUpdateAction;

    void Init(IKivoraKernel* kernel, TNotifyEvent OnAfterSelect);
    void WriteSelectedNode(TTableFieldPath& TableFieldPath) const;
    bool IsEqualSelectedNode(const TTableFieldPath& fieldPath) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ComPtr<IKivoraKernel> fkernel;
    double fRootTableID = 0;
    TNotifyEvent f_AfterSelectAction;
};

}  // namespace kiv
