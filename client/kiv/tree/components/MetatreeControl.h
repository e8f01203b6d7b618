// The metadata tree control of forms (type 17): the server's metadata tree below a chosen root,
// optionally limited to some node types. At run time it is the tree frame with the control's own
// handling in front of the frame's: nodes are launched by double click or Enter (through the
// module of the node's type, else the type's command 119), the context menu and drag and drop
// serve only the node types the designer allowed, two script events follow selection and double
// click, and a modal parent form takes the control's modal result. At design time it is a tree
// grid that draws a placeholder. The launch permission test here only hides: the server refuses
// what the user may not run.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kiv/tree/frame/TreeFrame.h"
#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/core/params/acl.h"
#include "rtl/core/params/metatree_filtr.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/intf/kernel/xml_intf.h"
#include "rtl/script/velmora_intf.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvTypInfo.h"

namespace kiv {

inline constexpr int32_t kMetatreeControlType = 17;

// The node types of the context menu or of drag and drop: a checked option with no types allows
// every type.
struct TMetatreeNodeTypesOption {
    bool checked = false;
    std::vector<int32_t> types;
};

// The stored form of the control, shared by its design-time and run-time objects. Enumerations
// are kept as the stored bytes.
struct TMetatreeStoredForm {
    bool tabStop = true;
    uint8_t bevelInner = 0;  // bvNone
    uint8_t bevelOuter = 2;  // bvRaised
    uint8_t bevelKind = 0;   // bkNone
    int32_t bevelWidth = 1;
    int32_t borderWidth = 0;
    std::string description;
    double rootNode = 0;
    bool launchNodes = true;
    int32_t modalResult = 0;
    std::vector<int32_t> nodeFilter;
    std::string onSelectNode;
    std::string onDoubleClick;
    uint8_t popupMenuLayout = 0;  // pmlFull
    TTreePopupMenuItems popupMenuItems = kAllPopupMenuItems;
    // The parameter manager's synchronisation object that reads and writes tag 52 (asked at the
    // first tag 52 read, so it may make the object then). Without one, or when it answers nil,
    // the items are kept byte for byte in syncItems.
    std::function<IDatasourceSynchronizer*()> sync;
    std::vector<std::vector<uint8_t>> syncItems;
    TMetatreeNodeTypesOption contextMenu;
    TMetatreeNodeTypesOption dragDrop;
    bool autoSize = false;  // set only by a stored tag 41, never written

    // Up to the end of the reader; a malformed item raises TaggedReaderException.
    void Load(TTaggedReader& reader);
    void Store(TTaggedWriter& writer) const;
};

// The script object of the selected node: ID is 0 when no node is selected.
class TScriptMetatreeSelectedNode : public QObject {
    Q_OBJECT
    Q_PROPERTY(double ID READ ID)
public:
    explicit TScriptMetatreeSelectedNode(TMetaTreeFrame* tree) : QObject(tree), tree_(tree) {}
    double ID() const;

private:
    TMetaTreeFrame* tree_;
};

// The check-box option of the inspector over a node-type filter.
class TDtMetatreeNodeOption : public TImplements<TInspectableObject, ICheckedProperty> {
    Q_OBJECT
    Q_PROPERTY(kiv::IUnknown* NodeFilter READ NodeFilterUnknown)
public:
    explicit TDtMetatreeNodeOption(QObject* owner) : TImplements(owner) {}
    bool IsChecked() const override { return option.checked; }
    void SetChecked(bool checked) override { option.checked = checked; }
    IMetedataFilter* NodeFilter() const { return mFilter.Get(); }
    IUnknown* NodeFilterUnknown() const { return static_cast<IMetedataFilter*>(mFilter.Get()); }
    void GetTranslations(TTranslationArray& translations) override;
    // The option's filter is the option's types.
    void SyncFromFilter();
    void SyncToFilter();

