// The tree from which an argument of an expression is chosen: the kernel's global constants, the
// editor's parameters and the data sources of the expression's data provider with their fields,
// down through reference fields into the referenced tables (loaded on first expansion). It tunes
// argument items, answers the editor which arguments refer to its selected node, and paints the
// nodes the editor's selected arguments refer to.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "rtl/core/expr/ExpEditorControl.h"
#include "rtl/gui/trees/TreeGrid.h"

namespace kiv {

class TArgumentTuneTree;
class ITableMetadata;

enum TExpEditorTreeOption { eetoNoRootDS };
using TExpEditorTreeOptions = uint32_t;  // SetOf<TExpEditorTreeOption>

class TBaseArgumentNode : public TGridNodeEx {
public:
    explicit TBaseArgumentNode(TArgumentTuneTree* tree) : FTree(tree) {}
    void DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;

protected:
    TArgumentTuneTree* FTree;
};

class TDatasourceNode : public TBaseArgumentNode {
public:
    using TBaseArgumentNode::TBaseArgumentNode;
    TUEExprDatasource datasource;
};

class TFieldNode : public TBaseArgumentNode {
public:
    using TBaseArgumentNode::TBaseArgumentNode;
    TUEExprDatasourceField field;
};

// A reference field: the fields of the table it refers to come on its first expansion.
class TDirectoryNode : public TFieldNode {
public:
    using TFieldNode::TFieldNode;
    bool HasChildren() override { return true; }
    void SetExpanded(bool Value) override;
};

class TGlobalConstNode : public TBaseArgumentNode {
public:
    using TBaseArgumentNode::TBaseArgumentNode;
    int32_t constId = 0;
};

// A parameter; one whose lookup association ends in a table offers that table's fields.
class TParamNode : public TBaseArgumentNode {
public:
    using TBaseArgumentNode::TBaseArgumentNode;
    bool HasChildren() override;
    void SetExpanded(bool Value) override;
    int32_t dataType = 0;
    double refTable = 0;
    int32_t field = 0;
    int32_t paramId = 0;
};

// "поля": the fields of a data source that also has child data sources.
class TFieldListNode : public TGridNodeEx {};

class TArgumentTuneTree : public TTreeGrid, public IExprHighlighter, public ITuneProvider {
    Q_OBJECT

public:
    static constexpr int kConstGroupIcon = 23;
    static constexpr int kParamGroupIcon = 2115;
    static constexpr int kDatasourceIcon = 2112;

    explicit TArgumentTuneTree(QWidget* owner = nullptr);
    ~TArgumentTuneTree() override;

    void Init(TArgumentItem* argument, TExpressionEditorControl* editor, TExpEditorTreeOptions options);
    void Build(TExpEditorTreeOptions options);
    void SelectArgument(TArgumentItem* argument);
    void SetDefaultSelection();
    void SelectGlobalConst(int32_t id);
    void SelectParam(int32_t id);
    void SelectField(int32_t datasourceId, const std::vector<int32_t>& path);
    bool HasProperlySelection();
    bool IsDatasourceSelected() const;
    void ApplyChanges();
    // The data source (−1 for a parameter) and the field ids from the top down to the node;
    // false, with nothing written, when the node is no field under a data source or parameter.
    static bool GetFieldPath(TGridNode* node, int32_t& datasourceId, std::vector<int32_t>& path);
    std::vector<int32_t> GetSelectedPath() const;
    void ShowSelectedPath(const std::vector<int32_t>& path);
    // Whether the editor's selected arguments refer to the node.
    bool IsHighlighted(TGridNode* node);

    const platform::TImageList* Images() const { return FImages; }
    const ComPtr<IKivoraKernel>& Kernel() const { return FKernel; }
    TExpressionEditorControl* Editor() const { return FEditor; }
    // The children of a node from the fields of a table description.
    void AddTableFields(TGridNode* parent, ITableMetadata* table);

    // ---- IExprHighlighter
    bool IsFieldHighlightеd(int32_t datasourceId, const std::vector<int32_t>& fieldPath) override;
    bool IsParamHighlightеd(int32_t paramId) override;
    bool IsGlobalConstHighlightеd(int32_t constId) override;
    // ---- ITuneProvider
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void TuneArgumentItem(int32_t designKind, TArgumentItem*& item) override;
    bool CanDoTuning(int32_t designKind) override;

signals:
    void selectedNodeChanged();
    void nodeDoubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct TRemembered {
        std::vector<bool> topExpanded;
        bool lastExpanded = false;
        std::set<int32_t> datasources;
    };
    TRemembered RememberExpansion() const;
    void ApplyExpansion(const TRemembered& remembered);
    TDatasourceNode* AddDatasource(TGridNode* parent, const TUEExprDatasource& datasource);
    void AddField(TGridNode* parent, const TUEExprDatasourceField& field);
    TGridNodeEx* AddGroup(const char* caption, int icon);
    TGridNode* RootChild(int index) const;
    void ShowCurrent();

    ComPtr<IKivoraKernel> FKernel;
    const platform::TImageList* FImages = nullptr;
    TArgumentItem* FArgument = nullptr;
    TExpressionEditorControl* FEditor = nullptr;
    TGridNode* root_ = nullptr;
    // The data-source node of each id, the first in depth-first order of this build.
    std::map<int32_t, TDatasourceNode*> datasources_;
    QPoint pressedAt_;
    bool pressed_ = false;
};

}  // namespace kiv
