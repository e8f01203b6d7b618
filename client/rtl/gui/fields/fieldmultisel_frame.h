// Ticking several fields of a table, and of the tables its reference fields lead to. Each field
// node keeps every child it ever loaded in its cache and shows all of them or only the ticked
// ones; the frame keeps the ticked fields in the order they were ticked, each keyed by its whole
// path, so that fields of one id from different tables stay apart.
#pragma once

#include <QWidget>
#include <string>
#include <unordered_set>
#include <vector>

#include "rtl/gui/fields/fieldsel_frame.h"

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

namespace kiv {

class TFieldChGridNode : public TFieldGridNode {
public:
    static constexpr int kCheckImageWidth = 16;

    explicit TFieldChGridNode(QObject* AOwner = nullptr);
    ~TFieldChGridNode() override;

    void InitCh(IKivoraKernel* kernel, ICommonDesigner* designer, const platform::TImageList* ch_img_list,
                const platform::TImageList* image_list);

    // A node with cached children counts as ticked when any of them is.
    bool Checked() const;
    // Has a check box: a typed field that is not a reference, or any field when references
    // cannot be expanded.
    bool Tickable() const;
    int32_t FieldFormat() const { return m_field_format; }
    void SetFieldFormat(int32_t value) { m_field_format = value; }
    const std::vector<TFieldChGridNode*>& NodeCache() const { return m_node_cache; }
    // The node's entry among the ticked fields.
    TFieldFullParam FullParam() const;

    void SelectChildFields(int32_t options, ITableFieldFiller* tableFieldFilter) override;
    void SetExpanded(bool Value) override;
    int GetImageSize(QPainter& Canvas, TGridDrawState State) override;
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;

    // Ticks or unticks every typed node of the cached subtree, this one included.
    void SetAllCheck(bool val);
    // Appends the entries of the ticked nodes of the shown subtree, depth first.
    void GetPathGroup(TTableGroupFieldPath& TableFieldPath);
    // Shows the cached children again, only the ticked ones when flHideUnselected.
    void UpdateFromCache(bool flHideUnselected);
    // Takes a node the caller made into the cache (the node owns it from now on) and shows it.
    void AddToCache(TFieldChGridNode* node);

private:
    void FreeCache();

    int32_t m_field_format = 0;
    const platform::TImageList* m_check_images = nullptr;
    bool m_checked = false;
    std::vector<TFieldChGridNode*> m_node_cache;
};

class TFrameFieldSelectCh : public QWidget {
    Q_OBJECT

public:
    explicit TFrameFieldSelectCh(QWidget* AOwner = nullptr);
    ~TFrameFieldSelectCh() override;

    TTreeGrid* TreeGrid;
    QToolButton* btnAllDeselect;
    QToolButton* btnAllSelect;
    QToolButton* btnHideUnselected;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QMenu* mnuPopup;
    QAction* miSelectAll;
    QAction* miDeselectAll;
    QAction* miHideUnselected;

    double RootTableID() const { return fRootTableID; }
    void SetRootTableID(double value) { fRootTableID = value; }
    const platform::TImageList* Images() const { return FImages; }

    void Init(IKivoraKernel* kernel);
    // The frame frees the root it is given; a new root replaces (and frees) the old one.
    void SetRoot(TFieldChGridNode* root);
    TFieldChGridNode* Root() const;
    // Ticks and records every field whose path can be followed from the root; others are ignored.
    void SelectFields(const TTableGroupFieldPath& FieldPaths);
    void WriteSelectedNodes(TTableGroupFieldPath& FieldPaths) const { FieldPaths = SelectedFields; }
    void ChBoxSelectAll(bool Checked);
    // Toggles the node's tick (its whole cached subtree); the root is never toggled.
    void ToggleNode(TFieldChGridNode* node);
    // Brings the recorded fields in line with the ticks of the node's cached subtree.
    void SetSelectedField(TFieldChGridNode* node);
    bool HideUnselected() const;
    void SetHideUnselected(bool value);
    void SetDialogButtonsVisible(bool visible);
    void SetSelectAllEnabled(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::string PathKey(const TTableFieldPath& path);
    void RemoveEntries(const std::unordered_set<std::string>& keys);
    void RefreshHidden();
    void Repaint();

    ComPtr<IKivoraKernel> fkernel;
    double fRootTableID = 0;
    TTableGroupFieldPath SelectedFields;
    std::unordered_set<std::string> selectedKeys;
    const platform::TImageList* FImages = nullptr;
    TFieldChGridNode* root_ = nullptr;
};

}  // namespace kiv
