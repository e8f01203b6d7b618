// The visual editor of an expression: the expression's elements as a row of editor items over one
// or more lines of an item surface. It loads its items from an expression, writes them back as the
// expression stream (a group of folded elements writes the elements it hides), and offers the
// menus its items and owners fill.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/core/expr/ExpEditorIntf.h"
#include "rtl/core/expr/ExpEditorTypes.h"
#include "rtl/gui/text/ItemSurface.h"

namespace kiv {

class TParametersList;

enum TExprToolbarOption { etoContext, etoClear, etoArguments, etoGuiConstants, etoGrouping, etoConditions };
using TExprToolbarOptions = uint32_t;  // SetOf<TExprToolbarOption>
inline constexpr TExprToolbarOptions kDefaultToolbarOptions = 62;

struct FEditorSettings {
    std::string TextInsertCaption;
    int32_t TextInsertIcon = 0;
};

struct TFunctionsGroup {
    TUEFunctionsInfo funcs;
    std::string caption;
    int32_t icon = 0;
    bool isSubmenu = false;
    bool isButton = false;
    bool useSeparator = false;
};
using TFunctionsGroups = std::vector<TFunctionsGroup>;

// The text styles the items use, appended after the surface's six defaults.
enum TExprTextStyle : int {
    tsBlack = 6,
    tsBlackBold = 7,
    tsRed = 8,
    tsGreyItalic = 9,
    tsBlue = 10,
    tsRedValue = 11,
    tsBlackItalic = 12,
    tsBlueBold = 13,
    tsMarked = 14
};

// What a drag source must offer to drop an argument into the editor: the argument tree.
class ITuneProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3188D7FC-5539-4989-99D5-E363929DF2DB}");
    virtual void TuneArgumentItem(int32_t designKind, TArgumentItem*& item) = 0;
    virtual bool CanDoTuning(int32_t designKind) = 0;

protected:
    ~ITuneProvider() = default;
};

// Whether an argument item refers to what the other side has selected.
using TCheckFunction = std::function<bool(TArgumentItem*)>;

class TExpressionEditorControl : public ItemSurface, public IExprHighlighter, public IObjectInspectorSelection {
    Q_OBJECT

public:
    explicit TExpressionEditorControl(QWidget* parent = nullptr);
    ~TExpressionEditorControl() override;

    // Keeps the kernel, takes its two image lists and makes the popup menu when there is none.
    void Init(ComPtr<IKivoraKernel> kernel);

    // Shows the expression (referenced, not owned). Outside data of a kind the editor has no item
    // for raises "Неизвестный тип элемента выражения [N]" and leaves the items read before it.
    void SetExpression(TUniversalExpression* value);
    TUniversalExpression* Expression() const { return FExpression; }
    // The items as an expression stream into the target, which is loaded from it.
    void GetExpression(TUniversalExpression* expression);
    void StoreItems(int startNo, int finishNo, TTaggedWriter& writer);
    void Store(TTaggedWriter& writer);
    std::vector<uint8_t> ToBinary();
    // Called after SetExpression has built the items.
    virtual void AfterSetExpression() {}

    TParametersList* GetParametersList() const;
    IFormatManager* GetFormatManager();
    const ComPtr<IKivoraKernel>& Kernel() const { return FKernel; }
    const platform::TImageList* Images16() const { return FImages16; }
    const platform::TImageList* Images24() const { return FImages24; }

    void AddFunctions(const TUEFunctionsInfo& funcs, const std::string& caption, int32_t icon, bool isSubmenu,
                      bool useSeparator, bool isButton);
    bool GetFunctionInfo(int32_t fid, TUEFunctionInfo& info) const;
    std::string GetFunctionCaption(int32_t fid) const;
    void GetFunctionsArray(TUEFunctionsInfo& ar) const;
    const TFunctionsGroups& Functions() const { return FFunctions; }
    void SetDatasourceProps(const TUEFunctionsInfo& props) { _datasourceProps = props; }
    TUEFunctionsInfo GetDatasourceProps() const { return _datasourceProps; }
    virtual bool IsSimpleProprties() { return false; }

    // Edits of the program (they work also while the control is read-only for the user).
    void BeginEdit() override;
    void EndEdit() override;
    bool IsModified() const { return FModified; }
    void SetModified(bool value);
    uint32_t ChangeNo() const { return FChangeNo; }