    TMetatreeNodeTypesOption option;

private:
    ComPtr<TMetedataFilter> mFilter{new TMetedataFilter};
};

// What the inspector edits and what writes the stored form.
class TDtMetatree : public TTreeGrid,
                    public IObjectUnknownAnchor,
                    public IMetatreeNodeHolderComponent,
                    public IReflectionProvider,
                    public IDescribable,
                    public IInspectable,
                    public IDesignComponent {
    Q_OBJECT
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(kiv::TDesignMetatreeNodeID RootNode READ RootNodeID WRITE SetRootNodeID)
    Q_PROPERTY(QObject* DatasourcesSync READ DatasourcesSync)
    Q_PROPERTY(QObject* ParamsSync READ ParamsSync)
    Q_PROPERTY(bool LaunchNodes READ LaunchNodes WRITE SetLaunchNodes)
    Q_PROPERTY(bool UseSmartTree READ UseSmartTree WRITE SetUseSmartTree)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(kiv::TDesignScriptSource onSelectNode READ OnSelectNodeSource WRITE SetOnSelectNodeSource)
    Q_PROPERTY(kiv::TDesignScriptSource onDoubleClick READ OnDoubleClickSource WRITE SetOnDoubleClickSource)
    Q_PROPERTY(int PopupMenuLayout READ PopupMenuLayout WRITE SetPopupMenuLayout)
    Q_PROPERTY(int PopupMenuItems READ PopupMenuItems WRITE SetPopupMenuItems)
    Q_PROPERTY(kiv::IUnknown* NodeFilter READ NodeFilterUnknown)
    Q_PROPERTY(kiv::ComPtr<kiv::IAclProperty> AccessRights READ AccessRights)
    Q_PROPERTY(QObject* AllowContextMenu READ AllowContextMenu)
    Q_PROPERTY(QObject* AllowDragDrop READ AllowDragDrop)

public:
    static constexpr const char* kDefaultName = "Дерево метаданных";

    explicit TDtMetatree(QWidget* owner);
    ~TDtMetatree() override;

    // Takes the kernel's image list of the first size for the placeholder and, when the control
    // has none, the parameter manager's synchronisation object; adds the tree column.
    void Init(IKivoraKernel* kernel);
    // Reads the stored items; the node types go to the filter (the loaded state's end).
    void Load(TTaggedReader& reader);

    int TabOrder() const { return tabOrderNumber; }
    // Every control of the parent shows its number: they are all repainted.
    void SetTabOrder(int order);

    double RootNode() const { return stored.rootNode; }
    void SetRootNode(double id) { stored.rootNode = id; }
    TDesignMetatreeNodeID RootNodeID() const { return {stored.rootNode}; }
    void SetRootNodeID(TDesignMetatreeNodeID id) { stored.rootNode = id.value; }
    TDesignScriptSource OnSelectNodeSource() const { return {stored.onSelectNode}; }
    void SetOnSelectNodeSource(const TDesignScriptSource& s) { stored.onSelectNode = s.value; }
    TDesignScriptSource OnDoubleClickSource() const { return {stored.onDoubleClick}; }
    void SetOnDoubleClickSource(const TDesignScriptSource& s) { stored.onDoubleClick = s.value; }
    bool LaunchNodes() const { return stored.launchNodes; }
    void SetLaunchNodes(bool on) { stored.launchNodes = on; }
    bool UseSmartTree() const { return fUseSmartTree; }
    void SetUseSmartTree(bool on) { fUseSmartTree = on; }
    int ModalResult() const { return stored.modalResult; }
    void SetModalResult(int result) { stored.modalResult = result; }
    QString OnSelectNode() const { return QString::fromStdString(stored.onSelectNode); }
    void SetOnSelectNode(const QString& s) { stored.onSelectNode = s.toStdString(); }
    QString OnDoubleClick() const { return QString::fromStdString(stored.onDoubleClick); }
    void SetOnDoubleClick(const QString& s) { stored.onDoubleClick = s.toStdString(); }
    int PopupMenuLayout() const { return stored.popupMenuLayout; }
    void SetPopupMenuLayout(int layout) { stored.popupMenuLayout = static_cast<uint8_t>(layout); }
    int PopupMenuItems() const { return stored.popupMenuItems; }
    void SetPopupMenuItems(int items) { stored.popupMenuItems = static_cast<TTreePopupMenuItems>(items); }
    IMetedataFilter* NodeFilter() const { return mFilter.Get(); }
    IUnknown* NodeFilterUnknown() const { return static_cast<IMetedataFilter*>(mFilter.Get()); }
    ComPtr<IAclProperty> AccessRights() const { return ComPtr<IAclProperty>(access_rights.get()); }
    QObject* DatasourcesSync() const { return datasources_sync ? datasources_sync->GetDatasourcesSync() : nullptr; }
    QObject* ParamsSync() const { return datasources_sync ? datasources_sync->GetParamsSync() : nullptr; }
    TDtMetatreeNodeOption* AllowContextMenu() const { return mAllowContextMenu; }
    TDtMetatreeNodeOption* AllowDragDrop() const { return mAllowDragDrop; }

    // IObjectUnknownAnchor
    IUnknown* ObjectIUnknown() override { return static_cast<IDesignComponent*>(this); }
    // IUnknown, counted like a component: the count never frees the control.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    // IMetatreeNodeHolderComponent: the root node.
    double GetMetatreeNodeID() override { return stored.rootNode; }
    // IReflectionProvider: the script type "Metatree".
    void GetName(std::string& name) override { name = "Metatree"; }
    void GetFields(IReflectionConsumer* consumer) override;
    // IDescribable: the default name stands for an empty description.
    std::string GetDescription() override;
    void SetDescription(const std::string& text) override;
    // IInspectable
    std::string GetObjectName() override;
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    // IDesignComponent
    int32_t GetID() override { return fID; }
    void StoreComponent(TagComponentHeader& header, TTaggedWriter& writer) override;

    int32_t fID = 0;
    bool fUseSmartTree = false;
    int32_t tabOrderNumber = 0;
    TMetatreeStoredForm stored;
    ComPtr<IDatasourceSynchronizer> datasources_sync;

protected:
    // The grid, then the tab order number at the top-left corner.
    void paintEvent(QPaintEvent* event) override;
    // Only the first cell shows something: image 420 and "Метадерево" after the tab order.
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    // The form designer takes its events first; the grid gets the rest.
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The rights of the control; only the editing right is the designer's to change.
    std::unique_ptr<TControlAccessRights> access_rights;
    ComPtr<TMetedataFilter> mFilter{new TMetedataFilter};
    QObject* Images = nullptr;
    TDtMetatreeNodeOption* mAllowContextMenu;
    TDtMetatreeNodeOption* mAllowDragDrop;
    ComPtr<IReflectionProvider> nodeReflectionProvider;
    int32_t refCount_ = 0;
};

// What runs on the form: the tree frame with the control's handling in front of the frame's.
class TRtMetatree : public TMetaTreeFrame {
    Q_OBJECT
    Q_PROPERTY(QObject* __SelectedNode READ SelectedNodeObject)
    Q_PROPERTY(int __Type READ Type)

public:
    TRtMetatree();
    ~TRtMetatree() override;