    FEditorSettings& Settings() { return FSettings; }
    TUEOperationsSet Operations() const { return FOperations; }
    void SetOperations(TUEOperationsSet value) { FOperations = value; }
    IExprHighlighter* Highlighter() const { return mHighlighter; }
    void SetHighlighter(IExprHighlighter* value) { mHighlighter = value; }
    IExprEditorHost* Host() const { return _host; }
    void SetHost(IExprEditorHost* value) { _host = value; }
    bool CanFocusingItems() const { return _canFocusingItems; }
    void SetCanFocusingItems(bool value) { _canFocusingItems = value; }
    // The argument dialog the argument items open; none until the program registers one.
    void SetArgTuneDialogFactory(TArgTuneDialogFactory factory) { _argTuneDialog = std::move(factory); }
    const TArgTuneDialogFactory& ArgTuneDialogFactory() const { return _argTuneDialog; }
    // The in-place value editors constants open while their in-place editing is switched on.
    void SetConstantEditorFactory(TConstantEditorFactory factory) { _constantEditor = std::move(factory); }
    const TConstantEditorFactory& ConstantEditorFactory() const { return _constantEditor; }

    // Menus and toolbars: a popup menu with the small images, a toolbar with the large ones.
    QMenu* CreatePopupMenu();
    QToolBar* CreateToolbar();
    // An entry with caption = hint, the image of the small list when above 0, and the tag.
    QAction* createItem(QObject* parent, const std::string& caption, int32_t image,
                        std::function<void(QAction*)> onClick, int32_t tag = 0);
    // A submenu that shows a drop-down arrow where it is placed on a toolbar.
    QMenu* createSubMenu(QWidget* parent, const std::string& caption, int32_t image = 0);
    // The image of a list as an icon; empty for an index not above 0 or without a list.
    QIcon ImageIcon(const platform::TImageList* list, int32_t image) const;

    QAction* UndoAction() const { return FUndo; }
    QAction* RedoAction() const { return FRedo; }
    QAction* CopyAction() const { return FCopy; }
    QAction* PasteAction() const { return FPaste; }
    QAction* GroupAction() const { return FGroup; }
    QAction* MoveLeftAction() const { return FMoveLeft; }
    QAction* MoveRightAction() const { return FMoveRight; }

    // The commands into a menu or toolbar (a submenu shows its arrow there).
    void FillToolMenuItems(QWidget* root, TExprToolbarOptions options);
    // The operations as checkable entries, compare and logical ones in groups of their own.
    void FillToolMenuWithOperations(QWidget* root, TUEOperationsSet operations);
    // Undo, redo, paste and the group action as the document and the clipboard stand.
    void RefreshActions();
    // Reformats, the caret staying at the same place between items.
    void UpdateView();
    // The current item alone when it answers IInspectable.
    void GetInspectableItems(std::vector<IInspectable*>& items) override;
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    TExprToolbarOptions ToolbarOptions() const { return _eto; }

    // ---- what the other side has selected
    bool IsHighlightеd(const TCheckFunction& func);
    bool IsFieldHighlightеd(int32_t datasourceId, const std::vector<int32_t>& fieldPath) override;
    bool IsParamHighlightеd(int32_t paramId) override;
    bool IsGlobalConstHighlightеd(int32_t constId) override;
    // The provider a drag source offers (or, for a widget, its parent); nil when it is none or
    // cannot tune arguments of the expression's design kind.
    ITuneProvider* DropProvider(QObject* source) const;
    // A drop from the source: a new argument the provider fills, inserted at the caret; nil when
    // the source is not acceptable or the argument stays empty.
    TArgumentItem* DropArgument(QObject* source);

    // The item of the element kind, not inserted; the unknown-kind error for any other kind.
    std::unique_ptr<TSurfaceItem> CreateItemForKind(int32_t kind);
    // Folds the bracketed stretch that starts at the "(" item into one group item.
    void GroupItems(int index);
    // The partner bracket searching from the item next to index; -1 when none.
    int GetProperBracket(int index, bool forward) const;
    // The partner of each bracket (-1 for none, and for other items), from one pass over the
    // document made after its last change.
    const std::vector<int>& BracketPartners();
    // Whether the item can be folded, and the "(" that would be folded.
    bool CanGroup(int index, int* bracket = nullptr) const;
    bool CanUngroup(int index) const;
    // Unfolds the group item back into an item per element.
    void UngroupItems(int index);
    void MoveLeftClick();
    void MoveRightClick();

    // The current item: the one after the caret when the caret stands after an item that the
    // next one continues on the same line.
    int GetCurItemNo() const;

    // ---- clipboard: the expression stream of the copied items under its own format
    static constexpr const char* kClipboardFormatName = "KIV_ExprEditorCB_Format";
    // A block from outside holds at most that many items; the rest is refused.
    static constexpr int kMaxPasteItems = 10000;
    uint32_t ClipboardFormat() const { return FClipboardFormat; }
    void CopyToClipboard();
    void PasteFromClipboard();
    // Inserts the items of a clipboard block at the caret, each on a new element of the expression
    // loaded as pasted. A bad item (an unknown kind, a short item, no stream) raises its error and
    // inserts nothing of itself; the items before it stay.
    void PasteItems(TTaggedReader& reader);
    // Copy, then deletion of the selection.
    void CutToClipboard();
    void PasteCondition();

    // ---- inserting items at the caret (each an edit that sets modified)
    // A new argument item, tuned first; nil when it stays empty.
    TArgumentItem* AddArgumentItem();
    TConstantItem* AddConstantItem(int32_t datatype);
    TFunctionItem* AddFunctionItem(int32_t fid);
    TOperationItem* AddOperationItem(TUEOperation operation);
    TSymbolItem* AddSymbolItem(TUESymbol symbol);
    TDecorationItem* AddDecorationItem(const std::string& text);
    TInsertItem* AddInsertItem();
    // A new argument tuned by the user and, when it is not empty, a condition on it.
    void AddConditionButtonClick();
    // The argument compared for equality with a constant of its type, behind the condition the
    // caret stands in ("and" on its own line before it when the document holds more).
    void AddCondition(std::unique_ptr<TArgumentItem> argument);
    void SetConditionInsertionPosition();
    void AddBracesByBounds();
    // Selects the first item whose element has that id; false when none has.
    bool GoToElement(int32_t id);

    // Tunes a new argument item in place of its own dialog.
    void SetOnDoTune(std::function<void(TArgumentItem*)> handler) { _onDoTune = std::move(handler); }
    void SetOnF1Click(std::function<void()> handler) { FOnF1Click = std::move(handler); }
    // The input box of Ctrl+G (caption, prompt, value in and out; false on Cancel).
    using TInputQuery = std::function<bool(const QString&, const QString&, QString&)>;
    void SetInputQuery(TInputQuery query) { _inputQuery = std::move(query); }

signals:
    void modifiedChanged(bool modified);
    // After the outermost edit ends: the current item may have changed, and the edit is over.
    void selectItem();
    void endEdit();

private:
    void RefreshUndoActions();
    void OnKeyDown(QKeyEvent* event, bool& handled);
    void OnCharacter(const QString& text);
    void DoCaretMove();
    // Inserts the item at the caret inside an edit and sets modified.
    template <class I>
    I* InsertNew(std::unique_ptr<I> item);
    template <class I>
    std::unique_ptr<I> NewItem(TExprElementKind kind);
    bool TuneArgument(TArgumentItem* item);
    // The Backspace or Delete key, with a "(" that is followed by ")" deleted together with it.
    void DeleteByKey(bool backspace);
    void MoveItem(int delta);
    // "and" on a line of its own when the document holds more than one item.
    void AddConditionConnector();
    void OnDragMoved(QDragMoveEvent* event);
    void OnDropped(QDropEvent* event);
    void AddFunctionButtonClick(QAction* sender);
    void FillFunctions(QMenu* menu, const TUEFunctionsInfo& funcs);
    static QAction* separator(QWidget* root);

    ComPtr<IKivoraKernel> FKernel;
    const platform::TImageList* FImages16 = nullptr;
    const platform::TImageList* FImages24 = nullptr;
    TFunctionsGroups FFunctions;
    TUEFunctionsInfo _datasourceProps;
    TUEOperationsSet FOperations = arithUniOperations;
    TUniversalExpression* FExpression = nullptr;
    QAction* FUndo = nullptr;
    QAction* FRedo = nullptr;
    QAction* FCopy = nullptr;
    QAction* FPaste = nullptr;
    QAction* FGroup = nullptr;
    QAction* FMoveRight = nullptr;
    QAction* FMoveLeft = nullptr;
    bool FModified = false;
    uint32_t FChangeNo = 0;
    FEditorSettings FSettings;
    IExprHighlighter* mHighlighter = nullptr;
    TExprToolbarOptions _eto = kDefaultToolbarOptions;
    bool _prevReadonly = false;
    int _editCount = 0;
    ComPtr<IFormatManager> _formatManager;
    bool _formatManagerAsked = false;
    bool _canFocusingItems = true;
    IExprEditorHost* _host = nullptr;
    TArgTuneDialogFactory _argTuneDialog;
    TConstantEditorFactory _constantEditor;
    uint32_t FClipboardFormat = 0;
    std::function<void(TArgumentItem*)> _onDoTune;
    std::function<void()> FOnF1Click;
    TInputQuery _inputQuery;
    std::vector<int> _partners;
    bool _partnersValid = false;
    std::vector<TProxyRVLabelItemInfo*> _marked;
};

}  // namespace kiv