    // Reads the stored form and shows the tree from its root, filtered by its node types. Tag 52
    // goes to the parameter manager's synchronisation object, made then.
    void Load(TTaggedReader& reader, IKivoraKernel* kernel, PIntfRec intfRec);
    // The form is loaded: the synchronisation object binds to the form's datamodel.
    void Loaded();

    QObject* SelectedNodeObject();
    int Type() const { return fControlType; }
    // changeRootNode(nodeId): a zero changes the root to the whole tree only when the argument's
    // type code is 1, 2 or 4.
    Q_INVOKABLE void __ChangeRootNode(kiv::IArguments* args);
    Q_INVOKABLE void __SelectNodeByID(kiv::IArguments* args);
    // Refreshes the subtree below the root that holds the selected node.
    Q_INVOKABLE void __Refresh(kiv::IArguments* args);

    // The frame's launch (its command 403 and the double click): through the module of the
    // node's type, else the type's command 119 when the node's rights allow it.
    void ExecuteNode(TKivNode* node) override;

    bool CanLaunch() const;
    bool IsNodeTypeAllowed() const;

    int32_t fID = 0;
    double m_root_node_id = 0;
    ComPtr<ITreeManipulator> tree;
    bool mAllowLanchNodes = true;
    int32_t mModalResult = 0;
    std::vector<int32_t> nodeTypes;
    std::string mOnSelectNode;
    std::string mOnDoubleClick;
    bool allowContextMenu = false;
    std::vector<int32_t> conextMenuTypes;
    bool allowDragDrop = false;
    std::vector<int32_t> dragDropTypes;
    ComPtr<IDatasourceSynchronizer> datasources_sync;
    const int32_t fControlType = kMetatreeControlType;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    TKivNode* Selected() const;
    // The selected node (or the given one) of a type the context menu serves.
    bool ContextMenuAllows(TKivNode* node) const;
    void SelectionChanged();
    void ApplyModalResult();
    bool KeyDown(QObject* watched, QEvent* event);

    TScriptMetatreeSelectedNode* scriptSelectedNode = nullptr;
};

// The factory the metabase module hands out for type 17.
class TMetatreeClassFactory : public TImplements<TControlFactory, ITagDefinitor> {
public:
    TMetatreeClassFactory(IKivoraKernel* kernel, ITreeManipulator* tree);

    QObject* LoadRuntimeControl(TCreationEnv& env) override;
    QObject* LoadDesignControl(TCreationEnv& env) override;
    QObject* CreateDesignControl(TCreationEnv& env) override;
    // The namespace "fc_Metatree" with its stored tags.
    void DefineTags(int32_t typeId, TXtd& tagDefs) override;

private:
    ComPtr<IKivoraKernel> f_Kernel;
    ComPtr<IIntfRecProvider> f_IntfRecProvider;
    ComPtr<ITreeManipulator> m_tree;
};

// True when the list is empty or holds the type.
bool TypeInList(const std::vector<int32_t>& list, int32_t type);

}  // namespace kiv
